// The QoS manager: initialisation counting, the stored settings in "QosCfg.xml", and the
// timer pass that a receiver client's destruction waits for.
#include "av/avqos/AVQosManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "av/avqos/AVQos.h"
#include "av/avqos/ParamConfig.h"
#include "av/avqos/QosTestSupport.h"
#include "platform/Paths.h"
#include "support/SteppedTimers.h"
#include "support/TestSupport.h"

using namespace AVQOS_TRANSFER;

namespace {

// The tests drive the layer through its global entry points and judge it by three traces: the log
// lines it writes, the allocations the fake factory records, and the settings file on disk. The
// layer's state is shared by the whole process, so a test releases at least as often as it
// initialised before it ends. Tests that pass the fixture's factory also detach the log, because
// that log dies with the fixture. The last test adds a second thread and a callback that blocks,
// to hold a timer pass open while a receiver client is destroyed.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The directory is made first because an ofstream cannot create one and would fail without a word.
// The temporary stream closes at the end of its statement, so the text is on disk before the
// caller goes on to AVQosInit.
void writeConfig(const std::string& text) {
    platform::makeDirs(platform::documentsDir());
    std::ofstream(CParamConfig::FilePath()) << text;
}

class ManagerTest : public kvtest::SyntheticClockTest {
protected:
    // The settings file outlives a test, so it is removed here or the next one would start from
    // it. Removing a file that was never written just fails, and the result is ignored.
    void TearDown() override {
        std::remove(CParamConfig::FilePath().c_str());
        SyntheticClockTest::TearDown();
    }
    qostest::RecordingLog log;
    // Declared after the log whose address it hands out.
    qostest::FakeFactory factory{&log};
};

}  // namespace

TEST_F(ManagerTest, TwoInitialisationsNeedTwoReleases) {
    EXPECT_EQ(1, AVQosInit(&factory, nullptr, 1));
    EXPECT_EQ(1, AVQosInit(&factory, nullptr, 1));
    // Two initialisations, one allocation: the second asks the factory for nothing. FakeFactory
    // joins name, level, mode and flag with slashes.
    EXPECT_EQ(std::vector<std::string>({"AVQuality/2/2/1"}), factory.allocs);
    IAVQosClientS* left = AVQosCreateClientS(kAVQosMediaVideo, 0, 0);
    ASSERT_NE(nullptr, left);
    AVQosRelease();
    EXPECT_TRUE(CAVQosManager::IsInitialized());
    EXPECT_FALSE(log.has("Destroy qosclients,mediatype = 2,dwToID = 0,dwToParam = 0.\n"));
    AVQosRelease();
    EXPECT_FALSE(CAVQosManager::IsInitialized());
    // The last release destroys the client that was left over, so the test never destroys `left`
    // itself, and the pointer must not be used from here on.
    EXPECT_TRUE(log.has("Destroy qosclients,mediatype = 2,dwToID = 0,dwToParam = 0.\n"))
        << "released with the layer";
    AVQosRelease();  // one release too many does nothing
    AVQosDestroyClientS(nullptr);
    AVQosDestroyClientR(nullptr);
    AVQosDestroyServer(nullptr);
    // The file is written at the last release, in this order.
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n    <ALostDuration>80</ALostDuration>\n"
        "    <VLostDuration>80</VLostDuration>\n    <ARScale>0.750</ARScale>\n    <VRScale>0.250</VRScale>\n"
        "</root>\n",
        readFile(CParamConfig::FilePath()));
    SetQosLog(nullptr);
}

TEST_F(ManagerTest, AFileWithOnlyOneSettingKeepsTheOtherDefaults) {
    struct Case {
        std::string text;
        QosClientSParam expected;
    };
    // The expected values follow the member order of QosClientSParam (audio duration, audio scale,
    // video duration, video scale), which is not the order of the elements in the file.
    const Case cases[] = {
        {"<?xml version=\"1.0\" ?><root><VRScale>0.5</VRScale></root>", {80, 0.75, 80, 0.5}},
        {"<?xml version=\"1.0\" ?><root><ALostDuration>120</ALostDuration><ARScale>1.0</ARScale></root>",
         {120, 1.0, 80, 0.25}},
        {"<root><VRScale>0.5</VRScale>", {80, 0.75, 80, 0.25}},           // does not parse
        {"<other><VRScale>0.5</VRScale></other>", {80, 0.75, 80, 0.25}},  // no "root"
    };
    for (const Case& c : cases) {
        // The last release writes the file again, so each case first replaces it with its own
        // text.
        writeConfig(c.text);
        AVQosInit(nullptr, nullptr, 0);
        QosClientSParam p;
        CParamConfig::ReadQosClientSParam(p);
        EXPECT_EQ(c.expected.aLostDuration, p.aLostDuration) << c.text;
        EXPECT_DOUBLE_EQ(c.expected.aRScale, p.aRScale) << c.text;
        EXPECT_EQ(c.expected.vLostDuration, p.vLostDuration) << c.text;
        EXPECT_DOUBLE_EQ(c.expected.vRScale, p.vRScale) << c.text;
        AVQosRelease();
    }
}

