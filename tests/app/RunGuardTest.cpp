// The single-instance guard: its keys against Debian's sha1sum, one holder at a time within a
// process and between processes, the lock of a killed holder taken over, and the "forward" a
// later start sends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "AppTestSupport.h"
#include "app/shell/KorvaniMain.h"
#include "app/shell/RunGuard.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

// sha1sum over the UTF-8 bytes of key and salt, as an outside program computes it.
std::string sha1sumOf(const std::string& bytes) {
    kvtest::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before sha1sum opens it.
    std::ofstream(dir.file("input"), std::ios::binary) << bytes;
    kvtest::PeerProcess run({"/usr/bin/sha1sum", dir.file("input")}, dir.file("output"));
    kvtest::waitFor([&] { return !run.running(); }, std::chrono::seconds(10));
    // sha1sum prints the 40 hex digits first and the file name after them, so the cut leaves the
    // bare digest.
    return apptest::readFile(dir.file("output")).substr(0, 40);
}

class RunGuardTest : public ::testing::Test {
protected:
    // The guards of a test meet in this temporary directory; a child process has to be given its
    // path, because the override holds for this process alone.
    void SetUp() override { platform::setRuntimeDirOverride(runtime.path()); }
    void TearDown() override { platform::setRuntimeDirOverride(""); }
    kvtest::TempDir runtime;
};

TEST_F(RunGuardTest, KeysAreTheSha1OfKeyAndSaltAsSha1sumComputesThem) {
    // The empty key hashes the salt alone, and the Chinese one shows that the key goes into the
    // hash as UTF-8.
    const char* const keys[] = {kKorvaniRunGuardKey, "", "会议客户端"};
    for (const char* key : keys) {
        RunGuard guard(QString::fromUtf8(key));
        EXPECT_EQ(guard.memLockKey().toStdString(), sha1sumOf(std::string(key) + "_memLockKey")) << key;
        EXPECT_EQ(guard.sharedmemKey().toStdString(), sha1sumOf(std::string(key) + "_sharedmemKey")) << key;
    }
    // The fixed key, as a second check written out.
    EXPECT_EQ(RunGuard::hash(QStringLiteral("abc"), QString()).toStdString(),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST_F(RunGuardTest, OneHolderAtATimeWithinAProcess) {
    RunGuard first(QString::fromLatin1(kKorvaniRunGuardKey));
    RunGuard second(QString::fromLatin1(kKorvaniRunGuardKey));
    EXPECT_FALSE(first.isAnotherRunning());
    ASSERT_TRUE(first.tryToRun());
    // A holder does not count itself as another instance; the same question put to `second` gives
    // true.
    EXPECT_FALSE(first.isAnotherRunning());
    EXPECT_TRUE(second.isAnotherRunning());
    EXPECT_FALSE(second.tryToRun());
    RunGuard other(QStringLiteral("another key"));
    EXPECT_TRUE(other.tryToRun());

    first.release();
    EXPECT_FALSE(second.isAnotherRunning());
    EXPECT_TRUE(second.tryToRun());
}

TEST_F(RunGuardTest, TheLockOfAKilledHolderIsTakenOver) {
    // The test binary itself, started to hold the guard.
    char self[4096] = {};
    // readlink writes no terminator, so the buffer is zeroed and one byte of it is kept back.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    kvtest::TempDir out;
    kvtest::PeerProcess holder({self, "--hold-run-guard", runtime.path()}, out.file("holder"));
    // Without this wait the checks below could run before the child has taken the guard.
    ASSERT_TRUE(
        kvtest::waitFor([&] { return apptest::readFile(out.file("holder")) == "held\n"; }, std::chrono::seconds(10)))
        << apptest::readFile(out.file("holder"));

    RunGuard guard(QString::fromLatin1(kKorvaniRunGuardKey));
    EXPECT_TRUE(guard.isAnotherRunning());
    EXPECT_FALSE(guard.tryToRun());

    // SIGKILL cannot be caught, so the child runs no release code and the end of the process alone
    // has to free the lock.
    kill(holder.pid(), SIGKILL);
    kvtest::waitFor([&] { return !holder.running(); }, std::chrono::seconds(10));
    EXPECT_FALSE(guard.isAnotherRunning());
    EXPECT_TRUE(guard.tryToRun());
}

TEST_F(RunGuardTest, ALaterStartForwardsToTheHolder) {
    RunGuard holder(QString::fromLatin1(kKorvaniRunGuardKey));
    EXPECT_FALSE(holder.listen([] {})) << "listens only while it holds the guard";
    ASSERT_TRUE(holder.tryToRun());
    int forwards = 0;
    ASSERT_TRUE(holder.listen([&] { ++forwards; }));

    RunGuard later(QString::fromLatin1(kKorvaniRunGuardKey));
    ASSERT_FALSE(later.tryToRun());
    // The second round shows that the holder still listens after it has served one forward.
    for (int round = 1; round <= 2; ++round) {
        bool sent = false;
        // The forward runs on its own thread so that this one can turn the event loop that
        // delivers the holder's callback. `sent` is read after the join, which makes the plain
        // bool enough.
        std::thread sender([&] { sent = later.forward(); });
        QElapsedTimer clock;
        clock.start();
        while (forwards < round && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
        EXPECT_TRUE(sent);
        EXPECT_EQ(forwards, round);
    }

    holder.release();
    EXPECT_FALSE(later.forward()) << "nobody listens once the holder let go";
}

}  // namespace
