// The e-mail entry on a shown window for the widget-kit tests: keys go to the field through
// the entry's event filter as in use, input-method commits stand in for text that keys cannot
// type, and the blocks, the toasts and the suggestion list are read back.
#pragma once

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

#include "uikit/EMailInputTextEdit.h"
#include "uikit/EmailInputter.h"
#include "uikit/MailBlock.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kvguitest {

// A block as the tests state it.
struct Span {
    QString name;
    int begin;
    int end;
    int next;
    bool operator==(const Span& o) const {
        return name == o.name && begin == o.begin && end == o.end && next == o.next;
    }
    friend void PrintTo(const Span& s, std::ostream* os) {
        *os << "(" << s.name.toStdString() << ", " << s.begin << ", " << s.end << ", " << s.next << ")";
    }
};

inline std::vector<Span> spansOf(const EMailInputTextEdit* field) {
    std::vector<Span> spans;
    for (const MailBlock& b : field->blocks().blocks())
        spans.push_back({b.name, b.beginPos, b.endPos, b.nextPos});
    return spans;
}

// The visible toasts' texts whose window covers the centre of `widget`.
inline QStringList toastsOver(const QWidget* widget) {
    QStringList texts;
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* label = qobject_cast<QLabel*>(w);
        if (!label || label->objectName() != QLatin1String("toast") || !label->isVisible()) continue;
        if (label->geometry().contains(centre)) texts << label->text();
    }
    return texts;
}

inline bool anyToastShown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("toast") && w->isVisible()) return true;
    }
    return false;
}

// The toasts shown over the field during the tests are short, and none outlives its test.
constexpr int kTestToastMs = 100;

template <typename Entry>
class EntryRig {
public:
    EntryRig() : host(std::make_unique<QWidget>()) {
        host->setWindowFlags(Qt::FramelessWindowHint);
        host->setGeometry(100, 100, 520, 140);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(10, 10, 10, 10);
        entry = new Entry(host.get());
        entry->setFixedSize(500, 64);
        other = new QLineEdit(host.get());
        other->setObjectName(QStringLiteral("other"));
        layout->addWidget(entry);
        layout->addWidget(other);
        layout->addStretch();
        field = entry->getEMailInputTextEdit();
        field->setToastDurationMs(kTestToastMs);
        list = entry->template findChild<QListView*>(QStringLiteral("email_listview"));
        host->show();
        QApplication::setActiveWindow(host.get());
        ready = QTest::qWaitForWindowActive(host.get());
        field->setFocus();
    }
    ~EntryRig() {
        host.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return !anyToastShown(); }, 2000)) << "a toast outlived its test";
    }

    void type(const QString& text) { QTest::keyClicks(field, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(field, k, m); }
    // What an input method commits, put in at the cursor by the text edit.
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(field, &event);
    }
    QString text() const { return field->toPlainText(); }
    std::vector<Span> spans() const { return spansOf(field); }
    // The selection as (start, end), or the cursor position twice.
    std::pair<int, int> selection() const {
        const QTextCursor c = field->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }
    // A point of the viewport inside the character at `pos`.
    QPoint pointAt(int pos) const {
        QTextCursor c(field->document());
        c.setPosition(pos);
        return field->cursorRect(c).center() + QPoint(3, 0);
    }
    void click(int pos) {
        QTest::mouseClick(field->viewport(), Qt::LeftButton, Qt::NoModifier, pointAt(pos));
    }

    std::unique_ptr<QWidget> host;
    Entry* entry = nullptr;
    QLineEdit* other = nullptr;
    EMailInputTextEdit* field = nullptr;
    QListView* list = nullptr;
    bool ready = false;
};

}  // namespace kvguitest
