#include "uikit/RegExpValidatorWithTips.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QToolTip>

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
    }
    return state;
}
