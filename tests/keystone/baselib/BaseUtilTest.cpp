/*
 * Checks Windows-style helpers for GUIDs, tick counts, sleeping, folders and dynamic libraries on
 * a POSIX system, largely by comparing them with what the system itself reports through getpid,
 * time, lstat and access. The tests don't depend on each other, and those that touch files work
 * below a temporary folder. Two of them replace process-wide state, the clock and the home folder,
 * and have to undo that at their end because later tests run in the same process.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "keystone/baselib/WCPUUsage.h"
#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WDynamicLibrary.h"
#include "keystone/baselib/WGuid.h"
#include "keystone/baselib/WTime.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

using namespace WBASELIB;

// The GUID's raw memory as a string, so that it can be compared and used as a set key. The length
// is given explicitly because zero bytes may occur inside.
std::string bytesOf(const _GUID& g) {
    return std::string(reinterpret_cast<const char*>(&g), sizeof g);
}

TEST(CoCreateGuid, FillsEveryByteAndDiffersPerCall) {
    // 0x80004003 is the Windows code E_POINTER; as a signed 32-bit result it is negative.
    EXPECT_EQ(CoCreateGuid(nullptr), int32_t(0x80004003u));
    std::vector<_GUID> made(4);
    for (_GUID& g : made) {
        // A known pattern goes in first so that bytes the call leaves alone can be recognised
        // afterwards.
        std::memset(&g, 0xAA, sizeof g);
        const time_t before = time(nullptr);
        ASSERT_EQ(CoCreateGuid(&g), 0);
        // Data1 holds the creation time in seconds. The clock may tick during the call, so it is
        // checked against a reading from before and one from after.
        EXPECT_GE(time_t(g.Data1), before);
        EXPECT_LE(time_t(g.Data1), time(nullptr));
        // Just the low 16 bits of the process id fit: id 70000 would appear as 4464.
        EXPECT_EQ(g.Data2, uint16_t(getpid()));
    }
    // Data4[0..3] counts calls; the last four bytes are no longer what the caller left there.
    bool tailFilled = false;
    for (size_t i = 0; i < made.size(); ++i) {
        uint32_t counter;
        std::memcpy(&counter, made[i].Data4, 4);
        if (i > 0) {
            uint32_t previous;
            std::memcpy(&previous, made[i - 1].Data4, 4);
            // Holds as long as no other thread makes a GUID meanwhile. The unsigned sum wraps as
            // the counter would, from 0xFFFFFFFF to 0.
            EXPECT_EQ(counter, previous + 1);
            EXPECT_NE(bytesOf(made[i]), bytesOf(made[i - 1]));
        }
        static const unsigned char stale[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        // One changed tail among the four is enough, since a single one might happen to equal the
        // pattern.
        if (std::memcmp(made[i].Data4 + 4, stale, 4) != 0) tailFilled = true;
    }
    EXPECT_TRUE(tailFilled);
}

TEST(CoCreateGuid, UniqueAcrossThreads) {
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<_GUID>> made(kThreads, std::vector<_GUID>(kEach));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            // Each thread fills its own inner vector, sized beforehand, so the test needs no lock
            // and the GUID generator is the one thing the threads share.
            for (_GUID& g : made[t]) CoCreateGuid(&g);
        });
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (auto& v : made)
        for (auto& g : v) all.insert(bytesOf(g));
    // The set drops duplicates, so one repeated GUID would leave fewer than 4 * 2000 = 8000
    // entries.
    EXPECT_EQ(all.size(), size_t(kThreads * kEach));
}

TEST(GetTickCount, FollowsTheMonotonicClockNotTheWallClock) {
    platform::SyntheticClock fake;
    platform::setClock(&fake);
    const uint32_t t0 = GetTickCount();
    // 86,400,000,000 microseconds are one day. A tick count taken from the wall clock would jump
    // here, while the monotonic one stays at t0.
    fake.setWallUs(fake.wallUs() - 86'400'000'000LL);  // wall clock a day back
    EXPECT_EQ(GetTickCount() - t0, 0u);
    fake.advanceUs(250'000);
    // 250,000 microseconds are 250 ticks of a millisecond. Unsigned subtraction keeps the
    // difference right even if the count wraps between the readings.
    EXPECT_EQ(GetTickCount() - t0, 250u);
    EXPECT_EQ(timeGetTime() - t0, 250u);
    fake.setWallUs(fake.wallUs() + 86'400'000'000LL);
    EXPECT_EQ(GetTickCount() - t0, 250u);
    // The fake lives on this stack frame, so it must be unhooked before the test returns. The
    // checks above are EXPECTs, which don't return early and skip this.
    platform::setClock(nullptr);
}

TEST(Sleep, SuspendsForTheGivenTime) {
    auto start = std::chrono::steady_clock::now();
    WBASELIB::Sleep(30);
    // Just a lower bound, because a busy system may wake the thread later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// lstat doesn't follow links, so a symbolic link to a folder doesn't count as a folder here.
bool isDir(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void touch(const std::string& p) {
    std::ofstream(p) << "x";
}

// One path to create and what must exist afterwards. The name becomes part of the test's name, so
// it must be unique and made of letters, digits or underscores.
struct CreateCase {
    const char* name;
    const char* relative;  // below the temporary folder; "\" counts as "/"
    bool fileInTheWay;     // a plain file named like the first component exists
    bool expected;
    std::vector<const char*> folders;  // exist afterwards
};

class CreateDirectory : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CreateDirectory, CreatesMissingParents) {
    const CreateCase& c = GetParam();
    kvtest::TempDir tmp;
    if (c.fileInTheWay) touch(tmp.file("a"));
    // The joining backslash puts a mixed path through the function in each case. For
    // "AlreadyThere" the path is the existing temporary folder with a trailing backslash, which
    // counts as success.
    std::string path = tmp.path() + "\\" + c.relative;
    EXPECT_EQ(WCreateDirectoryEx(path.c_str()), c.expected);
    for (const char* f : c.folders) EXPECT_TRUE(isDir(tmp.file(f))) << f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDirectory,
    ::testing::Values(CreateCase{"Backslashes", "a\\b\\c", false, true, {"a", "a/b", "a/b/c"}},
                      CreateCase{"TrailingSlash", "a/b/", false, true, {"a", "a/b"}},
                      CreateCase{"AlreadyThere", "", false, true, {""}},
                      CreateCase{"FileInTheWay", "a", true, false, {}},
                      CreateCase{"FileInTheWayOfParent", "a/b", true, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateDirectory, NullPathFails) {
    EXPECT_FALSE(WCreateDirectoryEx(nullptr));
}

TEST(RemoveDirectory, RemovesTheTreeButNotWhatLinksPointTo) {
    kvtest::TempDir tmp;
    ASSERT_TRUE(WCreateDirectoryEx(tmp.file("tree/sub/deeper").c_str()));
    ASSERT_TRUE(WCreateDirectoryEx(tmp.file("outside").c_str()));
    touch(tmp.file("tree/top.txt"));
    touch(tmp.file("tree/sub/deeper/leaf.txt"));
    touch(tmp.file("outside/keep.txt"));
    // A removal that followed this link would delete keep.txt outside the tree; the link itself
    // has to go, its target has to stay.
    ASSERT_EQ(symlink(tmp.file("outside").c_str(), tmp.file("tree/sub/link").c_str()), 0);

    EXPECT_TRUE(WRemoveDirectoryEx(tmp.file("tree").c_str()));
    EXPECT_FALSE(isDir(tmp.file("tree")));
    EXPECT_TRUE(isDir(tmp.file("outside")));
    EXPECT_EQ(access(tmp.file("outside/keep.txt").c_str(), F_OK), 0);

    // A missing folder is a failure, whereas a null or empty path counts as success with nothing
    // to do.
    EXPECT_FALSE(WRemoveDirectoryEx(tmp.file("tree").c_str()));  // nothing left to remove
    EXPECT_TRUE(WRemoveDirectoryEx(nullptr));
    EXPECT_TRUE(WRemoveDirectoryEx(""));
}

TEST(GetModulePath, IsTheDataFolderOfTheHome) {
    kvtest::TempDir tmp;
    platform::setHomeDirOverride(tmp.path());
    EXPECT_EQ(std::string(GetModulePath(nullptr)), tmp.path() + "/Documents/");
    // The override is process-wide and names a folder that belongs to this test, so it must not
    // stay in place.
    platform::setHomeDirOverride("");
}

TEST(CCPUUsage, ReportsZero) {
    CCPUUsage probe;
    EXPECT_EQ(probe.GetCPUUsage(), 0);
}

TEST(WDynamicLibrary, LoadsResolvesAndFrees) {
    WDynamicLibrary lib;
    EXPECT_EQ(lib.GetFunction("cos"), nullptr);  // nothing open
    EXPECT_FALSE(lib.LoadLibrary(nullptr));
    EXPECT_FALSE(lib.LoadLibrary("/nonexistent/libnothing.so"));
    // The two failed loads above must leave the object able to load a real library. libm.so.6 is
    // the math library's name on glibc systems.
    ASSERT_TRUE(lib.LoadLibrary("libm.so.6"));
    auto cosine = reinterpret_cast<double (*)(double)>(lib.GetFunction("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib.GetFunction("no_such_symbol_here"), nullptr);
    lib.FreeLibrary();
    // Lookups fail again after the library is freed. `cosine` must not be called from here on,
    // since its code may be unmapped.
    EXPECT_EQ(lib.GetFunction("cos"), nullptr);
}

}  // namespace
