#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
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

}  // namespace
