/*
 * Tests the component log as it reaches the disk: file names, time lines, prefixes, level
 * filtering, roll-over, deletion of old folders and the fallback when no file can be opened. The
 * fixture replaces the wall clock and the home folder, so dated paths and file contents can be
 * compared exactly. One test prints through the fixture's allocator, while others make a local
 * allocator per case so that no open file or earlier failure carries over. Results are read back
 * from the temporary folder or from captured console output.
 */
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/WLogAllocator.h"

#include "LogTestSupport.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using logtest::localWallUs;

// An error while opening or advancing the walk ends it instead of throwing, so a missing folder
// gives an empty list. The result is sorted because directory iteration has no defined order,
// while callers compare the names as an ordered list.
std::vector<std::pair<std::string, size_t>> filesBelow(const std::string& dir) {
    std::vector<std::pair<std::string, size_t>> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) out.emplace_back(it->path().string(), size_t(it->file_size()));
    std::sort(out.begin(), out.end());
    return out;
}

// The allocator is served by a stand-in framework object; the data folder is a temporary one.
class ComponentLog : public ::testing::Test {
protected:
    void SetUp() override {
        // Clock and home folder are replaced before the allocator is made, so it never runs
        // against the real ones.
        platform::setClock(&clock_);
        platform::setHomeDirOverride(home_.path());
        allocator_ = std::make_unique<WLogAllocator>(&factory_, &factory_);
        factory_.Serve(IID_IWLogAllocator, allocator_.get());
        logDir_ = home_.path() + "/Documents/log/";
    }
    void TearDown() override {
        // The logger and the allocator go first, while the temporary home and the synthetic clock
        // still stand. The clock must be unset at the end because clock_ dies with the fixture.
        FWReleaseLogger();
        allocator_.reset();
        platform::setHomeDirOverride("");
        platform::setClock(nullptr);
    }
    // Returns null when creation fails, since a helper that returns a value can only use EXPECT;
    // callers check the pointer with ASSERT_NE.
    IWLog* alloc(const wchar_t* name) {
        IWLog* log = nullptr;
        EXPECT_EQ(FWInitExLogger(&factory_, name, 3, 2, &log), S_OK);
        return log;
    }

    // The wall time is built from local date parts, so the expected names and time lines hold in
    // whatever time zone the test runs.
    platform::SyntheticClock clock_{1'000'000, localWallUs(2023, 11, 14, 9, 7, 3)};
    kvtest::TempDir home_;
    logtest::ServiceFactory factory_;
    std::unique_ptr<WLogAllocator> allocator_;
    std::string logDir_;
};

TEST_F(ComponentLog, FileNameTimeLinesPrefixAndLevels) {
    IWLog* log = alloc(L"avnet");
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->RealPrintA("first %d\n", 1), S_OK);
    EXPECT_EQ(log->RealPrintA("no end"), S_OK);  // the next prefix continues this line
    EXPECT_EQ(log->RealPrintW(L" and %ls\n", L"more"), S_OK);
    // The next print falls into a new second and so gets its own time line, but the file keeps the
    // name from 09:07:03.
    clock_.advanceUs(1000000);
    EXPECT_EQ(log->PrintA(2, "level %d prints\n", 2), S_OK);
    EXPECT_EQ(log->PrintA(3, "level %d prints\n", 3), S_OK);
    // A level above the limit fails and leaves nothing in the file: level 4 is missing from the
    // text expected below.
    EXPECT_EQ(log->PrintA(4, "level 4 does not\n"), E_FAIL);
    EXPECT_EQ(log->RealPrintA(nullptr), E_POINTER);

    const std::string path = logDir_ + "2023-11-14/avnet-09-07-03.log";
    // Read before the log is released, so the prints must already have reached the file. Each \n
    // arrives as \r\n, and the three spaces before "and more" are two from the prefix and one from
    // the text.
    EXPECT_EQ(logtest::readFile(path),
              "Tue Nov 14 09:07:03 2023\r\n"
              "avnet  :  first 1\r\n"
              "avnet  :  no endavnet  :   and more\r\n"
              "Tue Nov 14 09:07:04 2023\r\n"
              "avnet  :  level 2 prints\r\n"
              "avnet  :  level 3 prints\r\n");
    EXPECT_EQ(filesBelow(logDir_).size(), 1u);
    FWReleaseExLogger(log);
}

