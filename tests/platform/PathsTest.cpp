/*
 * Exercises the path helpers against real temporary folders: where home and documents lie, how two
 * parts are joined, how folders are made and how files are measured. The home and executable
 * overrides are process-wide, so the tests that set one also clear it at their end.
 */
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(Paths, DocumentsFollowTheHomeOverride) {
    kvtest::TempDir tmp;
    // Given with a trailing slash on purpose: homeDir drops it, while documentsDir ends in one.
    platform::setHomeDirOverride(tmp.path() + "/");
    EXPECT_EQ(platform::homeDir(), tmp.path());
    EXPECT_EQ(platform::documentsDir(), tmp.path() + "/Documents/");
    platform::setHomeDirOverride("");
    EXPECT_NE(platform::homeDir(), tmp.path());
}

TEST(Paths, JoinUsesExactlyOneSlash) {
    struct Case { const char* a; const char* b; const char* want; };
    const Case cases[] = {
        {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::joinPath(c.a, c.b), c.want) << c.a << " + " << c.b;
}

TEST(Paths, MakeDirsCreatesParentsAndRefusesAFile) {
    kvtest::TempDir tmp;
    EXPECT_TRUE(platform::makeDirs(tmp.path() + "/x/y/z"));
    struct stat st{};
    ASSERT_EQ(stat((tmp.path() + "/x/y/z").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_TRUE(platform::makeDirs(tmp.path() + "/x/y/z"));  // already there
    FILE* f = fopen((tmp.path() + "/file").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // An existing path counts as success only when it is a folder; a regular file fails both as
    // the last level and as a parent.
    EXPECT_FALSE(platform::makeDirs(tmp.path() + "/file"));
    EXPECT_FALSE(platform::makeDirs(tmp.path() + "/file/sub"));
}

TEST(Paths, MakeDirsGivesEveryNewLevelTheMode) {
    kvtest::TempDir tmp;
    ASSERT_TRUE(platform::makeDirs(tmp.path() + "/p/q", 0700));
    // The parent is checked as well as the leaf, since a mode given to the last level alone would
    // leave /p with other rights.
    for (const char* level : {"/p", "/p/q"}) {
        struct stat st{};
        ASSERT_EQ(stat((tmp.path() + level).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
    }
}

TEST(Paths, FileSizeOfRegularFilesOnly) {
    kvtest::TempDir tmp;
    FILE* f = fopen(tmp.file("five").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("12345", f);
    fclose(f);
    // Opening for writing and closing at once leaves a file of zero bytes, which must give 0 and
    // not the -1 of a missing one.
    fclose(fopen(tmp.file("empty").c_str(), "w"));
    EXPECT_EQ(platform::getFileSize(tmp.file("five")), 5);
    EXPECT_EQ(platform::getFileSize(tmp.file("empty")), 0);
    EXPECT_EQ(platform::getFileSize(tmp.file("missing")), -1);
    EXPECT_EQ(platform::getFileSize(tmp.path()), -1);  // a folder
    EXPECT_EQ(platform::getFileSize(""), -1);
}

TEST(Paths, ExecutableDirIsAFolderOfThisProgram) {
    std::string d = platform::executableDir();
    struct stat st{};
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    platform::setExecutableDirOverride("/opt/x/");
    EXPECT_EQ(platform::executableDir(), "/opt/x");
    platform::setExecutableDirOverride("");
}

}  // namespace
