/*
 * Gathers stateless helpers for the user interface: text conversion and shortening, mail names,
 * dates and time zones, font records, colours, style sheets and web links. Settings are reached
 * through the running application object, and a missing application or configuration gives an
 * empty text or the caller's fallback. The date helpers follow the current interface language.
 * Style sheets pass through loadQssContent(), which registers the resources before reading, and
 * the link builders take their host from the configuration.
 */
#include "app/shell/GuiCommon.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QMap>
#include <QRegExp>
#include <QTimeZone>
#include <QWidget>
#include <algorithm>
#include <cwchar>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/AppResources.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/AppServices.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/Paths.h"
#include "platform/qt/FileManager.h"
#include "uikit/CommonResources.h"

// The classes list capitals only, so a matcher has to be case-insensitive. Group 1 is the part
// before the @, and the address must end in a label of two to four letters.
const QString GuiCommon::emailRegExp = QStringLiteral("\\b([A-Z0-9._%+-]+)@[A-Z0-9.-]+(\\.[A-Z]{2,4})+\\b");

namespace {

// Both conversions go through a buffer of this many units, the last one kept for the
// terminator.
constexpr int kConvertUnits = 1024;

// The setting that names the host of the service's web site, and its default.
const char kWebSiteHostParam[] = "WebSiteHost";
const char kDefaultWebSiteHost[] = "www.korvani.com";

const char* const kMonthsCN[12] = {"一月", "二月", "三月", "四月", "五月",   "六月",
                                   "七月", "八月", "九月", "十月", "十一月", "十二月"};
const char* const kMonthsEN[12] = {"Jan.", "Feb.", "Mar.",  "Apr.", "May",  "Jun.",
                                   "Jul.", "Aug.", "Sept.", "Oct.", "Nov.", "Dec."};

// The index is a hash of the name modulo 7, so a change of the order or length of this table gives
// existing names other colours.
const char* const kAvatarColours[7] = {"#B66FC0", "#EC6B61", "#699FD3", "#EABE4B",
                                       "#88A5ED", "#2B9F68", "#9DA9B3"};

// Record values of the chat font (the layout of the Windows font record).
constexpr uint8_t kOutRasterPrecision = 6;
constexpr uint8_t kOutDevicePrecision = 5;
constexpr uint8_t kOutOutlinePrecision = 8;
constexpr uint8_t kOutTrueTypeOnlyPrecision = 7;
constexpr uint8_t kDraftQuality = 1;
constexpr uint8_t kProofQuality = 2;
constexpr uint8_t kNonAntialiasedQuality = 3;
constexpr uint8_t kAntialiasedQuality = 4;
constexpr uint8_t kFamilySwiss = 0x20;
constexpr uint8_t kFamilyRoman = 0x10;
constexpr uint8_t kFamilyModern = 0x30;
constexpr uint8_t kFamilyDecorative = 0x50;

// A value of -1 becomes 4294967295 and falls in the year 2106, not just before 1970.
QDateTime localMoment(const long& seconds) {
    // Only the low 32 bits count, as an unsigned number.
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(seconds)), Qt::UTC).toLocalTime();
}

int utf8Bytes(const QString& text, int characters) {
    return text.left(characters).toUtf8().size();
}

// The common search of limitString and limitString1: the prefix whose byte count plus `room`
// first reaches `limit`, found by halving and then growing at most to twice the halved length.
int prefixWithin(const QString& text, int limit, int room) {
    // With ten ASCII letters, limit 8 and room 0, n goes from 10 to 5 and i grows to 8. With room
    // 3, n goes 10, 5, 2 and i stops at 4, the doubled length, although a fifth letter would still
    // meet the loop's byte condition. If halving reaches 0, the result is 0.
    int n = text.size();
    while (n > 0 && room + utf8Bytes(text, n) >= limit) n /= 2;
    int i = n;
    while (i < 2 * n && room + utf8Bytes(text, i) < limit) ++i;
    return i;
}

QString webSiteHost() {
    return GuiCommon::appCustomParam(kWebSiteHostParam, QLatin1String(kDefaultWebSiteHost));
}

}  // namespace

