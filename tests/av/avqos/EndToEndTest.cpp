// Sender client -> lossy channel -> receiver client, for video at K 8, R 2, frame length 1000
// (one FEC frame per unit). The channel is seeded, so every run loses the same units.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <vector>

#include "av/avqos/AVQosClientR.h"
#include "av/avqos/AVQosClientS.h"
#include "av/avqos/ParamConfig.h"
#include "av/avqos/QosTestSupport.h"

using namespace AVQOS_TRANSFER;

namespace {

// Forwards units to the receiver unless the channel loses them.
class Channel final : public IAVQosMsgCallback {
public:
    Channel(IAVQosClientR* to, std::function<bool(size_t)> lose) : to_(to), lose_(std::move(lose)) {}
    void OnQosData(uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    void OnDataUnit(int32_t, uint8_t* data, uint32_t length, uint32_t, uint32_t) override {
        if (lose_(count_++)) {
            ++lost;
            return;
        }
        to_->WriteDataUnit(data, length);
    }
    size_t lost = 0;

private:
    IAVQosClientR* to_;
    std::function<bool(size_t)> lose_;
    size_t count_ = 0;
};

struct Transfer {
    std::vector<std::vector<uint8_t>> sent;
    std::vector<bool> key;
    qostest::SampleRecorder got;
    size_t units = 0, lost = 0;
};

// Sends `n` samples of 100 B to 60 kB (a key frame every 25) through a channel that loses
// the units `lose` names.
void run(Transfer& r, int n, std::function<bool(size_t)> lose) {
    CParamConfig::WriteQosClientSParam(QosClientSParam());
    CAVQosClientS sender(kAVQosMediaVideo, 0, 0);
    CAVQosClientR receiver(kAVQosMediaVideo, 9, 0);
    receiver.SetCallback(nullptr, &r.got);
    Channel channel(&receiver, std::move(lose));
    qostest::MsgRecorder none;
    sender.SetCallback(&channel, nullptr);
    std::mt19937 rng(2026);
    for (int i = 0; i < n; ++i) {
        const size_t size = i % 7 == 3 ? 60000 : 100 + rng() % 6000;
        r.sent.push_back(qostest::seededBytes(size, uint32_t(i)));
        r.key.push_back(i % 25 == 0);
        sender.WriteVideoSample(r.sent.back().data(), uint32_t(size), r.key.back() ? 1 : 0);
    }
    // Data keeps flowing after the last sample: it pushes out the frames still buffered.
    const std::vector<uint8_t> flush(20000, 0);
    for (int i = 0; i < 3; ++i) sender.WriteVideoSample(const_cast<uint8_t*>(flush.data()), 20000, 0);
    r.lost = channel.lost;
    // Only the samples of the run count; the flushing ones come last.
    while (!r.got.video.empty() && r.got.video.back() == flush) r.got.video.pop_back();
}

}  // namespace

TEST(QosEndToEnd, TwoConsecutiveLostUnitsPerGroupAreRecovered) {
    // After group 0 (units 0..7) each group's period is 10 units: repair 8 of the group before,
    // data 0, repair 9, data 1, data 2..7. Two consecutive units of every period are lost at
    // a seeded place; after a period that lost two data frames of its group, the next loss
    // keeps off that group's repair frames, so no group loses more than R = 2.
    std::mt19937 rng(7);
    std::vector<int> place;
    int previous = 0;
    for (int w = 0; w < 2000; ++w) {
        const int p = previous >= 3 ? 3 + int(rng() % 6) : int(rng() % 9);
        place.push_back(p);
        previous = p;
    }
    auto lose = [&](size_t unit) {
        if (unit < 8) return false;
        const size_t w = (unit - 8) / 10, at = (unit - 8) % 10;
        return w < place.size() && (int(at) == place[w] || int(at) == place[w] + 1);
    };
    Transfer r;
    run(r, 120, lose);
    ASSERT_GT(r.lost, 200u);
    ASSERT_EQ(r.sent.size(), r.got.video.size()) << "every sample, none twice";
    for (size_t i = 0; i < r.sent.size(); ++i) ASSERT_EQ(r.sent[i], r.got.video[i]) << "sample " << i;
}

TEST(QosEndToEnd, AfterAnUnrecoverableLossNothingComesBeforeTheNextKeyFrame) {
    // Three consecutive data frames of one group (units 204..206) are more than R can rebuild.
    Transfer r;
    run(r, 60, [](size_t unit) { return unit >= 204 && unit <= 206; });
    ASSERT_EQ(3u, r.lost);
    // Match what arrived to what was sent, in order.
    std::vector<size_t> delivered;
    size_t s = 0;
    for (const auto& got : r.got.video) {
        while (s < r.sent.size() && r.sent[s] != got) ++s;
        ASSERT_LT(s, r.sent.size()) << "a sample that was not sent, or out of order";
        delivered.push_back(s++);
    }
    // The samples missing form one run, and the first sample after it is a key frame.
    size_t first = 0;
    while (first < delivered.size() && delivered[first] == first) ++first;
    ASSERT_LT(first, delivered.size()) << "something was lost";
    const size_t resumed = delivered[first];
    EXPECT_TRUE(r.key[resumed]) << "resumed at sample " << resumed;
    for (size_t k = first + 1; k < resumed; ++k) EXPECT_FALSE(r.key[k]);
    for (size_t i = first; i < delivered.size(); ++i) EXPECT_EQ(resumed + (i - first), delivered[i]);
    EXPECT_EQ(r.sent.size(), resumed + (delivered.size() - first));
}
