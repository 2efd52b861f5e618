// The client log: its folder and file name, the line form, many threads at once, the levels,
// the dropped libpng warnings, Chinese text whatever the locale, fatal messages and a file
// that cannot be opened.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTextCodec>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <thread>

#include "app/shell/KVLogger.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

// Reads the bytes unchanged, so line ends and UTF-8 can be compared exactly. A file that cannot be
// opened gives an empty string, not an error.
std::string readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The client log of one test, in an application folder of its own.
class ClientLog : public ::testing::Test {
protected:
    // The folder override must come before installLog, which forms the log path from it. The two
    // times enclose the call, since the file name holds the second in which it ran.
    void SetUp() override {
        platform::setExecutableDirOverride(dir.path());
        before = QDateTime::currentDateTime();
        KVLogger::installLog();
        after = QDateTime::currentDateTime();
    }
    // A null handler restores Qt's own output. Otherwise messages of later tests would still go to
    // this test's log.
    void TearDown() override {
        qInstallMessageHandler(nullptr);
        platform::setExecutableDirOverride("");
    }
    std::string text() const { return readAll(KVLogger::logFilePath); }

    kvtest::TempDir dir;
    QDateTime before, after;
};

TEST_F(ClientLog, IsNamedByTheStartTimeInAFolderOfTheStartDate) {
    bool matched = false;
    // The clock may pass a second, or midnight, during the installation. Begun at 10:15:07.999 and
    // finished at 10:15:08.001, the file may be Client-10-15-07.log or Client-10-15-08.log, so
    // either time may match.
    for (const QDateTime& at : {before, after}) {
        const QString expected = QString::fromStdString(dir.path()) + "/log/" + at.toString("yyyy-MM-dd") +
                                 "/Client-" + at.toString("hh-mm-ss") + ".log";
        matched = matched || KVLogger::logFilePath == expected;
    }
    EXPECT_TRUE(matched) << KVLogger::logFilePath.toStdString();
    EXPECT_TRUE(QDir(QFileInfo(KVLogger::logFilePath).path()).exists());
    // The file itself comes with the first message.
    EXPECT_FALSE(QFileInfo::exists(KVLogger::logFilePath));
    qDebug("first");
    EXPECT_TRUE(QFileInfo::exists(KVLogger::logFilePath));
}

TEST_F(ClientLog, EightThreadsWriteWholeLinesEachFollowedByAnEmptyOne) {
    constexpr int kThreads = 8;
    constexpr int kLines = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads already run.
        threads.emplace_back([t] {
            for (int n = 0; n < kLines; ++n) qDebug("thread %d line %d", t, n);
        });
    }
    // All writers are done before the file is read, so all 8000 messages must be in it.
    for (std::thread& thread : threads) thread.join();

    const QRegularExpression form(
        QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3} Debug: thread (\\d) line (\\d+)$"));
    std::istringstream in(text());
    std::string line, empty;
    std::vector<int> next(kThreads, 0);
    int total = 0;
    while (std::getline(in, line)) {
        const QRegularExpressionMatch match = form.match(QString::fromStdString(line));
        ASSERT_TRUE(match.hasMatch()) << "line " << total << ": " << line;
        const int t = match.captured(1).toInt();
        EXPECT_EQ(match.captured(2).toInt(), next[t]) << line;
        // Set from the number read, not counted up, so that one lost line is reported once: after
        // 17 a 19 fails, and 20 is then expected.
        next[t] = match.captured(2).toInt() + 1;
        ASSERT_TRUE(std::getline(in, empty));
        ASSERT_EQ(empty, "") << "after " << line;
        ++total;
    }
    // The order check cannot notice lines missing at a thread's end; the total does.
    EXPECT_EQ(total, kThreads * kLines);
}