// The text is passed without its length, so anything after an embedded null character is dropped.
QString GuiCommon::convert2QString(const std::wstring& text) {
    char buffer[kConvertUnits] = {};
    WBASELIB::ConvertUnicodeToUtf8(text.c_str(), buffer, kConvertUnits - 1);
    return QString::fromUtf8(buffer);
}

std::wstring GuiCommon::convert2TString(const QString& text) {
    wchar_t buffer[kConvertUnits] = {};
    const QByteArray utf8 = text.toUtf8();
    WBASELIB::ConvertUtf8ToUnicode(utf8.constData(), buffer, kConvertUnits - 1);
    return std::wstring(buffer);
}

// The whole text has to be an address, whereas getUserNameInEmail() accepts one anywhere in the
// text.
bool GuiCommon::checkEmail(const QString& text) {
    QRegExp pattern(emailRegExp, Qt::CaseInsensitive);
    return pattern.exactMatch(text);
}

QString GuiCommon::getUserNameInEmail(const QString& text) {
    QRegExp pattern(emailRegExp, Qt::CaseInsensitive);
    return pattern.indexIn(text) >= 0 ? pattern.cap(1) : QString();
}

// Takes the first name of the stored login list, in lower case whatever its stored form. Not being
// signed in, having no configuration or an empty list gives a null string.
QString GuiCommon::getCurUserName() {
    AppServices* app = AppServices::running();
    if (!app || !app->isLogin()) return QString();
    IConfConfig* config = app->getContainer()->GetConfConfig();
    if (!config) return QString();
    LoginParam login;
    config->ReadLoginParam(login);
    if (login.UserNameList.empty()) return QString();
    return convert2QString(login.UserNameList.front()).toLower();
}

QString GuiCommon::appCustomParam(const char* name, const QString& fallback) {
    std::string value;
    IConfDataContainer* container = AppServices::runningContainer();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    // An empty stored value counts as unset, so it cannot blank out a default such as the web site
    // host.
    if (config && config->ReadAppCustomParam(name, value) && !value.empty())
        return QString::fromStdString(value);
    return fallback;
}

QString GuiCommon::curAppDirPath() {
    return QString::fromStdString(platform::executableDir());
}

QString GuiCommon::emailTimeZoneInfo() {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return QStringLiteral("%1(%2)").arg(QLocale::countryToString(zone.country()), getCurTimeZone());
}

// Standard time is requested, so the text does not follow daylight saving: a zone one hour ahead
// reads GMT+01:00 in summer too.
QString GuiCommon::getCurTimeZone() {
    return QTimeZone::systemTimeZone()
        .displayName(QTimeZone::StandardTime, QTimeZone::OffsetName, QLocale())
        .replace(QLatin1String("UTC"), QLatin1String("GMT"));
}

// The two results differ in unit. A zone one hour ahead gives 60 minutes and, while daylight
// saving of one hour is in force, 3600 seconds; outside it the second value is 0.
void GuiCommon::getTimeZoneInfo(int& standardMinutes, int& daylightSeconds) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = QDateTime::currentDateTime();
    standardMinutes = zone.standardTimeOffset(now) / 60;
    daylightSeconds = zone.daylightTimeOffset(now);
}

QString GuiCommon::weekDayNameFunc_CN(int day) {
    // Built once: a later language switch does not rebuild it.
    static const QMap<int, QString> names = {{1, QObject::tr("星期一")}, {2, QObject::tr("星期二")},
                                             {3, QObject::tr("星期三")}, {4, QObject::tr("星期四")},
                                             {5, QObject::tr("星期五")}, {6, QObject::tr("星期六")},
                                             {7, QObject::tr("星期日")}};
    // Keys follow QDate::dayOfWeek(), Monday being 1. Another number, such as the 0 of an invalid
    // date, gives a null string.
    return names.value(day);
}

