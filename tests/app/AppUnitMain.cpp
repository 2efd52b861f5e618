// One QApplication for the unit tests of the shell, on the offscreen platform, with the
// main-thread hand-off installed and every folder in a temporary one.
//
// Started as "<binary> --hold-run-guard <runtime folder>" it is instead the other instance of
// the single-instance tests: it takes the guard, says "held" on standard output and waits
// to be killed.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "app/shell/KorvaniMain.h"
#include "app/shell/RunGuard.h"
#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

namespace {

int holdRunGuard(const char* runtimeDir) {
    platform::setRuntimeDirOverride(runtimeDir);
    RunGuard guard(QString::fromLatin1(kKorvaniRunGuardKey));
    if (!guard.tryToRun()) return 2;
    std::printf("held\n");
    std::fflush(stdout);
    // Bounded: the test kills it long before.
    for (int i = 0; i < 600; ++i) sleep(1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-run-guard") == 0) return holdRunGuard(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    kvtest::TempDir home;
    platform::setHomeDirOverride(home.path());
    platform::setRuntimeDirOverride(home.path());
    qputenv("HOME", home.path().c_str());
    qputenv("XDG_RUNTIME_DIR", home.path().c_str());
    qputenv("XDG_CONFIG_HOME", home.file("config").c_str());
    qputenv("XDG_CACHE_HOME", home.file("cache").c_str());
    QApplication app(argc, argv);
    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    const int result = RUN_ALL_TESTS();
    platform::setMainThreadPost(nullptr);
    return result;
}
