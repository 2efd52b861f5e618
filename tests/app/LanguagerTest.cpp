// The interface language: display names, the load at start-up and the switch between English
// and Chinese with the translation files in the languages folder of a temporary program
// folder, the choice stored in config.xml (read back by Python's XML reader), the signal, and
// what a missing file does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AppTestSupport.h"
#include "CapturedMessages.h"
#include "app/shell/KVLanguager.h"
#include "core/config/ConfConfig.h"
#include "platform/CredentialStore.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// QCoreApplication::translate gives back the source text when no installed translator knows it.
// The result is therefore true only while a translator turns 开始会议 in the KVSystemTray context into
// the English words.
bool englishShown() {
    return QCoreApplication::translate("KVSystemTray", "开始会议") == QLatin1String("Start Meeting");
}
// The same probe for the toolkit's own texts: without a Chinese translator "OK" comes back as "OK"
// and the result is false. The two probes are independent, so a test can tell which of the two
// translations is in effect.
bool chineseToolkitShown() {
    return QCoreApplication::translate("QPlatformTheme", "OK") == QStringLiteral("确定");
}

// A program folder with config.xml (the given language, or none) and the chosen files of the
// built languages folder; the languager reads and writes that configuration.
class Language : public ::testing::Test {
protected:
    // The languages folder starts empty, and each test copies in the files it wants. The capture
    // begins before the first load, so that logged() can find the lines of that load too.
    void SetUp() override {
        platform::setExecutableDirOverride(dir.path());
        fs::create_directories(dir.file("languages"));
        log = std::make_unique<apptest::CapturedMessages>();
    }
    void TearDown() override {
        // Back to no translator: loading a language whose file is gone removes both.
        fs::remove_all(dir.file("languages"));
        useConfig(1);
        KVLanguager::instance()->initLanuage();
        // The languager is one object for the whole process and was given a raw pointer in
        // useConfig. It is detached before the configuration is destroyed, or it would keep a
        // dangling pointer into the next test.
        KVLanguager::instance()->setConfConfig(nullptr);
        config.reset();
        log.reset();
        platform::setExecutableDirOverride("");
    }

    // Copies one built translation file into this test's program folder. A test may remove the
    // copy to play a missing file without touching the built one, and providing a file twice just
    // overwrites it.
    void provide(const char* file) {
        fs::copy_file(std::string(KV_LANGUAGES_DIR) + "/" + file, dir.file(std::string("languages/") + file),
                      fs::copy_options::overwrite_existing);
    }
    void provideBoth() {
        provide("korvani_en.qm");
        for (const char* qm : {"qt_zh_CN.qm", "qtbase_zh_CN.qm", "qtscript_zh_CN.qm", "qtmultimedia_zh_CN.qm",
                               "qtxmlpatterns_zh_CN.qm"})
            provide(qm);
    }

