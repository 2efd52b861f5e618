// What the main-window tests share: readable QString failures, children found by object name,
// a tool tip as Qt shows it, the toasts on screen, the message box on screen, and waiting
// with the event loop running.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>

#include <chrono>
#include <functional>
#include <ostream>

#include "app/messagebox/MeessageBoxCell.h"
#include "app/messagebox/MessageboxManage.h"
#include "support/TestSupport.h"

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

// The toast windows on screen.
inline QSet<QLabel*> toastLabels() {
    QSet<QLabel*> labels;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->objectName() == QLatin1String("toast") && label->isVisible())
            labels.insert(label);
    }
    return labels;
}

// The texts of the toasts on screen that were not among `before`. A toast window lives for
// its whole showing, so one taken before cannot come back under the same address meanwhile.
inline QStringList toastsSince(const QSet<QLabel*>& before) {
    QStringList texts;
    for (QLabel* label : toastLabels())
        if (!before.contains(label)) texts << label->text();
    return texts;
}

// Runs the event loop until `done` holds; false after `limit`.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        limit);
}

// Runs the event loop for `ms`, for what must not happen.
inline void settle(int ms = 300) {
    spinUntil([] { return false; }, std::chrono::milliseconds(ms));
}

// The box of the message-box queue on screen, or null.
inline MeessageBoxCell* shownBox() {
    for (const ST_MESSAGEBOX_DETAIL& entry : MessageboxManage::instance()->entries())
        if (entry.box && entry.box->isVisible()) return entry.box;
    return nullptr;
}

// The text of the box on screen, as plain text; empty without a box.
inline QString shownBoxText() {
    MeessageBoxCell* box = shownBox();
    const auto* label = box ? box->findChild<QLabel*>(QStringLiteral("MessageBox_tipsTextLabel")) : nullptr;
    if (!label) return QString();
    if (!Qt::mightBeRichText(label->text())) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Clicks OK (or Cancel) of the box on screen and lets it be deleted; false without a box.
inline bool answerBox(bool ok = true) {
    MeessageBoxCell* box = shownBox();
    if (!box) return false;
    auto* button = box->findChild<QPushButton*>(ok ? QStringLiteral("MessageBox_yesBtn")
                                                   : QStringLiteral("MessageBox_noBtn"));
    if (!button) return false;
    button->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// Waits for a box, returns its text and answers it; "(no box)" when none came.
inline QString takeBox(bool ok = true) {
    if (!spinUntil([] { return shownBox() != nullptr; })) return QStringLiteral("(no box)");
    const QString text = shownBoxText();
    answerBox(ok);
    return text;
}

}  // namespace uimaintest
