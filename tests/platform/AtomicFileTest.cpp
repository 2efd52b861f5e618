#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

TEST(AtomicFile, ReplacesWholeAndKeepsPermissions) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("a.xml");
    ASSERT_TRUE(platform::writeFileAtomically(path, "first"));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(platform::writeFileAtomically(path, std::string("se\0cond", 7)));
    EXPECT_EQ(readFile(path), std::string("se\0cond", 7));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(exists(path + ".tmp"));
}

struct HookSeen {
    std::string temp;
    std::string tempBytes;
    std::string targetBytes;
};

void recordHook(const std::string& temp, void* user) {
    auto* seen = static_cast<HookSeen*>(user);
    seen->temp = temp;
    seen->tempBytes = readFile(temp);
    seen->targetBytes = readFile(temp.substr(0, temp.size() - 4));
}

TEST(AtomicFile, TheOldFileStaysUntilTheNewOneIsComplete) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("b.xml");
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    HookSeen seen;
    platform::setAtomicWriteHook(recordHook, &seen);
    bool ok = platform::writeFileAtomically(path, "new bytes");
    platform::setAtomicWriteHook(nullptr, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(seen.temp, path + ".tmp");
    EXPECT_EQ(seen.tempBytes, "new bytes");
    EXPECT_EQ(seen.targetBytes, "old");
    EXPECT_EQ(readFile(path), "new bytes");
}

// Each step can fail without root privileges mattering: a folder in the way of the temporary
// file stops the open, a non-empty folder in the way of the target stops the rename.
TEST(AtomicFile, FailureLeavesTheOldFileAndSaysWhy) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("c.xml");
    ASSERT_TRUE(platform::writeFileAtomically(path, "kept"));
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
    std::string error;
    EXPECT_FALSE(platform::writeFileAtomically(path, "lost", &error));
    EXPECT_EQ(error.rfind("open", 0), 0u) << error;
    EXPECT_EQ(readFile(path), "kept");
    ASSERT_EQ(rmdir((path + ".tmp").c_str()), 0);

    const std::string blocked = tmp.file("dir.xml");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    ASSERT_TRUE(platform::writeFileAtomically(blocked + "/inside", "x"));
    EXPECT_FALSE(platform::writeFileAtomically(blocked, "y", &error));
    EXPECT_EQ(error.rfind("rename", 0), 0u) << error;
    EXPECT_FALSE(exists(blocked + ".tmp"));
}

TEST(AtomicFile, RefusesALinkPlantedAtTheTemporaryName) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("d.xml");
    const std::string victim = tmp.file("victim");
    ASSERT_TRUE(platform::writeFileAtomically(victim, "untouched"));
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    EXPECT_FALSE(platform::writeFileAtomically(path, "x"));
    EXPECT_EQ(readFile(victim), "untouched");
}

namespace saver {

// A write hook that holds the saver at the rename until the test lets it go, and counts the
// files it replaced.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int waiting = 0;
    int writes = 0;
    static void hook(const std::string&, void* user) {
        auto* g = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> lock(g->m);
        ++g->waiting;
        g->cv.notify_all();
        g->cv.wait(lock, [g] { return g->open; });
        --g->waiting;
        ++g->writes;
    }
    bool waitForWriter() {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(10), [this] { return waiting > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

}  // namespace saver

// The caller never waits for the disk: Save returns while the saver is held at the rename,
// the versions handed over meanwhile collapse into the newest, and Flush waits for it.
TEST(AtomicFileSaver, SaveReturnsAtOnceAndTheNewestVersionWins) {
    kvtest::TempDir tmp;
    const std::string path = tmp.file("s.xml");
    ASSERT_TRUE(platform::writeFileAtomically(path, "v0"));
    saver::Gate gate;
    platform::setAtomicWriteHook(&saver::Gate::hook, &gate);
    {
        platform::AtomicFileSaver saver;
        saver.Save(path, "v1");
        ASSERT_TRUE(gate.waitForWriter());  // v1 is complete in the temporary file, not renamed
        saver.Save(path, "v2");
        saver.Save(path, "v3");
        EXPECT_EQ(readFile(path), "v0");
        gate.release();
        EXPECT_TRUE(saver.Flush());
        EXPECT_EQ(readFile(path), "v3");
        EXPECT_EQ(gate.writes, 2);  // v1, then v3; v2 was never written
    }
    platform::setAtomicWriteHook(nullptr, nullptr);
    EXPECT_FALSE(exists(path + ".tmp"));
}

TEST(AtomicFileSaver, AFailedWriteIsReportedAndTheDestructorWritesWhatIsPending) {
    kvtest::TempDir tmp;
    std::vector<std::string> failures;
    {
        platform::AtomicFileSaver saver(
            [&](const std::string& p, const std::string& why) { failures.push_back(p + ": " + why); });
        saver.Save(tmp.file("missing/s.xml"), "x");
        EXPECT_FALSE(saver.Flush());
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("open"), std::string::npos) << failures[0];
        saver.Save(tmp.file("kept.xml"), "kept");  // no Flush: the destructor writes it
    }
    EXPECT_EQ(readFile(tmp.file("kept.xml")), "kept");
}

}  // namespace