QString GuiCommon::weekDayNameFunc_EN(int day) {
    static const QMap<int, QString> names = {{1, QObject::tr("Mon.")}, {2, QObject::tr("Tues.")},
                                             {3, QObject::tr("Wed.")}, {4, QObject::tr("Thur.")},
                                             {5, QObject::tr("Fri.")}, {6, QObject::tr("Sat.")},
                                             {7, QObject::tr("Sun.")}};
    return names.value(day);
}

QString GuiCommon::formatDateFunc(const long& seconds) {
    return formatDateText(localMoment(seconds).date());
}

// The date must be valid, because month() - 1 indexes a table of twelve. A Tuesday 5 March starts
// with "Tues., Mar. 05" in English; languages other than Simplified Chinese use the English tables
// as well.
QString GuiCommon::formatDateText(const QDate& date) {
    const bool chinese = KVLanguager::instance()->curLanguage() == KVLanguager::SimplifiedChinese;
    const QString day = chinese ? weekDayNameFunc_CN(date.dayOfWeek()) : weekDayNameFunc_EN(date.dayOfWeek());
    const char* month = (chinese ? kMonthsCN : kMonthsEN)[date.month() - 1];
    return day + QStringLiteral(", ") + QString::fromUtf8(month) + date.toString(QStringLiteral(" dd, yyyy"));
}

QString GuiCommon::GMTToLocal(const long& seconds) {
    const QDateTime local = localMoment(seconds);
    if (KVLanguager::instance()->curLanguage() != KVLanguager::English)
        return local.toString(QStringLiteral("hh:mm:ss"));
    // The locale's own AM and PM texts are replaced, so the suffix is English everywhere.
    QString text = local.toString(QStringLiteral("hh:mm:ss AP"));
    // Cutting at the last space removes the locale's suffix: 13:05:09 becomes 01:05:09, and the
    // hour, 12 or later, adds PM.
    text = text.left(text.lastIndexOf(QLatin1Char(' ')));
    return text + (local.time().hour() >= 12 ? QStringLiteral(" PM") : QStringLiteral(" AM"));
}

// The record's height is not carried over, so the result keeps the default size of QFont. The face
// name is read with a bound, since it may fill its array without a terminator.
QFont GuiCommon::ConvertLOGFONT2QFont(const tagLOGFONTW& font) {
    const size_t length = wcsnlen(font.lfFaceName, tagLOGFONTW::kFaceSize);
    QFont out(QString::fromWCharArray(font.lfFaceName, int(length)));
    out.setItalic(font.lfItalic != 0);
    // Weight 0 means no preference and leaves the font's normal weight.
    if (font.lfWeight != 0) out.setWeight(weightFromInteger(font.lfWeight));
    out.setUnderline(font.lfUnderline != 0);
    out.setStrikeOut(font.lfStrikeOut != 0);
    out.setOverline(false);
    return out;
}

int GuiCommon::weightFromInteger(int weight) {
    if (weight < 400) return QFont::Light;
    if (weight < 600) return QFont::Normal;
    if (weight < 700) return QFont::DemiBold;
    if (weight < 800) return QFont::Bold;
    return QFont::Black;
}

