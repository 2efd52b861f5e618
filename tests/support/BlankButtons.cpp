#include "support/BlankButtons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "support/ShownParts.h"

namespace kvtest {
namespace {

// Channels closer than this count as one colour: the shading of a plain button changes this
// little from one row to the next, a glyph differs from its ground by far more.
constexpr int kSameColour = 12;
// The frame of a button, left out of the look: borders and the rounded corners of a style.
constexpr int kFrame = 3;

bool sameColour(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= kSameColour && std::abs(qGreen(a) - qGreen(b)) <= kSameColour &&
           std::abs(qBlue(a) - qBlue(b)) <= kSameColour && std::abs(qAlpha(a) - qAlpha(b)) <= kSameColour;
}

// One colour per row inside the frame, and no sharp step from one row to the next.
bool looksPlain(const QImage& shot, const QRect& area) {
    const int inset = std::min({kFrame, area.width() / 4, area.height() / 4});
    const QRect inner = area.adjusted(inset, inset, -inset, -inset);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const QRgb first = shot.pixel(inner.left(), y);
        if (y > inner.top() && !sameColour(first, shot.pixel(inner.left(), y - 1))) return false;
        for (int x = inner.left() + 1; x <= inner.right(); ++x)
            if (!sameColour(first, shot.pixel(x, y))) return false;
    }
    return true;
}

// True when `button` looks the same without its text, icon and style-sheet pictures: a flat
// picture (a colour swatch) is told apart from a plain panel this way. The button is left as
// it was found.
bool onlyItsPanel(QAbstractButton* button) {
    const QImage before = button->grab().toImage();
    const QString text = button->text();
    const QIcon icon = button->icon();
    const QString sheet = button->styleSheet();
    button->setText(QString());
    button->setIcon(QIcon());
    // A sheet of bare declarations is one rule for the button itself; rules cannot follow it.
    const QString rules = sheet.contains(QLatin1Char('{')) ? sheet : QStringLiteral("* { %1 }").arg(sheet);
    button->setStyleSheet(rules + QStringLiteral("\n* { image: none; border-image: none; }"));
    const QImage bare = button->grab().toImage();
    button->setStyleSheet(sheet);
    button->setIcon(icon);
    button->setText(text);
    return before == bare;
}

QString describe(const QAbstractButton* button) {
    return QStringLiteral("%1 (%2 %3x%4)")
        .arg(reportName(button), QLatin1String(button->metaObject()->className()))
        .arg(button->width())
        .arg(button->height());
}

}  // namespace

std::string blankButtons(QWidget* window, const char* name) {
    const QPixmap grabbed = window->grab();
    const QImage shot = grabbed.toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = grabbed.devicePixelRatio();
    QStringList blank;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QRect shown = shownOnWindow(button, window);
        if (shown.isEmpty()) continue;
        const QRect pixels(
            QPoint(int(shown.left() * ratio), int(shown.top() * ratio)),
            QPoint(int((shown.right() + 1) * ratio) - 1, int((shown.bottom() + 1) * ratio) - 1));
        if (looksPlain(shot, pixels & shot.rect()) && onlyItsPanel(button)) blank << describe(button);
    }
    return report(window, name, "blank buttons", blank);
}

}  // namespace kvtest