TEST_F(ClientLog, WritesEachLevelWordAndDropsLibpngWarnings) {
    qDebug("a debug line");
    qInfo("an info line");
    qWarning("a warning line");
    qCritical("a critical line");
    qWarning("libpng warning: iCCP: known incorrect sRGB profile");
    // The text stands in the middle of a message of another level, so the drop depends neither on
    // its position nor on the warning level.
    qInfo("before libpng warning: anywhere in the text");
    const std::string log = text();
    for (const char* expected : {" Debug: a debug line\n\n", " Info: an info line\n\n",
                                 " Warning: a warning line\n\n", " Critical: a critical line\n\n"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
    EXPECT_EQ(log.find("libpng"), std::string::npos) << log;
}

TEST_F(ClientLog, WritesChineseAsUtf8WhateverTheLocale) {
    QTextCodec* previous = QTextCodec::codecForLocale();
    // Neither the C locale nor the codec set next can express Chinese, so text converted through
    // the locale would reach the file damaged.
    std::setlocale(LC_ALL, "C");
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
    const char* const chinese = "会议室“周会” 已开始：张三、李四";
    // noquote keeps QDebug from adding quotation marks. The message is written at the end of this
    // statement, while the Latin-1 codec is still set.
    qDebug().noquote() << QString::fromUtf8(chinese);
    QTextCodec::setCodecForLocale(previous);
    EXPECT_NE(text().find(std::string(" Debug: ") + chinese + "\n\n"), std::string::npos) << text();
}

TEST_F(ClientLog, TwoStartsInOneSecondAppendToOneFile) {
    qDebug("from the first start");
    const QString first = KVLogger::logFilePath;
    KVLogger::installLog();
    qDebug("from the second start");
    if (KVLogger::logFilePath != first) GTEST_SKIP() << "the second start fell into the next second";
    const std::string log = text();
    // Had the second start truncated the file, the first find would give npos, the largest value,
    // and the comparison would fail.
    EXPECT_LT(log.find("from the first start"), log.find("from the second start"));
}

// The two tests below run their statement in a child process, which runs the test from its
// start again: the parent names the folder through the environment, so that the child
// writes where the parent looks.
class ChildLogFolder {
public:
    // The variable tells the two processes apart: the parent finds it unset, makes the folder and
    // sets it; the child inherits it and uses the same path.
    ChildLogFolder() {
        if (const char* inherited = std::getenv(kVariable)) {
            path_ = inherited;
        } else {
            own_ = std::make_unique<kvtest::TempDir>();
            path_ = own_->path();
            setenv(kVariable, path_.c_str(), 1);
        }
    }
    ~ChildLogFolder() {
        // Only the process that made the folder clears the variable, so that the next test makes a
        // folder of its own.
        if (own_) unsetenv(kVariable);
        qInstallMessageHandler(nullptr);
        platform::setExecutableDirOverride("");
    }
    const std::string& path() const { return path_; }

private:
    static constexpr const char* kVariable = "KV_APP_TEST_LOG_FOLDER";
    // Stays null in the child, which therefore does not own the folder the parent still has to
    // read.
    std::unique_ptr<kvtest::TempDir> own_;
    std::string path_;
};

TEST(ClientLogFatal, AFatalMessageIsWrittenThenAborts) {
    ChildLogFolder folder;
    EXPECT_DEATH(
        {
            platform::setExecutableDirOverride(folder.path());
            KVLogger::installLog();
            qFatal("fatal: the configuration is gone");
        },
        "");
    // The log path was set in the child's memory, so the parent does not know the file name and
    // has to search the folder tree by pattern. The text holds "Fatal:" as the level word,
    // followed by the message with its own "fatal:".
    bool found = false;
    QDirIterator files(QString::fromStdString(folder.path()), {"Client-*.log"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        found = found || readAll(files.next()).find(" Fatal: fatal: the configuration is gone\n\n") !=
                             std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST(ClientLogFatal, ALineThatFindsNoFileGoesToStandardError) {
    ChildLogFolder folder;
    // The pattern wants the notice about the file first and then the message itself, both on
    // standard error. Exit code 0 shows that a log which cannot be opened does not stop the
    // program.
    EXPECT_EXIT(
        {
            // A plain file where the log folder should be: nothing can be made below it.
            const std::string app = folder.path() + "/app";
            platform::makeDirs(app);
            std::ofstream(app + "/log") << "x";
            platform::setExecutableDirOverride(app);
            KVLogger::installLog();
            qDebug("nothing is lost");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "client log: cannot open .*Debug: nothing is lost");
}

}  // namespace
