#include "uikit/RegExpValidatorWithTips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QToolTip>

namespace {

// The tip shown lies on `window`: moved left where it would pass the window's right edge, and
// never left of the window's left edge (a tip wider than the window starts there).
void keepTipOn(const QWidget* window) {
    const QRect bounds = window->frameGeometry();
    for (QWidget* tip : QApplication::topLevelWidgets()) {
        if (tip->objectName() != QLatin1String("qtooltip_label") || !tip->isVisible()) continue;
        QRect place = tip->frameGeometry();
        if (place.right() > bounds.right()) place.moveRight(bounds.right());
        if (place.left() < bounds.left()) place.moveLeft(bounds.left());
        if (place.topLeft() != tip->pos()) tip->move(place.topLeft());
    }
}

}  // namespace

RegExpValidatorWithTips::RegExpValidatorWithTips(const QRegExp& regExp, QObject* parent)
    : QRegExpValidator(regExp, parent) {}

void RegExpValidatorWithTips::setTips(const QString& tips) {
    tips_ = tips;
}

QValidator::State RegExpValidatorWithTips::validate(QString& input, int& pos) const {
    const State state = QRegExpValidator::validate(input, pos);
    if (state != Invalid) {
        QToolTip::showText(QPoint(0, 0), QString());
        return state;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(parent())) {
        const QFontMetrics metrics(edit->font());
        const QPoint at =
            edit->mapToGlobal(QPoint(0, 0)) + QPoint(metrics.horizontalAdvance(input), metrics.height());
        QToolTip::showText(at, tips_);
        keepTipOn(edit->window());
    }
    return state;
}
