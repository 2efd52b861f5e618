// The media transport over real session managers against service/servers/av_server.py, which
// plays the AV server with an implementation of its own: it reads and writes the commands
// with xml.etree and the channel and QoS messages with struct, and relays each sender's AV
// data units to the receivers of its stream, dropping the share of units it is told to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "av/multiavmp/AVServerPeer.h"
#include "av/multiavmp/ComponentRig.h"
#include "av/multiavmp/MultiAVMPSettings.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"

namespace {

using mavtest::AVServerPeer;
using mavtest::Bytes;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr uint32_t kSender = 1001, kReceiver = 1002;
constexpr uint16_t kApp = 0x0B;
constexpr uint32_t kAudioTarget = 4, kVideoTarget = 9;

// The factory as the component sees it: the test services, with another timer allocator
// when one is given.
class Services final : public IComponentFactory {
public:
    Services(IComponentFactory* base, ITimerAllocator* timers) : base_(base), timers_(timers) {}
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (timers_ && out && iid == IID_ITimerAllocator) {
            *out = timers_;
            return S_OK;
        }
        return base_->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID& c, const _GUID& i, IUnknown* o, void** out) override {
        return base_->CreateComponent(c, i, o, out);
    }
    HRESULT EnumCategory(const _GUID& c, EnumCategoryCallback cb, uint64_t u) override {
        return base_->EnumCategory(c, cb, u);
    }

private:
    IComponentFactory* base_;
    ITimerAllocator* timers_;
};

// One participant: a component on the shared session manager with its device doubles.
class Participant {
public:
    Participant(IComponentFactory* factory, ISessionManager2* sm) : holder(factory) {
        EXPECT_EQ(av()->Initialize(&audio, &renders, sm), S_OK);
    }
    IMultiAVMP* av() { return holder.av; }
    HRESULT Login(uint32_t user, const std::string& link) {
        WBASE_NOTIFY n = notify.Notify();
        return av()->Login(mavtest::kMeeting, user, 0x5EC2E7, kApp, link.c_str(), &n);
    }
    bool LoggedIn(uint64_t value = 1) {
        return kvtest::waitFor([&] { return !notify.Calls().empty(); }, seconds(10)) &&
               notify.Calls()[0].value == value;
    }

    mavtest::FakeAudioDevice audio;
    mavtest::FakeRenderManager renders;
    mavtest::NotifyRecorder notify;
    mavtest::ComponentHolder holder;
};

class MediaTransportPeer : public ::testing::Test {
protected:
    void SetUp() override {
        WMultiAVMP::MultiAVMPSettings s;
        s.udpListenIp = htonl(INADDR_LOOPBACK);
        WMultiAVMP::SetMultiAVMPSettings(s);
        ASSERT_TRUE(manager.started());
    }
    void TearDown() override { WMultiAVMP::SetMultiAVMPSettings(WMultiAVMP::MultiAVMPSettings{}); }

    // Events of the server for one media session, by the kind of its channel login.
    static int sessionOf(const std::string& line) { return int(kvtest::jsonNumber(line, "session", -1)); }

    sessiontest::TestServices services;
    smtest::Manager manager{&services};
    Services factory{&services, nullptr};
};

