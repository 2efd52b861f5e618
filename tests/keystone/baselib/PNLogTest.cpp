#include "keystone/baselib/PNLogMgr.h"
#include "keystone/baselib/PNLogMessage.h"
#include "keystone/baselib/PNLogWriter.h"
#include "keystone/baselib/PNPlatform.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/LogTestFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Plenova;

using logtest::localWallUs;
using logtest::readFile;

std::string hostName() {
    char host[257] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// Every regular file below `dir`, sorted.
std::vector<std::string> filesBelow(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.push_back(it->path().string());
    std::sort(out.begin(), out.end());
    return out;
}

LoggerParam param(const char* name, uint32_t mode, const std::string& folder, bool scramble = false) {
    LoggerParam p;
    snprintf(p.name, sizeof p.name, "%s", name);
    snprintf(p.folder, sizeof p.folder, "%s", folder.c_str());
    p.mode = mode;
    p.scramble = scramble;
    return p;
}

// Starts the levelled log with a synthetic clock (09:05:03 local on 14 Nov 2023) and a module
// folder under a temporary root.
class LevelledLog : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setClock(&clock_);
        platform::setExecutableDirOverride(moduleDir_.path());
        BeforeInit();
        mgr_ = InitPNLog();
        ASSERT_NE(mgr_, nullptr);
    }
    void TearDown() override {
        UninitPNLog();
        platform::setExecutableDirOverride("");
        platform::setClock(nullptr);
    }
    virtual void BeforeInit() {}

    platform::SyntheticClock clock_{1'000'000, localWallUs(2023, 11, 14, 9, 5, 3)};
    kvtest::TempDir moduleDir_;
    kvtest::TempDir root_;
    ILogMgr* mgr_ = nullptr;
};

// ---- lines ----

struct CapturedLine {
    std::string text;
    LogLevel level;
};

class CaptureWriter : public ILogWriter {
public:
    CaptureWriter(std::mutex& m, std::vector<CapturedLine>& lines) : m_(m), lines_(lines) {}
    void AppendLog(const char* text, uint32_t length, LogLevel level) override {
        std::lock_guard<std::mutex> lock(m_);
        lines_.push_back({std::string(text, length), level});
    }

private:
    std::mutex& m_;
    std::vector<CapturedLine>& lines_;
};

// Made before the log starts, so it is the factory in force: file writers capture lines.
class CaptureFactory : public LogWriterFactory {
public:
    ILogWriter* CreateFileLogWriter(const LoggerParam&) override { return new CaptureWriter(m, lines); }
    std::vector<CapturedLine> take() {
        std::lock_guard<std::mutex> lock(m);
        return std::move(lines);
    }
    std::mutex m;
    std::vector<CapturedLine> lines;
};

std::atomic<double> g_fixedTime{0};
std::atomic<uint64_t> g_fixedTid{0};

// The Linux table with a fixed time and thread id, and UTC as the local time.
const CPInterface kFixedTable = [] {
    CPInterface t = g_linux_interface;
    t.timeNow = [] { return g_fixedTime.load(); };
    t.getTid = [] { return g_fixedTid.load(); };
    t.localTime = gmtime_r;
    return t;
}();

class LevelledLine : public LevelledLog {
protected:
    void BeforeInit() override { factory_ = std::make_unique<CaptureFactory>(); }
    void SetUp() override {
        LevelledLog::SetUp();
        SetCrossPlatformInterface(&kFixedTable);
        id_ = mgr_->RegisterLogger(param("Keystone", LOGGER_MODE_FILE, root_.path() + "/"), LEVEL_TRACE);
        ASSERT_NE(id_, 0);
    }
    void TearDown() override {
        LevelledLog::TearDown();
        factory_.reset();
    }
    // Lines written so far: a FATAL statement returns once every earlier line was written.
    std::vector<CapturedLine> written() {
        ILogMessage* fence = mgr_->CreateLogMsg(id_, LEVEL_FATAL, "fence", 0);
        delete fence;
        auto lines = factory_->take();
        EXPECT_FALSE(lines.empty());
        if (!lines.empty()) lines.pop_back();
        return lines;
    }