    // A fresh configuration over config.xml; language 0 writes none.
    void useConfig(int language) {
        // The assignment to config further down destroys the previous configuration, so the
        // languager must let go of it first.
        KVLanguager::instance()->setConfConfig(nullptr);
        // Opening the stream truncates the file, so nothing stored by an earlier switch remains.
        // The stream is a temporary and closes at the end of this statement, before the
        // configuration is loaded. For language 2 the file ends with a second top-level element,
        // <Root><System><Language>2</Language></System></Root>.
        std::ofstream(dir.file("config.xml"), std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<root>\n    <ProductName>KorvaniTest</ProductName>\n"
               "</root>\n"
            << (language ? "<Root><System><Language>" + std::to_string(language) + "</Language></System></Root>\n"
                         : std::string());
        config = std::make_unique<CConfConfig>(&store);
        const std::wstring path = QString::fromStdString(dir.path()).toStdWString();
        config->SetConfigPath(path, path);
        config->InitConfig();
        config->LoadConfig(nullptr);
        // Handed over only after it is loaded, so the languager reads the values just written.
        KVLanguager::instance()->setConfConfig(config.get());
    }

    // "System/Language" of config.xml as an independent XML reader finds it.
    std::string storedLanguage() {
        // The file has two top-level elements, which an XML parser refuses. The script therefore
        // cuts everything up to "?>" and wraps the rest in <d>. With language 2 the path
        // Root/System/Language then finds "2"; the lower-case <root> does not match, since XML
        // names are case-sensitive. Without the element the script prints "none".
        kvtest::TempDir out;
        kvtest::PeerProcess reader({"/usr/bin/python3", "-c",
                                    "import sys, xml.etree.ElementTree as E\n"
                                    "t = open(sys.argv[1], encoding='utf-8').read()\n"
                                    "t = t[t.index('?>') + 2:]\n"
                                    "d = E.fromstring('<d>' + t + '</d>')\n"
                                    "e = d.find('Root/System/Language')\n"
                                    "print('none' if e is None else e.text)\n",
                                    dir.file("config.xml")},
                                   out.file("reader"));
        kvtest::waitFor([&] { return !reader.running(); }, std::chrono::seconds(10));
        std::string text = apptest::readFile(out.file("reader"));
        // Python's print ends with a newline, which is dropped so that the result compares equal
        // to "1" or "2". The check for empty text comes first because back() on an empty string is
        // undefined.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    bool logged(const std::string& line) const { return log->contains(QString::fromStdString(line)); }

    kvtest::TempDir dir;
    // The configuration is given this object's address. Members are destroyed in reverse order, so
    // the store has to stay declared before config.
    platform::SyntheticCredentialStore store;
    std::unique_ptr<CConfConfig> config;
    std::unique_ptr<apptest::CapturedMessages> log;
};

TEST_F(Language, NamesAndKeysAreExact) {
    KVLanguager* languager = KVLanguager::instance();
    // The lower-case "english" has no key, so the lookup is case-sensitive, and an unknown or
    // empty name gives NoLanguage instead of a default.
    const struct {
        const char* name;
        KVLanguager::Language key;
    } rows[] = {{"English", KVLanguager::English},
                {"简体中文", KVLanguager::SimplifiedChinese},
                {"english", KVLanguager::NoLanguage},
                {"", KVLanguager::NoLanguage}};
    for (const auto& row : rows) EXPECT_EQ(languager->languageKey(QString::fromUtf8(row.name)), row.key) << row.name;
    EXPECT_EQ(languager->languageNames(), (QStringList{"English", "简体中文"}));
    EXPECT_EQ(languager->languageName(KVLanguager::SimplifiedChinese), "简体中文");
    EXPECT_TRUE(languager->languageName(KVLanguager::NoLanguage).isEmpty());
}

TEST_F(Language, TheLocaleIsChineseOnlyForLanguageTwo) {
    const struct {
        int stored;
        QLocale::Language locale;
    } rows[] = {{0, QLocale::English}, {1, QLocale::English}, {2, QLocale::Chinese}, {3, QLocale::English},
                {9, QLocale::English}};
    // No translation file is provided and initLanuage is not called, so both answers come from the
    // configuration and not from an installed translator.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        useConfig(row.stored);
        // A missing entry (0) reads as 1, but an unknown number is passed on as it stands: 9 gives
        // 9, while the locale for it falls back to English.
        EXPECT_EQ(KVLanguager::instance()->curLanguage(), row.stored ? row.stored : 1);
        EXPECT_EQ(KVLanguager::instance()->curLocale().language(), row.locale);
    }
}

TEST_F(Language, TheStartUpLoadsTheConfiguredLanguageAndSignalsOnce) {
    provideBoth();
    // The order matters: the pass for 2 follows the one for 1, so englishShown() being false there
    // also shows that the English translator was taken out again.
    for (const int stored : {1, 2}) {
        SCOPED_TRACE(stored);
        useConfig(stored);
        QSignalSpy changed(KVLanguager::instance(), &KVLanguager::languageChanged);
        KVLanguager::instance()->initLanuage();
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(englishShown(), stored == 1);
        EXPECT_EQ(chineseToolkitShown(), stored == 2);
        EXPECT_TRUE(logged("ready load language " + std::to_string(stored)));
    }
    // Without the English file the source texts stay; the signal still comes.
    fs::remove(dir.file("languages/korvani_en.qm"));
    // Language 0 writes no entry, so English is the default here. The Chinese translators of the
    // previous pass must go even though the English file cannot be loaded.
    useConfig(0);
    QSignalSpy changed(KVLanguager::instance(), &KVLanguager::languageChanged);
    KVLanguager::instance()->initLanuage();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(englishShown());
    EXPECT_FALSE(chineseToolkitShown());
    EXPECT_TRUE(logged("load language fail, " + dir.path() + "/languages/korvani_en.qm"));
}

TEST_F(Language, ChineseToEnglishInstallsStoresRemembersAndSignalsOnce) {
    provideBoth();
    useConfig(2);
    KVLanguager::instance()->initLanuage();
    ASSERT_TRUE(chineseToolkitShown());
    QSignalSpy changed(KVLanguager::instance(), &KVLanguager::languageChanged);
    KVLanguager::instance()->setCurLanguage(KVLanguager::English);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(englishShown());
    EXPECT_FALSE(chineseToolkitShown());
    EXPECT_EQ(KVLanguager::instance()->curLanguage(), KVLanguager::English);
    EXPECT_EQ(KVLanguager::instance()->lastLanguage(), KVLanguager::SimplifiedChinese);
    EXPECT_EQ(storedLanguage(), "1");
    EXPECT_TRUE(logged("load language success 1"));

    // And back.
    changed.clear();
    // The spy was cleared just before, so the count of 1 below belongs to this switch alone.
    KVLanguager::instance()->setCurLanguage(KVLanguager::SimplifiedChinese);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(englishShown());
    EXPECT_TRUE(chineseToolkitShown());
    EXPECT_EQ(KVLanguager::instance()->lastLanguage(), KVLanguager::English);
    EXPECT_EQ(storedLanguage(), "2");
}

TEST_F(Language, TheSameLanguageNoLanguageOrAMissingFileChangeNothing) {
    provideBoth();
    useConfig(2);
    KVLanguager::instance()->initLanuage();
    // With the file gone, a store would have to create it again. Its absence at the end shows that
    // none of the three calls wrote the configuration.
    fs::remove(dir.file("config.xml"));
    // Read here and not assumed, because the languager is shared by the whole process and may
    // carry a value from an earlier test.
    const KVLanguager::Language last = KVLanguager::instance()->lastLanguage();
    QSignalSpy changed(KVLanguager::instance(), &KVLanguager::languageChanged);

    KVLanguager::instance()->setCurLanguage(KVLanguager::SimplifiedChinese);
    KVLanguager::instance()->setCurLanguage(KVLanguager::NoLanguage);
    fs::remove(dir.file("languages/korvani_en.qm"));
    // Cleared so that the two log checks at the end speak only of the switch to English below.
    log->messages.clear();
    KVLanguager::instance()->setCurLanguage(KVLanguager::English);

    EXPECT_TRUE(changed.isEmpty());
    EXPECT_FALSE(fs::exists(dir.file("config.xml"))) << "nothing was stored";
    EXPECT_EQ(KVLanguager::instance()->curLanguage(), KVLanguager::SimplifiedChinese);
    EXPECT_EQ(KVLanguager::instance()->lastLanguage(), last);
    EXPECT_FALSE(englishShown());
    EXPECT_TRUE(logged("load language fail, " + dir.path() + "/languages/korvani_en.qm"));
    EXPECT_FALSE(logged("load language success 1"));
}

TEST_F(Language, ASwitchThatInstalledItsFileIsStoredEvenWhenTheOtherFileNeverLoaded) {
    // Configured Chinese, but the toolkit's Chinese file is missing at start-up.
    provide("korvani_en.qm");
    // The entry 2 is kept although its file cannot be loaded, so the current language still counts
    // as Chinese and English below is a real change.
    useConfig(2);
    KVLanguager::instance()->initLanuage();
    QSignalSpy changed(KVLanguager::instance(), &KVLanguager::languageChanged);
    KVLanguager::instance()->setCurLanguage(KVLanguager::English);
    EXPECT_TRUE(englishShown());
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(storedLanguage(), "1");
}

}  // namespace
