// The link listener: its port as the settings file of the configuration folder publishes it,
// datagrams sent there over loopback, the size limit, the first NUL byte, and, injected at the
// read step, senders that are not on loopback and several datagrams read together.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "AppRig.h"
#include "MeetingFakes.h"
#include "ServicesSupport.h"
#include "WebUrlSupport.h"
#include "app/flow/WebUrlMeet.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "t5/MeetingStator.h"

namespace {

using apptest::spinUntil;
using weburltest::firstBox;
using weburltest::link;

// cmd=4
const char kRunning[] = "Y21kPTQ=";
// cmd=1;roomNum=7;nickname=Ann;email=ann@x.org
const char kJoin[] = "Y21kPTE7cm9vbU51bT03O25pY2tuYW1lPUFubjtlbWFpbD1hbm5AeC5vcmc=";

// Sends one datagram from an ephemeral loopback port to 127.0.0.1:port.
bool sendDatagram(int port, const std::string& bytes) {
    // The socket is never bound, so sendto() picks the ephemeral source port.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const ssize_t sent =
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    // sendto() returns -1 on failure, hence the signed comparison. True means only that the kernel
    // took the whole datagram; the listener reads it later, on the main loop, so callers wait for
    // its effect.
    return sent == ssize_t(bytes.size());
}

class WebUrlSocket : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before start(), so that the fake is in place for whatever the started
        // program creates.
        rig.seams.meetingCore = [this] { return new apptest::FakeMeetingCore(core); };
        ASSERT_TRUE(rig.start());
        MeetingStator::instance()->clear();
        meet = rig.app().getWebUrlMeet();
        ASSERT_NE(meet, nullptr);
        // The receiver is the connection's context: when the fixture dies the connection goes with
        // it, and the shared signaler cannot call into a dead fixture.
        QObject::connect(KVSignaler::instance(), &KVSignaler::sig_meeting_joinRequest, &receiver,
                         [this](MeetingRequest r) { joins.push_back(r); });
    }
    void TearDown() override { rig.destroy(); }

    // The link text is the box's: true once "客户端已启动!" is queued.
    bool runningBox() const { return firstBox().text == QStringLiteral("客户端已启动!"); }
    // The predicate is never true, so this lasts the full 200 ms. It serves checks that nothing
    // happens, or nothing more, where there is no condition to wait for.
    void settle() {
        spinUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    // Declared before the rig and so destroyed after it; the factory set in SetUp() reads this
    // member whenever it is called.
    std::shared_ptr<apptest::FakeCoreState> core = std::make_shared<apptest::FakeCoreState>();
    apptest::AppRig rig{weburltest::configWithHost()};
    WebUrlMeet* meet = nullptr;
    QObject receiver;
    std::vector<MeetingRequest> joins;
};

TEST_F(WebUrlSocket, ThePublishedPortTakesALinkFromLoopback) {
    const int port = weburltest::publishedPort();
    ASSERT_NE(port, 0) << "no port in the settings file";
    // The file and the running listener must agree, since an outside sender knows only the file.
    EXPECT_EQ(port, meet->port());
    ASSERT_TRUE(sendDatagram(port, link(kRunning).toStdString()));
    EXPECT_TRUE(spinUntil([&] { return runningBox(); }));
}

struct SizeCase {
    const char* what;
    size_t bytes;
    bool taken;
};