TEST_F(ManagerTest, ADestroyedVideoClientLeavesWhatItLearned) {
    writeConfig("<?xml version=\"1.0\" ?><root><VRScale>0.32</VRScale></root>");
    AVQosInit(&factory, nullptr, 0);
    IAVQosClientS* client = AVQosCreateClientS(kAVQosMediaVideo, 0, 0);
    std::vector<uint8_t> sample(2000, 1);
    client->WriteVideoSample(sample.data(), 2000, 1);
    // No loss, but loss after FEC: the scale rises by a quarter, 0.32 -> 0.4.
    std::vector<uint8_t> state = {2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 10, 0, 5, 0};
    // Byte 1, the loss rate, is 0 and byte 3, the loss after FEC, is 1. The stored scale then
    // becomes 0.32 x 1.25 = 0.4.
    client->WriteQosData(state.data(), 14, 0, 0);
    AVQosDestroyClientS(client);
    // Read before AVQosRelease, so the new value can only come from destroying the client and not
    // from the write at the last release.
    EXPECT_NE(std::string::npos, readFile(CParamConfig::FilePath()).find("<VRScale>0.400</VRScale>"));
    AVQosRelease();
    SetQosLog(nullptr);
}

namespace {

// Holds the first feedback until the test lets it go.
class BlockingFeedback final : public IAVQosMsgCallback {
public:
    void OnQosData(uint8_t*, uint32_t, uint32_t, uint32_t) override {
        std::unique_lock<std::mutex> g(lock_);
        entered_ = true;
        changed_.notify_all();
        // Waiting gives up the lock, which lets entered() and release() in from the test thread.
        // The ten second limit ends a failed test instead of hanging it, and `released_` stays
        // true, so later feedback passes straight through.
        changed_.wait_for(g, std::chrono::seconds(10), [&] { return released_; });
    }
    void OnDataUnit(int32_t, uint8_t*, uint32_t, uint32_t, uint32_t) override {}
    bool entered() {
        std::lock_guard<std::mutex> g(lock_);
        return entered_;
    }
    void release() {
        std::lock_guard<std::mutex> g(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

}  // namespace

TEST_F(ManagerTest, DestroyingAReceiverClientWaitsForTheTimerPass) {
    SetAVQosTimings({10, 10});
    AVQosInit(nullptr, nullptr, 0);
    qostest::MsgRecorder units;
    IAVQosClientS* sender = AVQosCreateClientS(kAVQosMediaAudio, 0, 0);
    sender->SetCallback(&units, nullptr);
    IAVQosClientR* receiver = AVQosCreateClientR(kAVQosMediaAudio, 1, 0);
    BlockingFeedback feedback;
    receiver->SetCallback(&feedback, nullptr);
    std::vector<uint8_t> packet(60, 3);
    for (int i = 0; i < 40; ++i) sender->WriteAudioSample(packet.data(), 60, 40);
    {
        std::lock_guard<std::mutex> g(units.lock);
        for (auto& u : units.units) receiver->WriteDataUnit(u.bytes.data(), uint32_t(u.bytes.size()));
    }
    // The timer thread runs on the synthetic clock: 5 s on, its next pass sends the feedback.
    clock.advanceUs(6'000'000);
    ASSERT_TRUE(kvtest::waitFor([&] { return feedback.entered(); }));
    std::atomic<bool> destroyed{false};
    // The destruction blocks until the pass is over, so it needs its own thread: on this one,
    // feedback.release() would not be reached while it waits.
    std::thread destroyer([&] {
        AVQosDestroyClientR(receiver);
        destroyed = true;
    });
    // Still inside the pass: the destruction waits (bounded look, it must stay false).
    EXPECT_FALSE(kvtest::waitFor([&] { return destroyed.load(); }, std::chrono::milliseconds(200)));
    feedback.release();
    EXPECT_TRUE(kvtest::waitFor([&] { return destroyed.load(); }));
    destroyer.join();
    AVQosDestroyClientS(sender);
    AVQosRelease();
    // The timings are process-wide; the defaults go back for the tests that follow.
    SetAVQosTimings(AVQosTimings());
}