    std::unique_ptr<CaptureFactory> factory_;
    int64_t id_ = 0;
};

TEST_F(LevelledLine, HeaderTextAndOneLineEnd) {
    // 09:05:03.000417 UTC on 14 Nov 2023; the fraction is not exact in a double, so it must be
    // rounded to whole microseconds, not truncated (which would print .000416).
    const double kMorning = 1699952703.000417;
    const double kLastMicro = 1700006399.999999;  // 23:59:59.999999
    struct Case {
        double time;
        uint64_t tid;
        LogLevel level;
        const char* file;
        uint32_t line;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {kMorning, 12345, LEVEL_TRACE, "/src/keystone/logcenter.cpp", 213, "connected",
         " 9:05:03.000417 T 12345 logcenter.cpp 213] connected\r\n"},
        {kMorning, 7, LEVEL_INFO, "logcenter.cpp", 1, "ends with LF\n",
         " 9:05:03.000417 I     7 logcenter.cpp 1] ends with LF\r\n"},
        // Only the low 32 bits of the thread handle are printed.
        {kLastMicro, 0x100000063ull, LEVEL_WARNING, "a/b/c.cpp", 99, "x %d",
         " 23:59:59.999999 W    99 c.cpp 99] x %d\r\n"},
        {kMorning, 4294967295ull, LEVEL_ERROR, "e.cpp", 5, "", " 9:05:03.000417 E 4294967295 e.cpp 5] \r\n"},
        {kMorning, 1, LEVEL_FATAL, "f.cpp", 6, "two\n\n", " 9:05:03.000417 F     1 f.cpp 6] two\n\r\n"},
        // The hour, minute and second follow the time from line to line, forwards and back.
        {kMorning + 3597, 7, LEVEL_TRACE, "g.cpp", 7, "", " 10:05:00.000417 T     7 g.cpp 7] \r\n"},
        {kMorning + 3597 - 0.5, 7, LEVEL_TRACE, "g.cpp", 7, "", " 10:04:59.500417 T     7 g.cpp 7] \r\n"},
        {kMorning - 3, 7, LEVEL_TRACE, "g.cpp", 7, "", " 9:05:00.000417 T     7 g.cpp 7] \r\n"},
        {kLastMicro + 0.000001, 123456, LEVEL_TRACE, "g.cpp", 12, "", " 0:00:00.000000 T 123456 g.cpp 12] \r\n"},
    };
    for (const Case& c : cases) {
        g_fixedTime = c.time;
        g_fixedTid = c.tid;
        ILogMessage* msg = mgr_->CreateLogMsg(id_, c.level, c.file, c.line);
        FillLogMessage(&msg, "%s", c.text);
        delete msg;
        auto lines = written();
        ASSERT_EQ(lines.size(), 1u) << c.want;
        EXPECT_EQ(lines[0].text, c.want);
        EXPECT_EQ(lines[0].level, c.level);
    }
}

TEST_F(LevelledLine, StatementsBelowTheLoggerLevelAreNotWrittenNorFormatted) {
    struct Case {
        LogLevel logger;
        LogLevel statement;
        bool written;
    };
    const Case cases[] = {
        {LEVEL_TRACE, LEVEL_INFO, false},    {LEVEL_TRACE, LEVEL_TRACE, true},
        {LEVEL_WARNING, LEVEL_TRACE, false}, {LEVEL_WARNING, LEVEL_ERROR, true},
        {LEVEL_FATAL, LEVEL_ERROR, false},   {LEVEL_INFO, LEVEL_INFO, true},
    };
    for (const Case& c : cases) {
        mgr_->SetLogLevel(id_, c.logger);
        int formatted = 0;
        auto arg = [&] { return ++formatted; };
        PN_LOG(mgr_, id_, c.statement, "value %d", arg());
        auto lines = written();
        EXPECT_EQ(lines.size(), c.written ? 1u : 0u) << c.logger << " " << c.statement;
        EXPECT_EQ(formatted, c.written ? 1 : 0);
    }
    // No manager, id 0 and an id that is not registered write nothing.
    mgr_->SetLogLevel(id_, LEVEL_INFO);
    PN_LOG(static_cast<ILogMgr*>(nullptr), id_, LEVEL_FATAL, "none");
    PN_LOG(mgr_, 0, LEVEL_FATAL, "none");
    EXPECT_EQ(mgr_->GetLogLevel(id_ + 1), LEVEL_FATAL);
    EXPECT_TRUE(written().empty());
}

