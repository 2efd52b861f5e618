// The English translation file: lupdate over the shell's sources finds no text that the file
// leaves untranslated, and the compiled file beside the program translates in each context
// the shell uses.
#include <gtest/gtest.h>

#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "support/TestSupport.h"

namespace {

// Works on a copy in a temporary directory, because lupdate rewrites the file it is given. A
// source text without an entry is added to the copy as unfinished, and the searches below look for
// that mark.
TEST(Translations, LupdateOverTheShellLeavesNoUnfinishedEntry) {
    const std::string lupdate = "/usr/lib/qt5/bin/lupdate";
    // Without the tool at this fixed path the test is skipped, not failed.
    if (!std::filesystem::exists(lupdate)) GTEST_SKIP() << "lupdate is not installed";
    kvtest::TempDir dir;
    const std::string ts = dir.file("korvani_en.ts");
    std::filesystem::copy_file(kvtest::sourceDir() + "/resources/translations/korvani_en.ts", ts);
    kvtest::PeerProcess run({lupdate, "-locations", "none", "-I", kvtest::sourceDir() + "/src",
                             kvtest::sourceDir() + "/src/app", "-ts", ts},
                            dir.file("lupdate.out"));
    ASSERT_TRUE(run.waitExit(std::chrono::seconds(60)));
    const std::string report = apptest::readFile(dir.file("lupdate.out"));
    EXPECT_NE(report.find("(0 new and"), std::string::npos) << report;
    const std::string updated = apptest::readFile(ts);
    EXPECT_EQ(updated.find("type=\"unfinished\""), std::string::npos) << updated;
    EXPECT_EQ(updated.find("<translation></translation>"), std::string::npos) << updated;
    // The two searches above would also pass on an empty file; finding a known context shows that
    // there was content to search.
    EXPECT_NE(updated.find("<name>KVSystemTray</name>"), std::string::npos);
}

TEST(Translations, TheCompiledFileTranslatesEachContext) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromLatin1(KV_LANGUAGES_DIR) + "/korvani_en.qm"));
    // Source texts must match the code character for character, since they are the lookup key
    // together with the context.
    const struct {
        const char* context;
        const char* source;
        const char* english;
    } rows[] = {
        {"MessageBox", "是", "Yes"},
        {"MessageBox", "否", "No"},
        {"KVSystemTray", "关于Korvani", "About Korvani"},
        {"QObject", "网络异常", "The network is not available"},
        {"QObject", "确定", "OK"},
        {"KorvaniApp", "Korvani", "Korvani"},
        {"KVMessageBox", "Korvani", "Korvani"},
    };
    // QTranslator returns an empty string for an unknown entry, so even the rows whose English
    // equals the source fail when the entry is missing.
    for (const auto& row : rows)
        EXPECT_EQ(english.translate(row.context, row.source).toStdString(), row.english) << row.source;
}

}  // namespace