// Login, a receive request made before it, the receive reply that opens the receiver's
// channel over UDP, and the stop with its three byes.
TEST_F(MediaTransportPeer, LoginAndReceiveFlow) {
    mavtest::ScopedAVNetLog log;
    AVServerPeer server({"--mixer", "55"});
    ASSERT_TRUE(server.ready());
    Participant b(&factory, manager.get());
    ASSERT_EQ(b.av()->StartRecvMedia(kSender, 2, 0, kVideoTarget), S_OK);
    ASSERT_EQ(b.Login(kReceiver, server.link()), S_OK);
    ASSERT_TRUE(b.LoggedIn(1));
    uint32_t mixer = 0;
    b.av()->GetMixerUserID(mixer);
    EXPECT_EQ(mixer, 55u);

    const auto logins = server.commands(8701);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(kvtest::jsonField(logins[0], "Guid"), mavtest::kMeetingText);
    EXPECT_EQ(kvtest::jsonField(logins[0], "FrontUserID"), "1002");
    EXPECT_EQ(kvtest::jsonField(logins[0], "CheckCode"), "6210279");
    ASSERT_TRUE(kvtest::waitFor([&] { return server.logins(2).size() == 1; }, seconds(10)));
    const auto requests = server.commands(8703);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(kvtest::jsonField(requests.back(), "Recv"), "1");
    EXPECT_EQ(kvtest::jsonField(requests.back(), "SrcUserID"), "1001");
    // The one that arrived was sent after the login reply: the earlier one had no session.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GE(std::stod(kvtest::jsonField(requests[0], "t")), std::stod(kvtest::jsonField(logins[0], "t")));
    EXPECT_EQ(kvtest::jsonField(server.logins(2)[0], "ok"), "true");
    const int media = sessionOf(server.logins(2)[0]);
    bool overUdp = false;
    for (const std::string& open : server.events("open"))
        if (sessionOf(open) == media) overUdp = kvtest::jsonField(open, "proto") == "udp";
    EXPECT_TRUE(overUdp);

    // The stop comes once the channel took the server's answer, so that it is logged in.
    ASSERT_TRUE(kvtest::waitFor([&] { return !log.log.linesStarting("OnRecvLoginRep").empty(); }));
    ASSERT_EQ(b.av()->StopRecvMedia(kSender, 2, 0), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.events("bye").size() == 3; }));
    ASSERT_TRUE(kvtest::waitFor([&] { return server.commands(8703).size() == requests.size() + 1; }));
    EXPECT_EQ(kvtest::jsonField(server.commands(8703).back(), "Recv"), "0");
}

TEST_F(MediaTransportPeer, ARefusedLoginNotifiesZero) {
    AVServerPeer server({"--login-result", "5"});
    ASSERT_TRUE(server.ready());
    Participant b(&factory, manager.get());
    ASSERT_EQ(b.Login(kReceiver, server.link()), S_OK);
    EXPECT_TRUE(b.LoggedIn(0));
    EXPECT_FALSE(b.holder.impl->IsLoggedIn());
}

// Without an answer the receive-channel login goes out at creation and every 2000 ms; a
// 5-byte answer counts as none, a whole one ends the repetition. The timers fire at their
// exact period here, so that what is measured is the channel's own rhythm.
TEST_F(MediaTransportPeer, TheChannelLoginIsRepeatedEveryTwoSecondsUntilAWholeAnswer) {
    struct Case {
        const char* mode;
        size_t logins;
    };
    for (const Case& c : {Case{"silent", 3}, Case{"short", 2}}) {
        mavtest::PreciseTimers timers;
        Services precise(&services, &timers);
        AVServerPeer server({"--recv-login", c.mode});
        ASSERT_TRUE(server.ready());
        Participant b(&precise, manager.get());
        ASSERT_EQ(b.Login(kReceiver, server.link()), S_OK);
        ASSERT_TRUE(b.LoggedIn(1));
        ASSERT_EQ(b.av()->StartRecvMedia(kSender, 1, 0, kAudioTarget), S_OK);
        ASSERT_TRUE(kvtest::waitFor([&] { return server.logins(2).size() == c.logins; }, seconds(10))) << c.mode;
        const auto logins = server.logins(2);
        for (size_t i = 1; i < logins.size(); ++i) {
            const double gap = std::stod(kvtest::jsonField(logins[i], "t")) -
                               std::stod(kvtest::jsonField(logins[i - 1], "t"));
            EXPECT_NEAR(gap, 2.0, 0.1) << c.mode << " login " << i;
        }
        if (std::string(c.mode) == "short") {
            EXPECT_EQ(kvtest::jsonField(logins[0], "answer"), "1200000000");
            EXPECT_EQ(kvtest::jsonField(logins[1], "answer"), "120000000000");
            // One more period and a margin: nothing follows the whole answer.
            EXPECT_TRUE(kvtest::neverWithin([&] { return server.logins(2).size() > c.logins; }, milliseconds(2300)));
        }
    }
}

