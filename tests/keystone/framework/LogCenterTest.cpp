/*
 * Checks that a LogCenter applies the levels of an XML config file to loggers as they are
 * registered, and that framework log lines reach a scrambled file through it. The fixture replaces
 * the clock, the home folder and the executable folder, so that file names and dates can be
 * predicted. One test runs a table of config files, each through a fresh center. The other offers
 * the center through a ServiceFactory, connects the framework log with FWInitPNLogger, logs two
 * lines and reads the file, then shuts down the center before it releases the logger.
 */
#include "keystone/framework/LogCenter.h"

#include "LogTestSupport.h"
#include "keystone/framework/FrameworkLog.h"
#include "keystone/framework/PNLogGlobals.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using logtest::localWallUs;

// recordChange is a plain function with no object to write to, so the notifications gather in a
// global. It has to be cleared before each case, because the checks count from zero.
std::vector<LogCfg> g_changes;
void recordChange(LogCfg cfg) {
    g_changes.push_back(cfg);
}

class LogCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(&clock_);
        platform::setHomeDirOverride(home_.path());
        platform::setExecutableDirOverride(module_.path());
        fs::create_directories(home_.path() + "/Documents");
        configPath_ = home_.path() + "/Documents/LogConfig.xml";
        g_changes.clear();
    }
    // The clock is a member of the fixture, so the pointer to it must be withdrawn before the
    // fixture is destroyed, or later code would read a dead object.
    void TearDown() override {
        platform::setExecutableDirOverride("");
        platform::setHomeDirOverride("");
        platform::setClock(nullptr);
    }

    // The wall time set here, 2023-11-14 09:05:03 local, is what the second test expects in the
    // folder and file name of its log.
    platform::SyntheticClock clock_{1'000'000, localWallUs(2023, 11, 14, 9, 5, 3)};
    kvtest::TempDir home_, module_, logs_;
    std::string configPath_;
};

TEST_F(LogCenterTest, LogConfigSetsTheLevelsOfTheNamedLoggers) {
    struct Case {
        const char* what;
        const char* file;                 // null: no file
        std::map<std::string, int> want;  // logger registered at level 4 -> level afterwards
    };
    // Levels 1, 3 and 5 are taken as they are, while 0, 9 and "x" turn into 2. 4294967301 is 2^32
    // + 5 and would pass as 5 if it were cut to 32 bits. Since names match in any case, "A" is a
    // duplicate of "a". The entry without a Level also stops the ones after it, so c stays at 4.
    const Case cases[] = {
        {"levels per logger, names in any case",
         "<LogList><Log Name=\"keystone\" Level=\"1\"/><Log Name=\"NETWORK\" Level=\"3\"/></LogList>",
         {{"Keystone", 1}, {"Network", 3}, {"AVDevice", 4}}},
        {"out-of-range levels become 2",
         "<LogList><Log Name=\"a\" Level=\"0\"/><Log Name=\"b\" Level=\"9\"/><Log Name=\"c\" Level=\"5\"/>"
         "<Log Name=\"d\" Level=\"4294967301\"/><Log Name=\"e\" Level=\"x\"/></LogList>",
         {{"a", 2}, {"b", 2}, {"c", 5}, {"d", 2}, {"e", 2}}},
        {"duplicates: the first counts",
         "<LogList><Log Name=\"a\" Level=\"1\"/><Log Name=\"A\" Level=\"5\"/><Log Name=\"a\" "
         "Level=\"3\"/></LogList>",
         {{"a", 1}}},
        {"a Log without Level ends the list",
         "<LogList><Log Name=\"a\" Level=\"1\"/><Log Name=\"b\"/><Log Name=\"c\" Level=\"1\"/></LogList>",
         {{"a", 1}, {"b", 4}, {"c", 4}}},
        {"other elements and attributes are ignored",
         "<?xml version=\"1.0\"?><LogList><Other Name=\"a\" Level=\"1\"/><Log Name=\"b\" Level=\"3\" "
         "X=\"1\"/></LogList>",
         {{"a", 4}, {"b", 3}}},
        {"no LogList", "<Logs><Log Name=\"a\" Level=\"1\"/></Logs>", {{"a", 4}}},
        {"not XML", "<LogList><Log Name=\"a\" Level=\"1\">", {{"a", 4}}},
        {"no file", nullptr, {{"a", 4}}},
    };
    for (const Case& c : cases) {
        // Removes the previous row's file, so that the row with a null file really runs without
        // one.
        fs::remove(configPath_);
        if (c.file) logtest::writeFile(configPath_, c.file);
        g_changes.clear();
        LogCenter center(nullptr, nullptr);
        center.Init(configPath_.c_str(), (logs_.path() + "/").c_str(), false);
        ASSERT_NE(center.GetLogMgr(), nullptr);
        size_t changed = 0;
        for (const auto& [name, level] : c.want) {
            int64_t id = center.RegisterLogger(name.c_str(), 1, Plenova::LEVEL_ERROR, recordChange);
            ASSERT_NE(id, 0) << c.what;
            EXPECT_EQ(center.GetLogMgr()->GetLogLevel(id), level) << c.what << ": " << name;
            // A logger whose level moves away from 4 must have caused exactly one notification by
            // the time RegisterLogger returns. One that stays at 4 causes none, which the count
            // after the loop confirms.
            if (level != 4) {
                ++changed;
                ASSERT_EQ(g_changes.size(), changed) << c.what << ": " << name;
                EXPECT_EQ(g_changes.back().id, id);
                EXPECT_EQ(g_changes.back().level, level);
            }
        }
        EXPECT_EQ(g_changes.size(), changed) << c.what;
        center.Uninit();
    }
}