TEST_F(WebUrlSocket, ADatagramAboveEightKibibytesIsDropped) {
    const int port = weburltest::publishedPort();
    ASSERT_NE(port, 0);
    const SizeCase cases[] = {
        {"8 KiB", 8192, true},
        {"one byte more", 8193, false},
        {"9 KiB", 9216, false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The link, then spaces, which the decoding skips.
        std::string datagram = link(kRunning).toStdString();
        // The link is 33 bytes long, so resize() only pads: 8159 spaces make 8192 bytes, 8160 make
        // 8193. The link itself stays valid, which leaves the size as the only reason for a drop.
        datagram.resize(c.bytes, ' ');
        ASSERT_TRUE(sendDatagram(port, datagram));
        if (c.taken) {
            EXPECT_TRUE(spinUntil([&] { return runningBox(); }));
        } else {
            settle();
            EXPECT_TRUE(MessageboxManage::instance()->entries().isEmpty());
            // The log must give the size as sent; 9216 shows that the count does not stop at the
            // first byte over the limit.
            EXPECT_NE(
                rig.clientLog().find("web link datagram of " + std::to_string(c.bytes) + " bytes dropped"),
                std::string::npos);
        }
        // firstBox() looks at the oldest entry, so a box left here would answer for the next case.
        MessageboxManage::instance()->clearAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The listener still takes the next one.
    ASSERT_TRUE(sendDatagram(port, link(kRunning).toStdString()));
    EXPECT_TRUE(spinUntil([&] { return runningBox(); }));
}

TEST_F(WebUrlSocket, ADatagramEndsAtItsFirstNulByte) {
    // What follows the NUL would continue the Base64 text and change the e-mail address.
    std::string datagram = link(kJoin).toStdString();
    // Appended as a char: as a string literal the NUL would end the text and add nothing.
    // sendDatagram() goes by size(), so the bytes after it are sent too.
    datagram += '\0';
    datagram += "O3Jvb21OdW09OQ";
    ASSERT_TRUE(sendDatagram(weburltest::publishedPort(), datagram));
    // An assertion, because joins[0] below needs an element.
    ASSERT_TRUE(spinUntil([&] { return !joins.empty(); }));
    EXPECT_EQ(joins[0].roomId, 7);
    EXPECT_EQ(joins[0].email, "ann@x.org");
}

struct Sent {
    const char* sender;  // what the read step reports as the sender
    const char* payload;
    // Rows that leave this out use the configured host; another host makes a link that ends in the
    // parse-error box.
    const char* host = weburltest::kHost;
};

struct SenderCase {
    const char* what;
    std::vector<Sent> datagrams;  // sent together, before the main loop runs again
    const char* box;              // the text of the box that follows; empty: none
    const char* logged;
};

TEST_F(WebUrlSocket, OnlyLoopbackSendersCountAndOfSeveralDatagramsTheLast) {
    const SenderCase cases[] = {
        {"another host", {{"192.0.2.7", kRunning}}, "", "its sender \"192.0.2.7\" is not on loopback"},
        {"IPv6 loopback", {{"::1", kRunning}}, "客户端已启动!", ""},
        {"127.0.0.2", {{"127.0.0.2", kRunning}}, "客户端已启动!", ""},
        {"the second of two",
         {{"127.0.0.1", kRunning}, {"127.0.0.1", kRunning, "other.example.org"}},
         "网页参数解析错误!",
         ""},
        {"a foreign second one does not replace the first",
         {{"127.0.0.1", kRunning}, {"198.51.100.1", kRunning, "other.example.org"}},
         "客户端已启动!",
         "its sender \"198.51.100.1\" is not on loopback"},
    };
    const int port = weburltest::publishedPort();
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::deque<const char*> senders;
        for (const Sent& sent : c.datagrams) senders.push_back(sent.sender);
        // Senders are matched to datagrams by position, so the reads must follow the sending
        // order. The hook refers to this iteration's deque and has to be replaced before the main
        // loop runs again.
        meet->setDatagramHook([&senders](WebUrlMeet::Datagram& read) {
            // front() on an empty deque is undefined, so a further read keeps its real sender.
            if (senders.empty()) return;
            read.sender = QHostAddress(QString::fromLatin1(senders.front()));
            senders.pop_front();
        });
        // The main loop does not run between these sends, so both datagrams are waiting when the
        // listener reads.
        for (const Sent& sent : c.datagrams)
            ASSERT_TRUE(sendDatagram(port, QStringLiteral("https://%1/%2")
                                               .arg(QLatin1String(sent.host), QLatin1String(sent.payload))
                                               .toStdString()));
        // An empty deque shows that every datagram was read; settle() then leaves time for a box,
        // or for a wrong second one.
        ASSERT_TRUE(spinUntil([&] { return senders.empty(); }));
        settle();
        // With nothing queued firstBox() gives an empty text, which equals the empty string of the
        // row that expects no box.
        EXPECT_EQ(firstBox().text, QString::fromUtf8(c.box));
        EXPECT_LE(MessageboxManage::instance()->entries().size(), 1) << "one link handled";
        if (*c.logged) {
            EXPECT_NE(rig.clientLog().find(c.logged), std::string::npos) << rig.clientLog();
        }
        MessageboxManage::instance()->clearAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The last deque is gone by now, so no later read may reach the hook that refers to it.
    meet->setDatagramHook(nullptr);
}

}  // namespace