// The server enables the audio stream before the source exists; the source's arrival starts
// the sender, which answers 8706 and logs its channel in; a state from the server reaches
// the sender; disabling the stream answers 8706 again and ends the channel with three byes.
TEST_F(MediaTransportPeer, SendEnableBeforeTheSourceThenDisable) {
    mavtest::ScopedAVNetLog log;
    AVServerPeer server({"--enable", "1001:1:0"});
    ASSERT_TRUE(server.ready());
    mavtest::FakeAudioSource source;
    Participant a(&factory, manager.get());
    ASSERT_EQ(a.Login(kSender, server.link()), S_OK);
    ASSERT_TRUE(a.LoggedIn(1));
    ASSERT_TRUE(kvtest::waitFor([&] {
        for (const std::string& s : server.events("sent"))
            if (kvtest::jsonNumber(s, "id", -1) == 8705) return true;
        return false;
    }));
    // The enable crosses the wire while no source exists.
    ASSERT_TRUE(kvtest::neverWithin([&] { return !server.commands(8706).empty(); }, milliseconds(300)));

    ASSERT_EQ(a.av()->AddSource(1, 0, &source), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.commands(8706).size() == 1; }));
    EXPECT_EQ(kvtest::jsonField(server.commands(8706)[0], "Send"), "1");
    ASSERT_TRUE(kvtest::waitFor([&] { return server.logins(1).size() == 1; }, seconds(10)));
    EXPECT_EQ(kvtest::jsonField(server.logins(1)[0], "ok"), "true");
    ASSERT_TRUE(kvtest::waitFor([&] { return source.SinkCount() == 1; }, seconds(10)));

    // State: plr 10, pld 2, fplr 1, bovr 0, bplr 20, bpld 3, bfplr 0, bc 2, 300 kbit/s, seq 17.
    EXPECT_NE(server.control(R"({"qos": [1001, 1, 0], "hex": "020a02010014030002002c011100"})").find("true"),
              std::string::npos);
    EXPECT_TRUE(kvtest::waitFor(
        [&] { return log.log.has("QosState:mediaid = 0,mediatype = 1,plc = 10,fplc = 1,bitrate = 300.\n"); }));

    EXPECT_NE(server.control(R"({"enable": [1001, 1, 0], "send": 0})").find("true"), std::string::npos);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.commands(8706).size() == 2; }));
    EXPECT_EQ(kvtest::jsonField(server.commands(8706)[1], "Send"), "0");
    ASSERT_TRUE(kvtest::waitFor([&] { return server.events("bye").size() == 3; }));
    EXPECT_TRUE(kvtest::waitFor([&] { return source.SinkCount() == 0; }));
}

// Automatic FEC on a UDP channel sends repair frames; a TCP channel sends data frames only.
TEST_F(MediaTransportPeer, RepairFramesTravelOnUdpOnly) {
    for (bool tcpOnly : {false, true}) {
        AVServerPeer server({"--enable", "1001:2:0"});
        ASSERT_TRUE(server.ready());
        mavtest::FakeVideoSource source;
        Participant a(&factory, manager.get());
        ASSERT_EQ(a.av()->AddSource(2, 0, &source), S_OK);
        ASSERT_EQ(a.Login(kSender, server.link(tcpOnly)), S_OK);
        ASSERT_TRUE(a.LoggedIn(1));
        ASSERT_TRUE(kvtest::waitFor([&] { return source.SinkCount() == 1; }, seconds(10)));
        for (int i = 0; i < 20; ++i) {
            source.Deliver(Bytes(6000, uint8_t(i)), i % 10 == 0);
            std::this_thread::sleep_for(milliseconds(5));  // paces the sender like a camera
        }
        ASSERT_TRUE(kvtest::waitFor([&] { return server.events("unit").size() >= 100; }));
        size_t repairs = 0;
        for (const std::string& u : server.events("unit")) repairs += size_t(kvtest::jsonNumber(u, "repairs", 0));
        if (tcpOnly)
            EXPECT_EQ(repairs, 0u);
        else
            EXPECT_GT(repairs, 0u);
        bool udp = false;
        for (const std::string& open : server.events("open"))
            if (kvtest::jsonNumber(open, "session_type", -1) == 1) udp = kvtest::jsonField(open, "proto") == "udp";
        EXPECT_EQ(udp, !tcpOnly);
    }
}

// An encoded audio packet: codec 9, 40 ms, the time stamp, then frame bytes of its own.
Bytes audioPacket(uint32_t n, size_t size) {
    Bytes p(size);
    p[0] = 9;
    p[1] = 40;
    const uint32_t ts = n * 40;
    for (int i = 0; i < 4; ++i) p[2 + i] = uint8_t(ts >> (8 * i));
    std::mt19937 r(n);
    for (size_t i = 6; i < size; ++i) p[i] = uint8_t(r());
    return p;
}