tagLOGFONTW GuiCommon::ConvertQFont2LOGFONT(const QFont& font) {
    tagLOGFONTW lf;
    // The negative sign asks for character height rather than cell height in the Windows record.
    // pixelSize() is -1 for a font sized in points, so the value is meaningful only for one sized
    // in pixels.
    lf.lfHeight = -font.pixelSize();
    // Scales QFont's range up to 99 to the record's range up to 900: a bold font of 75 gives 681
    // in integer arithmetic.
    lf.lfWeight = font.weight() == QFont::Normal ? 0 : font.weight() * 900 / 99;
    lf.lfItalic = font.style() != QFont::StyleNormal ? 1 : 0;

    const QFont::StyleStrategy strategy = font.styleStrategy();
    // Strategy bits can be combined; the first match in this order sets the precision.
    if (strategy & QFont::PreferBitmap) {
        lf.lfOutPrecision = kOutRasterPrecision;
    } else if (strategy & QFont::PreferDevice) {
        lf.lfOutPrecision = kOutDevicePrecision;
    } else if (strategy & QFont::PreferOutline) {
        lf.lfOutPrecision = kOutOutlinePrecision;
    } else if (strategy & QFont::ForceOutline) {
        lf.lfOutPrecision = kOutTrueTypeOnlyPrecision;
    }
    if (strategy & QFont::PreferMatch) {
        lf.lfQuality = kDraftQuality;
    } else if (strategy & QFont::PreferQuality) {
        lf.lfQuality = kProofQuality;
    }
    // Runs after the match and quality test on purpose of order: an antialiasing bit overwrites
    // the quality set there.
    if (strategy & QFont::PreferAntialias) {
        lf.lfQuality = kAntialiasedQuality;
    } else if (strategy & QFont::NoAntialias) {
        lf.lfQuality = kNonAntialiasedQuality;
    } else if (strategy & QFont::NoSubpixelAntialias) {
        lf.lfQuality = kAntialiasedQuality;
    }

    // Qt's SansSerif, Serif, TypeWriter and Decorative hints are aliases of the values named here,
    // so they take the same branches.
    switch (font.styleHint()) {
        case QFont::Helvetica:
            lf.lfPitchAndFamily = kFamilySwiss;
            break;
        case QFont::Times:
            lf.lfPitchAndFamily = kFamilyRoman;
            break;
        case QFont::Courier:
        case QFont::System:
            lf.lfPitchAndFamily = kFamilyModern;
            break;
        case QFont::OldEnglish:
            lf.lfPitchAndFamily = kFamilyDecorative;
            break;
        default:
            break;
    }

    QString family = font.family();
    if (family.size() >= tagLOGFONTW::kFaceSize) {
        qCritical("%s: Family name '%s' is too long.", "ConvertQFont2LOGFONT", qPrintable(family));
        family.truncate(tagLOGFONTW::kFaceSize - 1);
    }
    // The default has to be filled in before the next test, so that it is subject to the same
    // replacement. A height of 20 pixels is stored as -20 and turns it into Arial; 24 pixels, not
    // italic, keeps it.
    if (family.isEmpty()) family = QStringLiteral("MS Sans Serif");
    if (family == QLatin1String("MS Sans Serif") &&
        (lf.lfItalic || (lf.lfHeight < -18 && lf.lfHeight != -24)))
        family = QStringLiteral("Arial");
    if (family == QLatin1String("Courier") && !(strategy & QFont::PreferBitmap))
        family = QStringLiteral("Courier New");
    const std::wstring face = family.toStdWString();
    const size_t count = std::min(face.size(), size_t(tagLOGFONTW::kFaceSize - 1));
    std::wmemcpy(lf.lfFaceName, face.data(), count);
    lf.lfFaceName[count] = 0;
    return lf;
}

// Keeps the font's family and style but fixes size and weight. The height is positive here, which
// in the Windows record means cell height.
tagLOGFONTW GuiCommon::defaultChatFont(const QFont& font) {
    tagLOGFONTW lf = ConvertQFont2LOGFONT(font);
    lf.lfHeight = 12;
    lf.lfWidth = 0;
    lf.lfWeight = 400;
    return lf;
}

QString GuiCommon::limitString(const QString& text, int limit) {
    if (text.toUtf8().size() < limit) return text;
    return text.left(prefixWithin(text, limit, 0));
}

// A text of exactly `limit` bytes is shortened too: eight ASCII letters with limit 8 keep five and
// gain three dots, eight bytes again.
QString GuiCommon::limitString1(const QString& text, int limit) {
    if (text.toUtf8().size() < limit) return text;
    return text.left(prefixWithin(text, limit, 3)) + QStringLiteral("...");
}

// Red is the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is ignored
// and the colour is opaque.
QColor GuiCommon::convertDWordColor(unsigned int colour) {
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF), 255);
}

QString GuiCommon::getHeaderIconColor(const QString& name) {
    return QStringLiteral("background-color:%1;").arg(getHeaderIconColor1(name));
}

