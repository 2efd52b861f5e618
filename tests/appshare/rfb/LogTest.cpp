// Log writers, loggers, the "Log" parameter and the logger that writes into the "vncmp"
// component log.
#include "appshare/rfb/params/ComponentLogger.h"
#include "appshare/rfb/params/LogParameter.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/Logger.h"
#include "appshare/support/RecordingLogger.h"
#include "keystone/framework/IWLog.h"
#include "support/RecordingFrameLog.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using rfb::LogWriter;

// Writers of this binary's own, beside the subsystem's.
LogWriter alphaLog("TestAlpha");
LogWriter betaLog("TestBeta");

// The writers are globals shared by all tests of this binary, so a level or logger set in one test
// would carry into the next without this reset. gtest calls TearDown before it destroys the
// fixture's members, so the recorder still exists while the writers are reset.
class LogParams : public ::testing::Test {
protected:
    void TearDown() override { LogWriter::setLogParams("*::0"); }
    kvtest::RecordingLogger recorder;
};

// A missing logger is only reported: the call still returns true and the level is applied. A
// missing writer or an item without its three fields makes the call return false. The last row
// also shows that both names are matched without regard to case.
TEST_F(LogParams, ItemsAndWhatTheyReport) {
    struct Case {
        const char* item;
        bool result;
        const char* stderrText;
    } cases[] = {
        {"Cursor:stderr:100", true, "no logger found! stderr\n"},
        {"NoSuchWriter:test:10", false, "no logwriter found! NoSuchWriter\n"},
        {"bad", false, "failed to parse log params:bad\n"},
        {"TestAlpha:test", false, "failed to parse log params:TestAlpha:test\n"},
        {"testalpha:TEST:30", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Captured anew for each item, so a message can only be matched with the item that caused
        // it.
        testing::internal::CaptureStderr();
        EXPECT_EQ(LogWriter::setLogParams(c.item), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderrText);
    }
    // "Cursor" took its level but no logger; "TestAlpha" took both.
    EXPECT_EQ(LogWriter::getLogWriter("Cursor")->getLevel(), 100);
    EXPECT_EQ(alphaLog.getLevel(), 30);
    // The line carries the writer's name as it was constructed, not the lower-case spelling used
    // in the item.
    alphaLog.info("to %s", "test");
    EXPECT_EQ(recorder.lines, std::vector<std::string>{"TestAlpha: to test"});
}

TEST_F(LogParams, LevelsFilterMessages) {
    recorder.listen("TestAlpha", LogWriter::LEVEL_INFO);
    alphaLog.error("e%d", 0);
    alphaLog.info("i%d", 30);
    alphaLog.debug("d%d", 100);
    // One above the limit of 30, which shows that the comparison is inclusive: 30 passes and 31 is
    // dropped.
    alphaLog.write(31, "above");
    betaLog.error("no logger");
    EXPECT_EQ(recorder.lines, (std::vector<std::string>{"TestAlpha: e0", "TestAlpha: i30"}));
}

TEST_F(LogParams, LongMessagesAreCut) {
    recorder.listen("TestAlpha");
    const std::string text(5000, 'x');
    alphaLog.info("%s", text.c_str());
    ASSERT_EQ(recorder.lines.size(), 1u);
    // The cut applies to the formatted message alone: 4094 of the 5000 characters remain, and the
    // name in front is not counted.
    EXPECT_EQ(recorder.lines[0], "TestAlpha: " + std::string(4094, 'x'));
}

TEST_F(LogParams, LogParameterResetsThenAppliesEachItem) {
    rfb::Configuration conf("LogTest");
    rfb::LogParameter logParam("Log", "log targets", "", &conf);
    betaLog.setLevel(77);
    // The empty item between the two commas is skipped and does not make the call fail.
    EXPECT_TRUE(logParam.setParam("TestAlpha:test:100,,TestBeta:test:0"));
    EXPECT_EQ(alphaLog.getLevel(), 100);
    EXPECT_EQ(betaLog.getLevel(), 0);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(logParam.setParam("TestBeta:test:5,Nobody:test:1,TestAlpha:test:9"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no logwriter found! Nobody\n");
    EXPECT_EQ(betaLog.getLevel(), 5);   // before the failing item
    EXPECT_EQ(alphaLog.getLevel(), 0);  // reset, and never reached
}

TEST(Loggers, LookupIsCaseInsensitiveAndADestroyedLoggerIsForgotten) {
    {
        kvtest::RecordingLogger recorder;
        EXPECT_EQ(rfb::Logger::getLogger("TEST"), &recorder);
        // Attaches the recorder to a writer, so that its destruction at the end of this scope has
        // a pointer to clear.
        recorder.listen("TestBeta");
    }
    EXPECT_EQ(rfb::Logger::getLogger("test"), nullptr);
    betaLog.error("after the logger went");  // must not reach it
    EXPECT_EQ(LogWriter::getLogWriter("testbeta"), &betaLog);
    LogWriter::setLogParams("*::0");

    testing::internal::CaptureStderr();
    LogWriter::listLogWriters();
    const std::string listed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(listed.rfind("  ", 0), 0u);
    // Writers are listed newest first: betaLog is defined after alphaLog in this file, so it is
    // constructed later and comes out ahead of it.
    EXPECT_NE(listed.find("TestBeta, TestAlpha"), std::string::npos);
    EXPECT_EQ(listed.back(), '\n');
}

// The "vncmp" component log as the sharer's logger is handed it.
class RecordingLog final : public kvtest::LineRecordingLog {
public:
    RecordingLog() : LineRecordingLog(L"vncmp", 3, kWLogModeFile) {}
};

// Walks through the states in order: no logger attached, logger attached without a log, log
// present, log taken back. Messages sent without a log are dropped, not queued, so only the one
// sent while it was present arrives.
TEST(ComponentLogger, VncmpIsRegisteredAndWritesIntoItsComponentLog) {
    ASSERT_EQ(rfb::Logger::getLogger("vncmp"), &rfb::vncmpLogger);
    RecordingLog componentLog;
    alphaLog.info("before the log is handed over");
    LogWriter::setLogParams("TestAlpha:vncmp:30");
    alphaLog.info("no component log yet");
    rfb::vncmpLogger.setLog(&componentLog);
    alphaLog.info("sharing %d", 1);
    alphaLog.debug("above the level");
    // Taken back before componentLog goes out of scope, because the logger is a global that
    // outlives this test.
    rfb::vncmpLogger.setLog(nullptr);
    alphaLog.info("after it was taken back");
    LogWriter::setLogParams("*::0");
    EXPECT_EQ(componentLog.lines(), std::vector<std::string>{"TestAlpha: sharing 1\n"});
}

}  // namespace
