// The error texts of the four tables, their edges and fall-backs with the hex log line that
// is written only while the framework's log exists, and the two waits of KVDelay.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <climits>
#include <string>

#include "app/shell/KVDelay.h"
#include "app/shell/KVErrorMessage.h"
#include "keystone/framework/FrameLog.h"
#include "support/RecordingFrameLog.h"

namespace {

// Installs a recording log as the framework's log for the test's life.
class WithFrameLog {
public:
    // `log` is declared before `previous_` and so is fully built when its address goes out here;
    // with the two members swapped, the framework would be handed a log not yet built.
    WithFrameLog() : previous_(g_pFrameLog.exchange(&log)) {}
    // Runs before `log` is destroyed, so g_pFrameLog is not left pointing at a dead object.
    ~WithFrameLog() { g_pFrameLog.store(previous_); }
    kvtest::LineRecordingLog log;

private:
    IWLog* previous_;
};

std::string utf8(const QString& text) {
    return text.toStdString();
}

// One call and its two results. The code is a long long so that one column can hold negative codes
// as well as 2^31, which does not fit an int; the functions below narrow it to what each table
// takes.
struct Case {
    const char* what;
    QString (*call)(long long);
    long long code;
    const char* text;
    // The log line of a fall-back; empty when none is written.
    const char* line;
};

QString getErrorMsg(long long code) {
    return KVErrorMessage::GetErrorMsg(static_cast<unsigned int>(code));
}
QString protocol(long long code) {
    return KVErrorMessage::ProtocolResultToMsg(static_cast<int>(code));
}
QString client(long long code) {
    return KVErrorMessage::ClientErrorToMsg(static_cast<unsigned int>(code));
}
QString file(long long code) {
    return KVErrorMessage::FileErrorCodeToMsg(static_cast<unsigned int>(code));
}
QString web(long long code) {
    return KVErrorMessage::WebServiceResultToMsg(static_cast<int>(code));
}

// As the rows show, GetErrorMsg sends 1 to 255 to the file table, 256 to 4096 to the client table
// and larger codes to the protocol table. The fall-back lines print the code as 32-bit hex, so -5
// reads fffffffb and 65539, which is 65536 + 3, reads 10003. The file table's fall-back text has
// no exclamation mark, while the client's and the protocol's have one.
const Case kCases[] = {
    // The range split of GetErrorMsg and its edges.
    {"none", getErrorMsg, 0, "", ""},
    {"first file code", getErrorMsg, 1, "发生未知错误!", ""},
    {"last file code", getErrorMsg, 255, "发生异常错误",
     "KVErrorMessage::FileErrorCodeToMsg dwErrorCode = ff. an exception error occured.\n"},
    {"first client code", getErrorMsg, 256, "启动音频采集设备失败,请检查设备是否工作正常!", ""},
    {"last client code", getErrorMsg, 4096, "发生异常错误!",
     "KVErrorMessage::ClientErrorToMsg nErrorCode = 1000. an exception error occured.\n"},
    {"first server code", getErrorMsg, 4097, "发生未知错误!", ""},
    {"2^31 turns negative", getErrorMsg, 2147483648LL, "发生异常错误!",
     "KVErrorMessage::ProtocolResultToMsg nResult = 80000000. an exception error occured.\n"},
    {"room group", getErrorMsg, 0x2115, "该会议室号不存在，请重新输入！", ""},
    // Table 1: the groups, their punctuation and a gap.
    {"general", protocol, 0x100A, "系统访问人数过多，请稍后再登录！", ""},
    {"file group", protocol, 0x2005, "文件正在上传中,不允许同时上传同一文件!", ""},
    {"no punctuation", protocol, 0x2108, "用户重复进入同一个房间", ""},
    {"gap in the room group", protocol, 0x2106, "发生异常错误!",
     "KVErrorMessage::ProtocolResultToMsg nResult = 2106. an exception error occured.\n"},
    {"negative", protocol, -5, "发生异常错误!",
     "KVErrorMessage::ProtocolResultToMsg nResult = fffffffb. an exception error occured.\n"},
    {"protocol zero", protocol, 0, "", ""},
    // Table 2.
    {"video capture", client, 258, "启动视频采集设备失败,请检查设备是否工作正常!", ""},
    {"client zero", client, 0, "", ""},
    {"after the client rows", client, 259, "发生异常错误!",
     "KVErrorMessage::ClientErrorToMsg nErrorCode = 103. an exception error occured.\n"},
    // Table 3: 0 is not spared.
    {"access denied", file, 8, "访问被拒绝!", ""},
    {"file zero", file, 0, "发生异常错误",
     "KVErrorMessage::FileErrorCodeToMsg dwErrorCode = 0. an exception error occured.\n"},
    {"after the file rows", file, 9, "发生异常错误",
     "KVErrorMessage::FileErrorCodeToMsg dwErrorCode = 9. an exception error occured.\n"},
    // Table 4, matched whole.
    {"no connection", web, -65536, "连接到服务器失败!", ""},
    {"other negative", web, -65535, "发生未知错误!",
     "KVErrorMessage::WebServiceResultToMsg nResult = ffff0001. unknow error.\n"},
    {"web success", web, 0, "", ""},
    {"failed exchange, not code 3", web, 65539, "网络错误",
     "KVErrorMessage::WebServiceResultToMsg nResult = 10003. Network error.\n"},
    {"code 31 has no text", web, 31, "发生未知错误!",
     "KVErrorMessage::WebServiceResultToMsg nResult = 1f. unknow error.\n"},
    {"code 61 has no text", web, 61, "发生未知错误!",
     "KVErrorMessage::WebServiceResultToMsg nResult = 3d. unknow error.\n"},
    {"shared text 18", web, 18, "webservice error199", ""},
    {"shared text 19", web, 19, "webservice error199", ""},
    {"room limit", web, 59, "你最多只能创建100个会议", ""},
    {"last service code", web, 999, "系统错误", ""},
    {"between the service codes", web, 100, "发生未知错误!",
     "KVErrorMessage::WebServiceResultToMsg nResult = 64. unknow error.\n"},
};

TEST(ErrorTexts, EachTableGivesItsTextAndLogsEachFallBackOnce) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new log for each row, so that the lines counted belong to this call alone.
        WithFrameLog frame;
        EXPECT_EQ(utf8(c.call(c.code)), c.text);
        const std::vector<std::string> lines = frame.log.lines();
        if (*c.line) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

// EXPECT does not leave the test on a failure, so the previous log is put back at the end whatever
// the three texts are.
TEST(ErrorTexts, WithoutTheFrameworkLogTheFallBackTextStays) {
    IWLog* previous = g_pFrameLog.exchange(nullptr);
    EXPECT_EQ(utf8(KVErrorMessage::GetErrorMsg(255)), "发生异常错误");
    EXPECT_EQ(utf8(KVErrorMessage::WebServiceResultToMsg(65539)), "网络错误");
    EXPECT_EQ(utf8(KVErrorMessage::ProtocolResultToMsg(0x2106)), "发生异常错误!");
    g_pFrameLog.store(previous);
}

// A timer of 0 fires on the next turn of the event loop, so `ran` stays false only if neither call
// handled events.
TEST(Delay, NoblockOfZeroHandlesNothingAndReturnsAtOnce) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    KVDelay::instance()->noblockDelayMsec(0);
    KVDelay::instance()->noblockDelayMsec(-5);
    EXPECT_FALSE(ran);
    EXPECT_LT(clock.elapsed(), 5);
    // Shows that the timer was waiting all along, and lets it run while `ran` still exists: the
    // lambda holds a reference to it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

TEST(Delay, NoblockRunsTimersDuringTheWaitAndWaitsItOut) {
    bool fired = false;
    QTimer::singleShot(5, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    // The timer is due at 5 ms, well inside the 20 ms, so it has to fire during this call; the
    // elapsed time shows that handling it does not end the wait early.
    KVDelay::instance()->noblockDelayMsec(20);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 20);
}

TEST(Delay, BlockSpinsWithoutHandlingEvents) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    KVDelay::instance()->blockDelayMsec(-1);
    EXPECT_LT(clock.nsecsElapsed(), 1000000);
    clock.restart();
    // Here 0 differs from a negative delay: -1 returns within 1 ms, while 0 lasts at least 1 ms
    // (1000000 ns). With noblockDelayMsec both return at once.
    KVDelay::instance()->blockDelayMsec(0);
    EXPECT_GE(clock.nsecsElapsed(), 1000000);
    KVDelay::instance()->blockDelayMsec(3);
    EXPECT_GE(clock.elapsed(), 3);
    // Three blocking calls have passed with the timer due; false shows that none of them turned
    // the event loop.
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

}  // namespace