TEST_F(LogCenterTest, KeystoneTakesTheFrameworkLinesAndAnErrorIsInTheFileWhenTheCallReturns) {
    logtest::writeFile(configPath_, "<LogList><Log Name=\"keystone\" Level=\"4\"/></LogList>");
    // Declared before the center that uses it as outer object, so it is destroyed after it.
    logtest::ServiceFactory factory;
    LogCenter center(&factory, &factory);
    // Must come before FWInitPNLogger, which is given only the factory and so can reach the center
    // only through it.
    factory.Serve(IID_ILogCenter, &center);
    center.Init(configPath_.c_str(), "", false);

    ASSERT_EQ(FWInitPNLogger(&factory, "Keystone", 1), S_OK);
    EXPECT_EQ(FWInitPNLogger(&factory, "PMNet", 1), E_FAIL);  // the first caller owns it
    const int64_t id = g_pn_logger_id.load();
    ASSERT_NE(id, 0);
    EXPECT_EQ(g_pn_log_mgr.load(), center.GetLogMgr());
    EXPECT_EQ(center.GetLogMgr()->GetLogLevel(id), Plenova::LEVEL_ERROR);

    // Below the configured level 4, so this line must not show up in the file, while the next one,
    // at level 4, must.
    FRAMEWORKSDK::FrameworkLog(2, "InitFrameWork::Finish load components.\n");
    FRAMEWORKSDK::FrameworkLog(4, "TryLoadComponentDll,Version mismatch,Version = %u.\n", 7u);

    // The client's files are scrambled; no log folder given: under the module folder.
    char host[257] = {};
    // gethostname may leave a cut-off name without a terminator; passing one byte less keeps the
    // last zero of the array.
    gethostname(host, sizeof host - 1);
    const std::string path = module_.path() + "/log/2023-11-14/Keystone-" + host + "-09-05-03.log";
    // Read while the center is still running and without waiting, because an error line has to be
    // in the file once FrameworkLog returns.
    std::string text = logtest::readFile(path);
    // XOR with the same key undoes the scrambling.
    for (char& ch : text) ch = char(uint8_t(ch) ^ Plenova::kDefaultLogScrambleKey);
    EXPECT_EQ(text.find("Finish load components"), std::string::npos) << text;
    EXPECT_NE(text.find(" E "), std::string::npos) << text;
    EXPECT_NE(text.find("] TryLoadComponentDll,Version mismatch,Version = 7.\r\n"), std::string::npos)
        << text;

    center.Uninit();
    EXPECT_EQ(g_pn_log_mgr.load(), nullptr);  // nothing can log into the destroyed manager
    EXPECT_EQ(FWReleasePNLogger(), S_OK);
    EXPECT_EQ(g_pn_logger_id.load(), 0);
    EXPECT_EQ(g_pn_log_center.load(), nullptr);
    // Each reference taken on the factory has been given back by now.
    EXPECT_EQ(factory.refs(), 0);
}

}  // namespace
