/*
 * Gives widget tests a fixed font, a pixel comparison against stored images and a way to count log
 * messages. The font needs a QApplication to exist first. A screenshot is saved, optionally stored
 * as the reference, then compared by size and by pixel. Log capture runs through one file-wide
 * pointer, because Qt's message handler is a plain function that carries no object.
 */
#include "GuiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>

#include "support/TestSupport.h"

namespace kvguitest {

const char kTestFontFamily[] = "KvTestFont";

namespace {

// Set only while a MessageLog lives; it has room for one, hence the limit of one at a time.
MessageLog* currentLog = nullptr;

// A pixel differs when one of its channels is further off than this; a shot matches while
// at most kMaxDifferingShare of its pixels differ (antialiasing may round differently).
constexpr int kChannelTolerance = 24;
constexpr double kMaxDifferingShare = 0.001;

QString fixturePath(const QString& name) {
    return QString::fromStdString(kvtest::sourceDir()) + "/tests/fixtures/uikit/" + name;
}

}  // namespace

bool installTestFont() {
    // A negative id means the load failed; returning here leaves the application font and the
    // substitutions unchanged.
    if (QFontDatabase::addApplicationFont(fixturePath("kvtestfont.ttf")) < 0) return false;
    QFont font{QString::fromLatin1(kTestFontFamily)};
    font.setPixelSize(20);
    QApplication::setFont(font);
    // The kit's style sheets ask for Arial; every machine draws the test font instead.
    QFont::insertSubstitution(QStringLiteral("Arial"), QLatin1String(kTestFontFamily));
    return true;
}

std::string checkScreenshot(const QImage& shot, const QString& name) {
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/uikit";
    QDir().mkpath(dir);
    // Both images become 32-bit ARGB, since the loop below reads their scan lines as QRgb.
    const QImage actual = shot.convertToFormat(QImage::Format_ARGB32);
    const QString file = name + ".png";
    // Saved before any comparison, so a failed check still leaves the picture to look at.
    if (!actual.save(dir + "/" + file)) return "cannot save " + (dir + "/" + file).toStdString();
    if (qEnvironmentVariableIntValue("KV_UPDATE_REFERENCES") == 1) actual.save(fixturePath(file));

    QImage reference;
    if (!reference.load(fixturePath(file)))
        return "no reference " + fixturePath(file).toStdString() + "; review " +
               (dir + "/" + file).toStdString();
    reference = reference.convertToFormat(QImage::Format_ARGB32);
    // The loop indexes both images by the shot's size, so unequal sizes must end here.
    if (reference.size() != actual.size()) {
        return "size " + std::to_string(actual.width()) + "x" + std::to_string(actual.height()) +
               " against " + std::to_string(reference.width()) + "x" + std::to_string(reference.height());
    }
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int diff =
                std::max({std::abs(qRed(a[x]) - qRed(r[x])), std::abs(qGreen(a[x]) - qGreen(r[x])),
                          std::abs(qBlue(a[x]) - qBlue(r[x])), std::abs(qAlpha(a[x]) - qAlpha(r[x]))});
            if (diff > kChannelTolerance) ++differing;
        }
    }
    // The cast rounds down: 100 x 55 pixels give 5.5, so 5 may differ; below 1000 pixels none may.
    const long allowed = long(kMaxDifferingShare * actual.width() * actual.height());
    if (differing > allowed)
        return std::to_string(differing) + " pixels differ from " + fixturePath(file).toStdString() +
               " (at most " + std::to_string(allowed) + ")";
    return "";
}

MessageLog::MessageLog() : previous_(qInstallMessageHandler(&MessageLog::handler)) {
    currentLog = this;
}

MessageLog::~MessageLog() {
    // Handing back the earlier handler first keeps later messages away from the cleared pointer.
    qInstallMessageHandler(previous_);
    currentLog = nullptr;
}

// Counts whole, case-sensitive matches, not messages that merely contain the text.
int MessageLog::count(const QString& message) const {
    return int(std::count(messages_.begin(), messages_.end(), message));
}

void MessageLog::handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    // Messages are stored and not passed on to the previous handler.
    if (currentLog) currentLog->messages_.append(message);
}

}  // namespace kvguitest
