// A regular-expression validator that shows a tip just below the end of the rejected text in
// the line edit it guards (its parent), and hides it again once the input is accepted.
#pragma once

#include <QRegExpValidator>

class RegExpValidatorWithTips : public QRegExpValidator {
public:
    RegExpValidatorWithTips(const QRegExp& regExp, QObject* parent);

    void setTips(const QString& tips);

    // QRegExpValidator's answer, unchanged; shows or hides the tip on the way.
    State validate(QString& input, int& pos) const override;

private:
    QString tips_;
};