TEST_F(LevelledLine, OverLongTextIsCutToTheLine) {
    const std::string big(5000, 'x');
    g_fixedTime = 1699952703.000417;
    g_fixedTid = 12345;
    const std::string header = " 9:05:03.000417 T 12345 logcenter.cpp 213] ";

    // A format leaves room for its terminator: header and text take 4092 bytes.
    ILogMessage* msg = mgr_->CreateLogMsg(id_, LEVEL_TRACE, "logcenter.cpp", 213);
    FillLogMessage(&msg, "%s", big.c_str());
    delete msg;
    // The stream fills the line up to 4093 bytes.
    msg = mgr_->CreateLogMsg(id_, LEVEL_TRACE, "logcenter.cpp", 213);
    msg->Stream() << big;
    delete msg;

    auto lines = written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, header + std::string(4092 - header.size(), 'x') + "\r\n");
    EXPECT_EQ(lines[0].text.size(), 4094u);
    EXPECT_EQ(lines[1].text, header + std::string(4093 - header.size(), 'x') + "\r\n");
    EXPECT_EQ(lines[1].text.size(), 4095u);
}

// Ids and levels stay right through more registrations and unregistrations than the level
// table has places (it reuses the places of removed loggers).
TEST_F(LevelledLog, LevelsStayRightAcrossManyRegistrations) {
    struct Kept {
        int64_t id;
        LogLevel level;
    };
    std::vector<Kept> kept;
    std::vector<int64_t> gone;
    for (int i = 0; i < 2100; ++i) {
        const LogLevel level = i % 2 ? LEVEL_WARNING : LEVEL_TRACE;
        const std::string name = "churn" + std::to_string(i);
        const int64_t id = mgr_->RegisterLogger(param(name.c_str(), LOGGER_MODE_CONSOLE, root_.path() + "/"), level);
        ASSERT_NE(id, 0) << i;
        ASSERT_EQ(mgr_->GetLogLevel(id), level) << i;
        if (i % 50 == 0) {
            kept.push_back({id, level});
        } else {
            mgr_->UnregisterLogger(id);
            gone.push_back(id);
        }
    }
    for (const Kept& k : kept) EXPECT_EQ(mgr_->GetLogLevel(k.id), k.level);
    for (int64_t id : gone) EXPECT_EQ(mgr_->GetLogLevel(id), LEVEL_FATAL);
    mgr_->SetLogLevel(kept.back().id, LEVEL_ERROR);
    EXPECT_EQ(mgr_->GetLogLevel(kept.back().id), LEVEL_ERROR);
    mgr_->SetLogLevel(gone.back(), LEVEL_INFO);  // not registered: no entry appears
    EXPECT_EQ(mgr_->GetLogLevel(gone.back()), LEVEL_FATAL);
}

// ---- files ----

TEST_F(LevelledLog, FilePathNameAndErrorLineWrittenWhenTheCallReturns) {
    const std::string host = hostName();
    struct Case {
        const char* name;
        std::string folder;    // the logger's folder; empty: the module folder
        std::string wantRoot;  // where "log/" is created
    };
    const Case cases[] = {
        {"Keystone", root_.path() + "/", root_.path() + "/"},
        {"Network", "", moduleDir_.path() + "/"},
    };
    for (const Case& c : cases) {
        int64_t id = mgr_->RegisterLogger(param(c.name, LOGGER_MODE_FILE, c.folder), LEVEL_TRACE);
        ASSERT_NE(id, 0);
        PN_LOG(mgr_, id, LEVEL_ERROR, "disk %s", "full");
        // Read at once: an ERROR statement returns only after its line is in the file.
        const std::string path = c.wantRoot + "log/2023-11-14/" + c.name + "-" + host + "-09-05-03.log";
        const std::string text = readFile(path);
        EXPECT_NE(text.find("] disk full\r\n"), std::string::npos) << path << ": " << text;
        EXPECT_EQ(filesBelow(c.wantRoot + "log"), std::vector<std::string>{path});
        mgr_->UnregisterLogger(id);
    }
}