QString GuiCommon::getHeaderIconColor1(const QString& name) {
    // Qt's string hash with seed 0: h = 31 * h + u over the UTF-16 units.
    uint32_t h = 0;
    // Unsigned arithmetic wraps on long names, as the hash needs. For "ab", 31 * 97 + 98 = 3105,
    // and 3105 % 7 = 4 picks the fifth colour; an empty name gets the first.
    for (const QChar c : name) h = 31u * h + c.unicode();
    return QLatin1String(kAvatarColours[h % 7u]);
}

bool GuiCommon::loadQssContent(const QString& name, QString* out) {
    // Both registrations come before the open, since a resource that is not registered cannot be
    // found under its path.
    initAppResources();
    kvuicommon::initResources();
    const QString path = QStringLiteral(":/qss/qss/") + name;
    qDebug().noquote() << QStringLiteral("load qss from ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "open qss fail";
        return false;
    }
    QByteArray content = file.readAll();
    const int zero = content.indexOf('\0');
    if (zero >= 0) content.truncate(zero);
    // Each byte becomes one character, so a sheet has to keep to Latin-1. `out` may be null to
    // test only whether the sheet can be read, and a failure leaves it untouched.
    if (out) *out = QString::fromLatin1(content);
    return true;
}

bool GuiCommon::loadApplicationStyleSheet(QString* out) {
    QString own;
    if (!loadQssContent(QStringLiteral("QTKorvani.qss"), &own)) return false;
    // The shell's own sheet comes last, so that its rules win over shared ones of equal
    // specificity.
    if (out) *out = kvuicommon::styleSheet() + QLatin1Char('\n') + own;
    return true;
}

// Replaces the whole current sheet; if the file cannot be read, the old one stays in force.
bool GuiCommon::loadQss(QApplication* application, const QString& name) {
    QString sheet;
    if (!loadQssContent(name, &sheet)) return false;
    application->setStyleSheet(sheet);
    return true;
}

bool GuiCommon::loadQss(QWidget* widget, const QString& name) {
    QString sheet;
    if (!loadQssContent(name, &sheet)) return false;
    widget->setStyleSheet(sheet);
    return true;
}

// Tests the largest unit first. 1536 gives 1.50 KB, while 1048575, one byte short of a megabyte,
// rounds to 1024.00 KB. The cast to int is reached only below 1024.
QString GuiCommon::formatSizeToStr(unsigned int bytes) {
    constexpr unsigned int kKiB = 1024u;
    constexpr unsigned int kMiB = 1024u * kKiB;
    constexpr unsigned int kGiB = 1024u * kMiB;
    if (bytes >= kGiB) return QString::asprintf("%.2f", double(bytes) / kGiB) + QObject::tr(" GB");
    if (bytes >= kMiB) return QString::asprintf("%.2f", double(bytes) / kMiB) + QObject::tr(" MB");
    if (bytes >= kKiB) return QString::asprintf("%.2f", double(bytes) / kKiB) + QObject::tr(" KB");
    return QString::asprintf("%d", int(bytes)) + QObject::tr(" BYTES");
}

// The address pattern itself is translatable, so a language can lead to another page; its
// translation has to keep %1 for the host.
QUrl GuiCommon::questionFeedbackUrl() {
    return QUrl(QObject::tr("https://%1/about/feedback.html").arg(webSiteHost()), QUrl::TolerantMode);
}

QUrl GuiCommon::appHelpUrl() {
    return QUrl(QObject::tr("https://%1/support/index.html").arg(webSiteHost()), QUrl::TolerantMode);
}

void GuiCommon::openSelected(const QString& path) {
    platform::revealInFileManager(path);
}

bool GuiCommon::openWebPage(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) return true;
    qDebug().noquote() << "no browser opened" << url.toString();
    // The box is only queued, so false is returned before the user has seen or answered it; the
    // reply is ignored.
    MessageboxManage::instance()->infomation(
        5, [](MessageBoxReply) {}, QObject::tr("Korvani"),
        QObject::tr("没有可以打开网页的浏览器。请在浏览器中打开这个地址：\n%1").arg(url.toString()),
        MeessageBoxCell::OkButton, nullptr, KV::INFOMATIO);
    return false;
}
