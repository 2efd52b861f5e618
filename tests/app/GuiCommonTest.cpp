// The common helpers as tables of their edge cases: the e-mail pattern, week days, dates and
// times in both languages under a fixed time zone, cutting texts to a byte limit, sizes,
// avatar colours against the hash computed by Python, colour words, font weights and the
// chat font record, the 1023-byte conversion, style sheets and revealing a file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

#include "AppTestSupport.h"
#include "CapturedMessages.h"
#include "UrlCatcher.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "core/config/ConfConfig.h"
#include "platform/CredentialStore.h"
#include "platform/qt/FileManager.h"
#include "support/TestSupport.h"

namespace {

// The process's time zone for one test.
class FixedTimeZone {
public:
    // Whether TZ was set is kept apart from its value, because qgetenv gives an empty array for an
    // unset variable as well as for an empty one. Both members are initialised before the body
    // overwrites the variable.
    explicit FixedTimeZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // The C library caches the zone, so it has to be told to read TZ again after each change;
        // without this, conversions could still use the zone from before.
        tzset();
    }
    // Puts the process back as it was, so the zone does not leak into tests that run later in the
    // same process. A variable that was not set is removed again rather than set to an empty text.
    ~FixedTimeZone() {
        if (had_) {
            qputenv("TZ", old_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    bool had_;
    QByteArray old_;
};

// The configured language the helpers read, in a configuration of its own.
class ConfiguredLanguage {
public:
    // Builds a real configuration in a temporary directory and hands it to the languager
    // singleton. The helpers take no language argument, so this is how a test chooses one; in
    // these tests 1 gives the English forms and 2 the Chinese ones.
    explicit ConfiguredLanguage(uint16_t language) : config_(&store_) {
        const std::wstring path = QString::fromStdString(dir_.path()).toStdWString();
        config_.SetConfigPath(path, path);
        config_.InitConfig();
        // The parameters are read before they are written, so only Language differs from what
        // InitConfig set up.
        SysParam sys;
        config_.ReadSysParam(sys);
        sys.Language = language;
        config_.WriteSysParam(sys);
        KVLanguager::instance()->setConfConfig(&config_);
    }
    // The singleton holds a plain pointer to config_, so it is cleared here, before the members
    // are destroyed. Two of these objects must not overlap, as the one that ends first would clear
    // the pointer of the other.
    ~ConfiguredLanguage() { KVLanguager::instance()->setConfConfig(nullptr); }

private:
    // The order of the members matters: config_ gets the address of store_ and the path of dir_,
    // so both are declared first and are destroyed after it.
    kvtest::TempDir dir_;
    platform::SyntheticCredentialStore store_;
    CConfConfig config_;
};

// The rows bracket the length of the last label: "c" is too short, "co" and "info" pass, and
// "abcde" is too long. A space before or after makes the text fail, so the pattern is matched
// against the whole text and not searched for inside it.
TEST(GuiCommon, TheEMailPatternMatchesWholeAddressesInAnyCase) {
    const struct {
        const char* text;
        bool address;
    } rows[] = {
        {"ann.lee@example.org", true},  {"ANN@EXAMPLE.ORG", true},  {"a_b%c+d-e@mail.example.info", true},
        {"ann@examplecom", false},      {"ann@example.abcde", false}, {" ann@example.org", false},
        {"ann@example.org ", false},    {"ann example.org", false}, {"", false},
        {"ann@example.co", true},       {"ann@example.c", false},
    };
    for (const auto& row : rows) EXPECT_EQ(GuiCommon::checkEmail(QString::fromUtf8(row.text)), row.address) << row.text;
}

// Unlike checkEmail, this searches inside a longer text. With two addresses the first one wins,
// its letter case is kept, and a text without an address gives an empty name.
TEST(GuiCommon, TheUserNameIsTheLocalPartOfTheFirstAddress) {
    const struct {
        const char* text;
        const char* name;
    } rows[] = {
        {"ann.lee@example.org", "ann.lee"},
        {"please invite Bob.Smith@Example.ORG and ann@example.org", "Bob.Smith"},
        {"no address here", ""},
        {"", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(GuiCommon::getUserNameInEmail(row.text).toStdString(), row.name) << row.text;
}

// Days count from Monday as 1 to Sunday as 7. The numbers just outside, 0 and 8, give an empty
// text.
TEST(GuiCommon, WeekDaysOutsideOneToSevenAreEmpty) {
    EXPECT_TRUE(GuiCommon::weekDayNameFunc_EN(0).isEmpty());
    EXPECT_TRUE(GuiCommon::weekDayNameFunc_CN(8).isEmpty());
    EXPECT_EQ(GuiCommon::weekDayNameFunc_EN(1), "Mon.");
    EXPECT_EQ(GuiCommon::weekDayNameFunc_EN(4), "Thur.");
    EXPECT_EQ(GuiCommon::weekDayNameFunc_CN(7), "星期日");
}

TEST(GuiCommon, DatesAndTimesFollowTheLanguageInTheLocalZone) {
    FixedTimeZone zone("Asia/Shanghai");
    // 2016-01-04 04:30 UTC is 12:30 on Monday 4 January 2016 in Shanghai; 16:30 UTC is 00:30
    // of the next day.
    const long noonish = 1451881800;
    // Exactly twelve hours (43200 seconds) after noonish, so the two times share the clock reading
    // 12:30 and differ only in the half of the day.
    const long midnightish = 1451925000;
    // Only the low 32 bits count.
    const long wide = long(0x100000000LL + noonish);
    // English uses the twelve-hour clock, where half past midnight reads 12:30:00 AM; Chinese uses
    // the 24-hour clock without a suffix, so the same moment reads 00:30:00.
    const struct {
        uint16_t language;
        const char* date;
        const char* afternoon;
        const char* night;
    } rows[] = {
        {1, "Mon., Jan. 04, 2016", "12:30:00 PM", "12:30:00 AM"},
        {2, "星期一, 一月 04, 2016", "12:30:00", "00:30:00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        // Made anew for each row and gone at the end of the loop body, so the next row starts with
        // no configuration set.
        ConfiguredLanguage language(row.language);
        EXPECT_EQ(GuiCommon::formatDateFunc(noonish).toStdString(), row.date);
        // The value is 2^32 + 1451881800; dropping the upper half leaves 1451881800 and so the
        // same date. This needs a 64-bit long to differ from the line before.
        EXPECT_EQ(GuiCommon::formatDateFunc(wide).toStdString(), row.date);
        EXPECT_EQ(GuiCommon::GMTToLocal(noonish).toStdString(), row.afternoon);
        EXPECT_EQ(GuiCommon::GMTToLocal(midnightish).toStdString(), row.night);
    }
    // These dates pin the abbreviations that do not follow a three-letter rule: "Tues.", "Thur."
    // and "Sept.", and "May", which takes no full stop. The day keeps two digits, as in "08".
    ConfiguredLanguage english(1);
    EXPECT_EQ(GuiCommon::formatDateFunc(1452659400).toStdString(), "Wed., Jan. 13, 2016");
    EXPECT_EQ(GuiCommon::formatDateFunc(1462883400).toStdString(), "Tues., May 10, 2016");
    EXPECT_EQ(GuiCommon::formatDateFunc(1473323400).toStdString(), "Thur., Sept. 08, 2016");
}

TEST(GuiCommon, TheTimeZoneIsNamedWithGmt) {
    FixedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(GuiCommon::getCurTimeZone(), "GMT+08:00");
    EXPECT_EQ(GuiCommon::emailTimeZoneInfo(), "China(GMT+08:00)");
    // Both start at -1, a value the test does not expect, so a call that left them untouched would
    // fail. Shanghai is eight hours ahead, 8 * 60 = 480 minutes, with no daylight saving.
    int minutes = -1;
    int daylight = -1;
    GuiCommon::getTimeZoneInfo(minutes, daylight);
    EXPECT_EQ(minutes, 480);
    EXPECT_EQ(daylight, 0);
}

TEST(GuiCommon, TextsAreCutToAByteLimit) {
    const QString six = QStringLiteral("会议会议会议");  // six three-byte characters
    // The limit counts UTF-8 bytes, and a text is left alone by both functions only while it is
    // shorter than the limit. The six characters take 18 bytes: at limit 19 they stay as they are,
    // at limit 18 the dotted form already drops one character, 15 + 3 = 18 bytes. For the same
    // reason "a" at limit 1 counts as too long.
    const struct {
        QString text;
        int limit;
        QString cut;
        QString cutWithDots;
    } rows[] = {
        {"abc", 8, "abc", "abc"},
        {"abcdefghij", 8, "abcdefgh", "abcd..."},
        {"abcdefghijkl", 10, "abcdefghij", "abcdefg..."},
        {six, 10, QStringLiteral("会议会议"), QStringLiteral("会议...")},
        {six, 18, six.left(6), QStringLiteral("会议会议会...")},
        {six, 19, six, six},
        {QStringLiteral("会abc"), 3, QString(), QStringLiteral("...")},
        {"a", 1, QString(), QStringLiteral("...")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.toStdString() + " / " + std::to_string(row.limit));
        EXPECT_EQ(GuiCommon::limitString(row.text, row.limit), row.cut);
        EXPECT_EQ(GuiCommon::limitString1(row.text, row.limit), row.cutWithDots);
    }
}

TEST(GuiCommon, SizesGetTheirUnit) {
    // The rows sit on both sides of each step of 1024. The unit is chosen from the byte count
    // before rounding, so 1048575 bytes, one short of a megabyte, read "1024.00 KB" and not "1.00
    // MB". Plain bytes have no decimals. The last row is the largest 32-bit value.
    const struct {
        unsigned int bytes;
        const char* text;
    } rows[] = {{0, "0 BYTES"},          {1023, "1023 BYTES"},   {1024, "1.00 KB"},
                {1536, "1.50 KB"},        {1048575, "1024.00 KB"}, {1048576, "1.00 MB"},
                {1073741824, "1.00 GB"}, {4294967295u, "4.00 GB"}};
    for (const auto& row : rows) EXPECT_EQ(GuiCommon::formatSizeToStr(row.bytes).toStdString(), row.text) << row.bytes;
}

TEST(GuiCommon, AvatarColoursFollowTheStringHashComputedApart) {
    // An empty name leaves the hash at 0, which picks the first colour of the list.
    EXPECT_EQ(GuiCommon::getHeaderIconColor1(""), "#B66FC0");
    // The last name starts with a character outside the basic plane, so it enters the hash as two
    // surrogate units; hashing code points or UTF-8 bytes would give another value.
    const std::vector<std::string> names = {"ann", "Bob Lee", "张伟", "x@y.org", "😀 smile"};
    // Python computes h = 31 * h + u over the UTF-16 units and picks from the same list.
    kvtest::TempDir out;
    // For "ann" the hash goes 97, then 31 * 97 + 110 = 3117, then 31 * 3117 + 110 = 96737; 96737 %
    // 7 is 4, which is #88A5ED. The mask keeps Python's unbounded integers to 32 unsigned bits.
    // The colour list must stay in the same order as the one in GuiCommon.
    std::vector<std::string> argv = {
        "/usr/bin/python3", "-c",
        "import sys\n"
        "c = ['#B66FC0', '#EC6B61', '#699FD3', '#EABE4B', '#88A5ED', '#2B9F68', '#9DA9B3']\n"
        "for n in sys.argv[1:]:\n"
        "    b = n.encode('utf-16-le')\n"
        "    h = 0\n"
        "    for i in range(0, len(b), 2):\n"
        "        h = (31 * h + (b[i] | b[i + 1] << 8)) & 0xFFFFFFFF\n"
        "    print(c[h % 7])\n"};
    // The names follow the script as arguments, which Python sees as sys.argv[1:], and it prints
    // one colour per name in that order.
    argv.insert(argv.end(), names.begin(), names.end());
    kvtest::PeerProcess python(argv, out.file("colours"));
    // The output is read only after Python has ended, because until then the file may be missing
    // lines.
    ASSERT_TRUE(kvtest::waitFor([&] { return !python.running(); }, std::chrono::seconds(10)));
    std::istringstream lines(apptest::readFile(out.file("colours")));
    for (const std::string& name : names) {
        std::string expected;
        // If Python printed too few lines, expected stays empty and the comparison below fails for
        // that name.
        std::getline(lines, expected);
        const QString colour = GuiCommon::getHeaderIconColor1(QString::fromStdString(name));
        EXPECT_EQ(colour.toStdString(), expected) << name;
        EXPECT_EQ(GuiCommon::getHeaderIconColor(QString::fromStdString(name)), "background-color:" + colour + ";");
    }
}

TEST(GuiCommon, ColourWordsAreRedInTheLowByte) {
    // Read from the low end, the word 0xFF336699 holds 0x99, 0x66 and 0x33 for red, green and
    // blue, the reverse of Qt's own QRgb order.
    const QColor colour = GuiCommon::convertDWordColor(0xFF336699u);
    EXPECT_EQ(colour.red(), 0x99);
    EXPECT_EQ(colour.green(), 0x66);
    EXPECT_EQ(colour.blue(), 0x33);
    EXPECT_EQ(colour.alpha(), 255);
}

TEST(GuiCommon, RecordWeightsMapToQtWeights) {
    // Each pair of rows gives the first and last weight of a band, so a boundary that moves by one
    // is noticed. The results are on Qt 5's scale, where 50 is normal and 75 is bold.
    const std::pair<int, int> rows[] = {{0, 25},   {399, 25}, {400, 50}, {599, 50}, {600, 63},
                                        {699, 63}, {700, 75}, {799, 75}, {800, 87}, {1000, 87}};
    for (const auto& [weight, qt] : rows) EXPECT_EQ(GuiCommon::weightFromInteger(weight), qt) << weight;
}

// Reads the face up to its terminator, so the record must hold a zero within the array.
std::string face(const tagLOGFONTW& record) {
    return QString::fromWCharArray(record.lfFaceName).toStdString();
}

TEST(GuiCommon, AChatFontRecordReadsBackWithItsFace) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    font.setItalic(true);
    font.setWeight(QFont::Bold);
    font.setStyleHint(QFont::Helvetica);
    const tagLOGFONTW record = GuiCommon::ConvertQFont2LOGFONT(font);
    EXPECT_EQ(face(record), "DejaVu Sans");
    // The height is the pixel size with its sign turned; in a Windows font record a negative
    // height means the character height and not the cell height.
    EXPECT_EQ(record.lfHeight, -20);
    EXPECT_EQ(record.lfWidth, 0);
    // Qt's weight is scaled from 0..99 to 0..900 in whole numbers: 75 * 900 / 99 = 681. That lies
    // in the band 600 to 699, so the font read back below has weight 63 and not 75.
    EXPECT_EQ(record.lfWeight, 75 * 900 / 99);
    EXPECT_EQ(record.lfItalic, 1);
    EXPECT_EQ(record.lfPitchAndFamily, 0x20);
    const QFont back = GuiCommon::ConvertLOGFONT2QFont(record);
    EXPECT_EQ(back.family(), "DejaVu Sans");
    EXPECT_TRUE(back.italic());
    EXPECT_EQ(back.weight(), GuiCommon::weightFromInteger(75 * 900 / 99));

    // A normal weight is stored as 0, which keeps the default weight on the way back; a
    // font sized in points has pixel size -1.
    QFont plain(QStringLiteral("DejaVu Serif"), 12);
    const tagLOGFONTW normal = GuiCommon::ConvertQFont2LOGFONT(plain);
    EXPECT_EQ(normal.lfWeight, 0);
    // The same sign change applies to the pixel size of -1, which gives 1.
    EXPECT_EQ(normal.lfHeight, 1);
    EXPECT_EQ(GuiCommon::ConvertLOGFONT2QFont(normal).weight(), QFont().weight());

    // Only the face is seen to come from the font passed in: that font is bold and 20 pixels high,
    // yet the record has weight 400 and height 12.
    const tagLOGFONTW chat = GuiCommon::defaultChatFont(font);
    EXPECT_EQ(chat.lfHeight, 12);
    EXPECT_EQ(chat.lfWeight, 400);
    EXPECT_EQ(face(chat), "DejaVu Sans");
}

TEST(GuiCommon, FaceNamesAreReplacedAndCut) {
    // An empty family gets a fixed face. "MS Sans Serif" becomes Arial when italic or at 19
    // pixels, but stays at 24 pixels upright. "Courier" becomes "Courier New" unless the font
    // prefers bitmaps.
    const struct {
        const char* family;
        bool italic;
        int pixels;
        QFont::StyleStrategy strategy;
        const char* face;
    } rows[] = {
        {"", false, 12, QFont::PreferDefault, "MS Sans Serif"},
        {"MS Sans Serif", true, 12, QFont::PreferDefault, "Arial"},
        {"MS Sans Serif", false, 19, QFont::PreferDefault, "Arial"},
        {"MS Sans Serif", false, 24, QFont::PreferDefault, "MS Sans Serif"},
        {"Courier", false, 12, QFont::PreferDefault, "Courier New"},
        {"Courier", false, 12, QFont::PreferBitmap, "Courier"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.family);
        QFont font{QString::fromUtf8(row.family)};
        font.setItalic(row.italic);
        font.setPixelSize(row.pixels);
        font.setStyleStrategy(row.strategy);
        EXPECT_EQ(face(GuiCommon::ConvertQFont2LOGFONT(font)), row.face);
    }

    const QString forty = QString(40, QLatin1Char('f'));
    // Declared outside the block so that the record outlives the message capture, which covers
    // just the one conversion.
    tagLOGFONTW cut;
    {
        apptest::CapturedMessages log;
        cut = GuiCommon::ConvertQFont2LOGFONT(QFont(forty));
        EXPECT_TRUE(log.contains("ConvertQFont2LOGFONT: Family name '" + forty + "' is too long."))
            << log.messages.join("|").toStdString();
    }
    // Forty letters are cut to 31, because the last of the 32 places in lfFaceName is needed for
    // the terminator checked next.
    EXPECT_EQ(face(cut), forty.left(31).toStdString());
    EXPECT_EQ(cut.lfFaceName[31], L'\0');
}

TEST(GuiCommon, WideTextsConvertWithin1023Bytes) {
    EXPECT_EQ(GuiCommon::convert2QString(L"会议 room 7"), QStringLiteral("会议 room 7"));
    EXPECT_EQ(GuiCommon::convert2TString(QStringLiteral("会议 room 7")), L"会议 room 7");
    EXPECT_TRUE(GuiCommon::convert2QString(L"").isEmpty());

    // 400 three-byte characters: cut after the last whole one within 1023 bytes.
    const std::wstring long400(400, L'会');
    // The text would take 1200 bytes; 341 * 3 is exactly 1023, so the limit itself can be used up.
    const QString cut = GuiCommon::convert2QString(long400);
    EXPECT_EQ(cut, QString(341, QChar(0x4F1A)));
    EXPECT_LE(cut.toUtf8().size(), 1023);
    // Mixed widths: whatever the cut, only whole characters remain.
    std::wstring mixed;
    // Each pair takes 1 + 3 bytes. 255 pairs make 1020 bytes, one more "a" makes 1021, and the
    // next three-byte character no longer fits, so the result has to lie between 1020 and 1023
    // bytes.
    for (int i = 0; i < 300; ++i) mixed += L"a会";
    const QString mixedCut = GuiCommon::convert2QString(mixed);
    EXPECT_LE(mixedCut.toUtf8().size(), 1023);
    EXPECT_GE(mixedCut.toUtf8().size(), 1020);
    // The result must be an exact prefix of the input; a character cut in half would show up as a
    // replacement character here.
    EXPECT_EQ(QString::fromStdWString(mixed).left(mixedCut.size()), mixedCut);
    EXPECT_EQ(GuiCommon::convert2TString(QString(1500, QLatin1Char('x'))).size(), 1023u);
}

TEST(GuiCommon, StyleSheetsComeFromTheResources) {
    QWidget widget;
    // A sheet is set beforehand so that the failed load can be seen to leave it in place; "kept"
    // below does the same for the output text.
    widget.setStyleSheet(QStringLiteral("color: red;"));
    // The capture starts before the first load, because the messages of the failed loads are
    // checked only at the end.
    apptest::CapturedMessages log;
    EXPECT_FALSE(GuiCommon::loadQss(&widget, QStringLiteral("missing.qss")));
    EXPECT_EQ(widget.styleSheet(), "color: red;");
    QString out = QStringLiteral("kept");
    EXPECT_FALSE(GuiCommon::loadQssContent(QStringLiteral("missing.qss"), &out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(GuiCommon::loadQss(&widget, QStringLiteral("QTKorvani.qss")));
    EXPECT_TRUE(widget.styleSheet().contains("QDialog#MessageBox")) << widget.styleSheet().toStdString();
    EXPECT_TRUE(log.contains("load qss from :/qss/qss/missing.qss"));
    EXPECT_TRUE(log.contains("open qss fail"));
    // The widget kit's sheet lies where the same loader reads.
    EXPECT_TRUE(GuiCommon::loadQssContent(QStringLiteral("kvmeeting.qss"), &out));
}

TEST(GuiCommon, TheWebPagesAreOnTheConfiguredHost) {
    EXPECT_EQ(GuiCommon::questionFeedbackUrl().toString(), "https://www.korvani.com/about/feedback.html");
    EXPECT_EQ(GuiCommon::appHelpUrl().toString(), "https://www.korvani.com/support/index.html");
}

// A page goes to the desktop's browser; where none takes it (the offscreen platform has no
// desktop services), a box names the address instead of nothing happening.
TEST(GuiCommon, APageNoBrowserOpensIsNamedInABox) {
    const QUrl page(QStringLiteral("https://help.example.org/support/index.html"));
    MessageboxManage* boxes = MessageboxManage::instance();
    // The box manager is shared by the whole process, so the count of one further down means
    // something only if it starts empty.
    ASSERT_TRUE(boxes->entries().isEmpty());

    UrlCatcher browser;
    // Sends https addresses to the catcher's slot named "open" instead of to the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    EXPECT_TRUE(GuiCommon::openWebPage(page));
    // Removed before the second call, which must find no handler, and before the catcher goes out
    // of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(browser.urls, QList<QUrl>{page});
    EXPECT_TRUE(boxes->entries().isEmpty());

    EXPECT_FALSE(GuiCommon::openWebPage(page));
    ASSERT_EQ(boxes->entries().size(), 1);
    EXPECT_EQ(boxes->entries().front().level, 5);
    auto* text = boxes->entries().front().box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel"));
    // The label is looked up by its object name; if that is renamed the test stops here instead of
    // using a null pointer.
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(page.toString())) << text->text().toStdString();
    EXPECT_TRUE(boxes->entries().front().box->isVisible());
    boxes->clearAll();
    // No event loop runs in this test, so deletions put off with deleteLater are carried out by
    // hand; the shared manager is then left empty for later tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(boxes->entries().isEmpty());
}

TEST(GuiCommon, AFileIsRevealedWithItsPathUnchanged) {
    platform::SyntheticFileManager files;
    platform::setFileManager(&files);
    // Quotes, a backslash, a line break and a shell substitution in one name: a path that was
    // quoted, escaped or put through a shell on its way would arrive changed.
    const QString path = QStringLiteral("/tmp/a \"quoted\" 'odd' name\\ \n with a newline; $(rm -rf x).txt");
    GuiCommon::openSelected(path);
    // Reset before the assertions, since a failing ASSERT leaves the function at once and the
    // global pointer would then outlive the local object.
    platform::setFileManager(nullptr);
    ASSERT_EQ(files.paths.size(), 1u);
    EXPECT_EQ(files.paths[0], path);
}

}  // namespace