TEST_F(LevelledLog, FilesRollOverAtTenMebibytesAndAtLocalMidnight) {
    const std::string host = hostName();
    const std::string line = std::string(4093, 'L') + "\r\n";
    const std::string day = root_.path() + "/log/2023-11-14/";
    const std::string prefix = day + "Keystone-" + host;
    struct Case {
        const char* what;
        int64_t startUs;
        uint32_t lines;  // lines written before the clock moves
        int64_t stepUs;  // then the clock moves this far and one more line is written
        std::vector<std::pair<std::string, size_t>> want;  // files and their sizes
    };
    const size_t full = 2561 * line.size();  // the first size at or above 10485760
    const Case cases[] = {
        {"size, next second",
         localWallUs(2023, 11, 14, 9, 5, 3),
         2561,
         1000000,
         {{prefix + "-09-05-03.log", full}, {prefix + "-09-05-04.log", line.size()}}},
        {"size, same second: the same name is opened again",
         localWallUs(2023, 11, 14, 9, 5, 3),
         2561,
         0,
         {{prefix + "-09-05-03.log", full + line.size()}}},
        {"below the size",
         localWallUs(2023, 11, 14, 9, 5, 3),
         2560,
         1000000,
         {{prefix + "-09-05-03.log", 2561 * line.size()}}},
        {"midnight",
         localWallUs(2023, 11, 14, 23, 59, 59),
         1,
         1000000,
         {{root_.path() + "/log/2023-11-15/Keystone-" + host + "-00-00-00.log", line.size()},
          {prefix + "-23-59-59.log", line.size()}}},
    };
    for (const Case& c : cases) {
        fs::remove_all(root_.path() + "/log");
        clock_.setWallUs(c.startUs);
        {
            LinuxFileLogWriter writer(param("Keystone", LOGGER_MODE_FILE, root_.path() + "/"));
            for (uint32_t i = 0; i < c.lines; ++i)
                writer.AppendLog(line.data(), uint32_t(line.size()), LEVEL_TRACE);
            clock_.advanceUs(uint64_t(c.stepUs));
            writer.AppendLog(line.data(), uint32_t(line.size()), LEVEL_TRACE);
        }
        std::vector<std::pair<std::string, size_t>> got;
        for (const std::string& f : filesBelow(root_.path() + "/log"))
            got.emplace_back(f, size_t(fs::file_size(f)));
        auto want = c.want;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
}

TEST_F(LevelledLog, ScrambledFileDecodesBackToTheLines) {
    const std::string lines[] = {" 9:05:03.000000 T 1 a.cpp 1] first\r\n",
                                 " 9:05:03.000001 E 1 a.cpp 2] \xff\x01\r\n"};
    struct Case {
        bool custom;
        uint8_t key;
    };
    const Case cases[] = {{false, kDefaultLogScrambleKey}, {true, 0xA7}};
    for (const Case& c : cases) {
        fs::remove_all(root_.path() + "/log");
        LoggerParam p = param("Keystone", LOGGER_MODE_FILE, root_.path() + "/", true);
        if (c.custom) p.scrambleKey = c.key;
        std::string plain;
        {
            LinuxFileLogWriter writer(p);
            for (const std::string& l : lines) {
                writer.AppendLog(l.data(), uint32_t(l.size()), LEVEL_TRACE);
                plain += l;
            }
        }
        auto files = filesBelow(root_.path() + "/log");
        ASSERT_EQ(files.size(), 1u);
        std::string bytes = readFile(files[0]);
        ASSERT_EQ(bytes.size(), plain.size());
        EXPECT_NE(bytes, plain);
        for (char& b : bytes) b = char(uint8_t(b) ^ c.key);
        EXPECT_EQ(bytes, plain) << int(c.key);
    }
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

TEST_F(LevelledLog, AnUnwritableLogFolderIsReportedOnceAndLinesGoToTheConsole) {
    // Written as root too: a regular file stands where a folder must be created.
    const std::string blocker = root_.path() + "/blocker";
    fclose(fopen(blocker.c_str(), "w"));
    fs::create_directories(root_.path() + "/haslog");
    fclose(fopen((root_.path() + "/haslog/log").c_str(), "w"));
    struct Case {
        const char* what;
        std::string folder;
    };
    const Case cases[] = {
        {"folder is a file", blocker + "/"},
        {"its log folder is a file", root_.path() + "/haslog/"},
        {"parent missing and not creatable", blocker + "/deeper/still/"},
    };
    for (const Case& c : cases) {
        int64_t id = mgr_->RegisterLogger(param("Keystone", LOGGER_MODE_FILE, c.folder), LEVEL_TRACE);
        ASSERT_NE(id, 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) PN_LOG(mgr_, id, LEVEL_ERROR, "line %d", i);
        clock_.advanceUs(1000000);  // a new second tries the file again
        PN_LOG(mgr_, id, LEVEL_ERROR, "line %d", 3);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(count(out + err, "Open file "), 1u) << c.what << "\n" << out << err;
        EXPECT_EQ(count(out + err, " failed\n"), 1u) << c.what;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(count(err, "] line " + std::to_string(i) + "\r\n"), 1u) << c.what;
        mgr_->UnregisterLogger(id);
    }
}

// ---- clean-up ----

TEST_F(LevelledLog, CleanupDeletesDatedFoldersByTheDateInTheirName) {
    // The manager scanned at start with its 30 save days; LogCenter later sets 7 and the next
    // hourly scan applies them. Ages are counted from local midnight of the named date.
    UninitPNLog();
    const std::string base = moduleDir_.path() + "/log/";
    struct Case {
        const char* name;
        bool afterFirstScan;   // save days 30
        bool afterSecondScan;  // save days 7, one hour later
    };
    const Case cases[] = {
        {"2023-11-14", true, true},    // today
        {"2023-11-13", true, true},    // one day
        {"2023-11-07", true, false},   // seven days
        {"2023-11-04", true, false},   // ten days
        {"2023-10-14", false, false},  // 31 days
        {"2016-1-1x", false, false},   // still reads as a date
        {"notes", true, true},        {"2023_11_01", true, true},
    };
    for (const Case& c : cases) fs::create_directories(base + c.name + "/inner");
    fclose(fopen((base + "2016-1-1x/inner/a.log").c_str(), "w"));
    mgr_ = InitPNLog();

    auto present = [&](const Case& c) { return fs::exists(base + c.name); };
    auto firstDone = [&] {
        for (const Case& c : cases)
            if (present(c) != c.afterFirstScan) return false;
        return true;
    };
    EXPECT_TRUE(kvtest::waitFor(firstDone));
    for (const Case& c : cases) EXPECT_EQ(present(c), c.afterFirstScan) << c.name;

    mgr_->SetLogSaveDays(7);
    // The clean-up looks at the clock after each pass and after each wait of 100 ms on it.
    const LogMgr* manager = LogMgr::GetInstance();
    ASSERT_TRUE(kvtest::waitFor([&] { return manager->CleanupChecks() >= 1; }));
    const uint64_t looked = manager->CleanupChecks();
    clock_.advanceUs(3599ull * 1000000);
    // Its next look sees the new time and finds the pass not due yet. A wait that began just
    // after the step needs the clock to move once more (still short of the hour).
    if (!kvtest::waitFor([&] { return manager->CleanupChecks() > looked; }, std::chrono::seconds(1)))
        clock_.advanceUs(100000);
    ASSERT_TRUE(kvtest::waitFor([&] { return manager->CleanupChecks() > looked; }));
    for (const Case& c : cases) EXPECT_EQ(present(c), c.afterFirstScan) << "before the hour: " << c.name;
    clock_.advanceUs(1000000);
    auto secondDone = [&] {
        for (const Case& c : cases)
            if (present(c) != c.afterSecondScan) return false;
        return true;
    };
    EXPECT_TRUE(kvtest::waitFor(secondDone));
    for (const Case& c : cases) EXPECT_EQ(present(c), c.afterSecondScan) << c.name;
}

}  // namespace