// An encoded video frame: the 7-byte frame header (key bit, 640 / 8, 480 / 8, tick) and an
// access unit's worth of bytes: key frames about 30 kB, others 3 to 12 kB.
Bytes videoFrame(uint32_t n, bool key) {
    std::mt19937 r(1000 + n);
    const size_t size = key ? 30000 + r() % 2000 : 3000 + r() % 9000;
    Bytes f(size);
    f[0] = uint8_t(0x04 | (key ? 0x80 : 0));
    f[1] = 640 / 8;
    f[2] = 480 / 8;
    const uint32_t tick = n * 66;
    for (int i = 0; i < 4; ++i) f[3 + i] = uint8_t(tick >> (8 * i));
    for (size_t i = 7; i < size; ++i) f[i] = uint8_t(r());
    return f;
}

// Sender -> server -> receiver with 5 % of the units dropped (seeded): audio and video arrive
// byte-identical, at least 99 % of the audio packets, and every video frame except those
// between an unrepaired loss and the next key frame. The receiver reports its window size
// and the sender's source hears the server's.
TEST_F(MediaTransportPeer, EndToEndThroughTheServerWithLoss) {
    mavtest::ScopedAVNetLog log;
    AVServerPeer server({"--enable", "1001:1:0,1001:2:0", "--drop", "0.05", "--seed", "7"});
    ASSERT_TRUE(server.ready());
    mavtest::FakeAudioSource mic;
    mavtest::FakeVideoSource camera;
    Participant a(&factory, manager.get());
    Participant b(&factory, manager.get());
    ASSERT_EQ(a.av()->AddSource(1, 0, &mic), S_OK);
    ASSERT_EQ(a.av()->AddSource(2, 0, &camera), S_OK);
    ASSERT_EQ(a.av()->EnableAutoAdjust(2, 0, 1), S_OK);
    ASSERT_EQ(a.Login(kSender, server.link()), S_OK);
    ASSERT_EQ(b.Login(kReceiver, server.link()), S_OK);
    ASSERT_TRUE(a.LoggedIn(1));
    ASSERT_TRUE(b.LoggedIn(1));
    b.renders.SetWindow(0, 0, 80, 60);
    ASSERT_EQ(b.av()->StartRecvMedia(kSender, 1, 0, kAudioTarget), S_OK);
    ASSERT_EQ(b.av()->StartRecvMedia(kSender, 2, 0, kVideoTarget), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return mic.SinkCount() == 1 && camera.SinkCount() == 1; }, seconds(10)));
    // The streams start once both receivers took the server's answer to their logins.
    ASSERT_TRUE(
        kvtest::waitFor([&] { return log.log.linesStarting("OnRecvLoginRep").size() == 2; }, seconds(10)));

    std::vector<Bytes> audioSent, videoSent;
    std::vector<bool> keys;
    constexpr int kAudio = 600, kVideoEvery = 5, kKeyEvery = 15;
    for (int n = 0; n < kAudio; ++n) {
        audioSent.push_back(audioPacket(uint32_t(n), n < kAudio / 2 ? 66 : 128));
        mic.Deliver(audioSent.back());
        if (n % kVideoEvery == 0) {
            const bool key = (n / kVideoEvery) % kKeyEvery == 0;
            videoSent.push_back(videoFrame(uint32_t(n), key));
            keys.push_back(key);
            camera.Deliver(videoSent.back(), key);
        }
        std::this_thread::sleep_for(milliseconds(2));  // paces the sources below the relay's speed
    }
    // A tail with key frames of its own: once a frame of it arrived, every frame before it
    // that is going to arrive has (frames come out in order, FEC groups one behind).
    std::vector<Bytes> tail;
    for (int n = kAudio; n < kAudio + 200; ++n) {
        mic.Deliver(audioPacket(uint32_t(n), 128));
        if (n % kVideoEvery == 0) {
            const bool key = (n / kVideoEvery) % 10 == 0;
            tail.push_back(videoFrame(uint32_t(n), key));
            camera.Deliver(tail.back(), key);
        }
        std::this_thread::sleep_for(milliseconds(2));  // as above
    }
    ASSERT_TRUE(kvtest::waitFor(
        [&] {
            for (const Bytes& f : b.renders.written.Of(kVideoTarget))
                if (std::find(tail.begin(), tail.end(), f) != tail.end()) return true;
            return false;
        },
        seconds(20)))
        << "audio " << b.audio.written.Of(kAudioTarget).size() << ", video "
        << b.renders.written.Of(kVideoTarget).size() << " of " << videoSent.size() + tail.size();

    // Audio: in order, byte-identical, at least 99 %.
    const auto audioGot = b.audio.written.Of(kAudioTarget);
    size_t at = 0, matched = 0;
    for (const Bytes& p : audioGot) {
        while (at < audioSent.size() && audioSent[at] != p) ++at;
        if (at < audioSent.size()) {
            ++matched;
            ++at;
        }
    }
    EXPECT_GE(matched, size_t(kAudio) * 99 / 100) << audioGot.size() << " received";

    // Video: every frame received is one sent, in order; a frame is missing only after a
    // loss that no key frame received since has ended.
    const auto videoGot = b.renders.written.Of(kVideoTarget);
    std::vector<bool> got(videoSent.size(), false);
    size_t v = 0;
    for (const Bytes& f : videoGot) {
        while (v < videoSent.size() && videoSent[v] != f) ++v;
        if (v >= videoSent.size()) break;
        got[v++] = true;
    }
    size_t received = 0;
    bool broken = false;
    for (size_t i = 0; i < videoSent.size(); ++i) {
        if (got[i]) {
            ++received;
            EXPECT_TRUE(!broken || keys[i]) << "frame " << i << " arrived before a key frame mended a loss";
            broken = false;
        } else {
            broken = true;
        }
    }
    EXPECT_GE(received, videoSent.size() * 8 / 10);
    size_t dropped = 0;
    for (const std::string& u : server.events("unit")) dropped += kvtest::jsonField(u, "dropped") == "true";
    EXPECT_GT(dropped, 0u);

    // The receiver's window size went to the server; the server's reaches the camera.
    EXPECT_TRUE(kvtest::waitFor([&] {
        for (const std::string& q : server.events("qos"))
            if (kvtest::jsonField(q, "role") == "receiver" && kvtest::jsonField(q, "hex") == "13070050003c00")
                return true;
        return false;
    }));
    EXPECT_NE(server.control(R"({"qos": [1001, 2, 0], "hex": "1307008002e001"})").find("true"), std::string::npos);
    EXPECT_TRUE(kvtest::waitFor([&] { return !camera.Adjusted().empty(); }));
    if (!camera.Adjusted().empty()) {
        EXPECT_EQ(camera.Adjusted()[0], std::make_pair(uint16_t(640), uint16_t(480)));
    }

    MULTIAV_QOSSTATE state{};
    EXPECT_EQ(b.av()->GetQosState(&state), S_OK);
    a.av()->Logout();
    b.av()->Logout();
}

