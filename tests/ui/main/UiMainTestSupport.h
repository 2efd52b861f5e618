// What the main-window tests share: readable QString failures, children found by object name,
// a tool tip as Qt shows it, and the toasts on screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace uimaintest {

template <typename T>
T* child(QWidget& w, const char* name) {
    T* found = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The text a tool tip shows: Qt renders one that looks like markup as rich text.
inline QString shownToolTip(const QString& tip) {
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

// The texts of the toasts on screen.
inline QStringList toasts() {
    QStringList texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->objectName() == QLatin1String("toast") && label->isVisible())
            texts << label->text();
    }
    return texts;
}

}  // namespace uimaintest
