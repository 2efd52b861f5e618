/*
 * Hides the placeholder of a text edit while an input method has pre-edit text, through an event
 * filter that the edit installs on itself.
 */
#include "uikit/KVTextEdit.h"

#include <QInputMethodEvent>

KVTextEdit::KVTextEdit(QWidget* parent) : QTextEdit(parent) {
    installEventFilter(this);
}

void KVTextEdit::setPlaceholderTextEx(const QString& text) {
    placeholder_ = text;
    setPlaceholderText(text);
}

bool KVTextEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::InputMethod) {
        const auto* im = static_cast<QInputMethodEvent*>(event);
        setPlaceholderText(im->preeditString().isEmpty() ? placeholder_ : QString());
    }
    return QTextEdit::eventFilter(watched, event);
}