TEST_F(ComponentLog, FilesRollOverAtTenMebibytesAndAtLocalMidnight) {
    const std::string text = std::string(4000, 'c') + "\n";  // one piece of 4001 bytes once printed
    // One more byte than the text, because its \n is written as \r\n: 4002.
    const size_t piece = text.size() + 1;
    const size_t prefix = std::string("AVDevice  :  ").size();
    // 24 characters such as "Tue Nov 14 09:07:03 2023" plus \r\n.
    const size_t timeLine = 26;
    struct Case {
        const char* what;
        int64_t startUs;
        int lines;
        uint64_t stepUs;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // 2612 prints pass 10485760 bytes; the next second's time line opens a new file.
        {"size, next second",
         localWallUs(2023, 11, 14, 9, 7, 3),
         2612,
         1000000,
         {"2023-11-14/AVDevice-09-07-03.log", "2023-11-14/AVDevice-09-07-04.log"}},
        {"size, same second: the same name again",
         localWallUs(2023, 11, 14, 9, 7, 3),
         2612,
         0,
         {"2023-11-14/AVDevice-09-07-03.log"}},
        {"midnight",
         localWallUs(2023, 11, 14, 23, 59, 59),
         1,
         1000000,
         {"2023-11-14/AVDevice-23-59-59.log", "2023-11-15/AVDevice-00-00-00.log"}},
    };
    for (const Case& c : cases) {
        // The first two cases start in the same second and would otherwise write to the same file
        // name, which would spoil the byte totals.
        fs::remove_all(logDir_);
        clock_.setWallUs(c.startUs);
        WLogAllocator allocator(nullptr, nullptr);
        IWLog* log = nullptr;
        ASSERT_EQ(allocator.Alloc(L"AVDevice", 3, 2, &log), S_OK);
        for (int i = 0; i < c.lines; ++i) log->RealPrintA("%s", text.c_str());
        clock_.advanceUs(c.stepUs);
        log->RealPrintA("%s", text.c_str());
        log->Release();

        std::vector<std::string> names;
        size_t total = 0;
        for (const auto& [file, size] : filesBelow(logDir_)) {
            names.push_back(file.substr(logDir_.size()));
            total += size;
        }
        EXPECT_EQ(names, c.names) << c.what;
        const size_t timeLines = c.stepUs ? 2 : 1;
        // With a 13-byte prefix each print takes 4015 bytes. 2611 prints and a time line make
        // 10483191 bytes, still below the limit; the 2612th brings 10487206. In the same-second
        // case the full total in a single file shows that reopening the name appends and does not
        // truncate.
        EXPECT_EQ(total, size_t(c.lines + 1) * (prefix + piece) + timeLines * timeLine) << c.what;
    }
}

TEST_F(ComponentLog, CleanupDeletesDatedFoldersByTheirModificationTime) {
    // Ages from the synthetic wall clock; the name only has to read as a date.
    const int64_t now = clock_.wallUs() / 1000000;
    struct Case {
        const char* name;
        bool folder;
        int64_t ageSeconds;
        bool stays;
    };
    const Case cases[] = {
        {"2023-11-07", true, 7 * 86400, false},
        {"2023-11-08", true, 7 * 86400 - 3600, true},  // 6 days 23 hours
        {"1999-01-01", true, 3600, true},              // an old name, modified lately
        {"2030-1-1x", true, 40 * 86400, false},
        {"notes", true, 40 * 86400, true},
        {"2023-10-01", false, 40 * 86400, true},  // a file, not a folder
    };
    for (const Case& c : cases) {
        const std::string path = logDir_ + c.name;
        if (c.folder) {
            fs::create_directories(path + "/inner");
            logtest::writeFile(path + "/inner/x.log", "x");
        } else {
            fs::create_directories(logDir_);
            logtest::writeFile(path, "x");
        }
        // Set only after the contents are written, because creating "inner" changes the folder's
        // own modification time.
        struct timeval times[2] = {{time_t(now - c.ageSeconds), 0}, {time_t(now - c.ageSeconds), 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    }
    allocator_->InitAllocator(false);  // save days 7; the thread checks once at start
    // Deletion happens on the allocator's thread, so the result is polled. The loop after the wait
    // repeats the check to name the entry that is wrong.
    auto settled = [&] {
        for (const Case& c : cases)
            if (fs::exists(logDir_ + c.name) != c.stays) return false;
        return true;
    };
    EXPECT_TRUE(kvtest::waitFor(settled));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(logDir_ + c.name), c.stays) << c.name;
    allocator_->ReleaseAllocator();
}

TEST_F(ComponentLog, AnUnwritableLogFolderIsReportedOnceAndLinesGoToTheConsole) {
    const std::string blocker = home_.path() + "/blocker";
    logtest::writeFile(blocker, "");
    struct Case {
        const char* what;
        std::wstring logPath;
    };
    const Case cases[] = {
        {"log path is a file", std::wstring(blocker.begin(), blocker.end())},
        {"below a file", std::wstring(blocker.begin(), blocker.end()) + L"/deeper"},
    };
    for (const Case& c : cases) {
        WLogAllocator allocator(nullptr, nullptr);
        allocator.SetLogPath(c.logPath.c_str());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        IWLog* log = nullptr;
        ASSERT_EQ(allocator.Alloc(L"vncmp", 3, 2, &log), S_OK);
        for (int i = 0; i < 3; ++i) {
            log->RealPrintA("line %d\n", i);
            // Each line falls into a new second, so a failure report tied to the time line would
            // show up three times instead of once.
            clock_.advanceUs(1000000);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        log->Release();
        size_t reports = 0;
        for (size_t p = err.find("Failed to fopen "); p != std::string::npos;
             p = err.find("Failed to fopen ", p + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << c.what << "\n" << err;
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(out.find("vncmp  :  line " + std::to_string(i) + "\r\n"), std::string::npos)
                << c.what << out;
    }
}

}  // namespace