// Media data on a shared UDP listen is taken only from the session's own server: a datagram
// for the receiver's session from another port is dropped by the session layer.
TEST_F(MediaTransportPeer, MediaFromAnotherAddressIsDropped) {
    AVServerPeer server;
    ASSERT_TRUE(server.ready());
    Participant b(&factory, manager.get());
    ASSERT_EQ(b.Login(kReceiver, server.link()), S_OK);
    ASSERT_TRUE(b.LoggedIn(1));
    ASSERT_EQ(b.av()->StartRecvMedia(kSender, 1, 0, kAudioTarget), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.logins(2).size() == 1; }, seconds(10)));
    std::string remote;
    int peerId = 0;
    for (const std::string& open : server.events("open"))
        if (kvtest::jsonNumber(open, "session_type", -1) == 1) {
            remote = kvtest::jsonField(open, "remote");
            peerId = int(kvtest::jsonNumber(open, "peer_id", 0));
        }
    ASSERT_FALSE(remote.empty());
    const uint16_t port = uint16_t(std::stoi(remote.substr(remote.rfind(':') + 1)));

    // SessionData to the receiver's session: size, destination id, type 0 version 2, then a
    // kind-6 message.
    const Bytes forged = {0x00, 0x0D, uint8_t(peerId >> 8), uint8_t(peerId), 0x02, 6, 0x13, 0x07, 0x00,
                          0x50, 0x00, 0x3C, 0x00};
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ASSERT_EQ(sendto(fd, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              ssize_t(forged.size()));
    close(fd);
    EXPECT_TRUE(kvtest::waitFor([&] { return services.log().Count("Udp packet from foreign address dropped") > 0; }));
}

}  // namespace
