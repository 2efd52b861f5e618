// A text edit whose placeholder does not show through an input-method composition.
#pragma once

#include <QTextEdit>

class KVTextEdit : public QTextEdit {
    Q_OBJECT

public:
    explicit KVTextEdit(QWidget* parent = nullptr);

    // Remembers the placeholder and sets it; a placeholder that must come back after a
    // composition is set here only.
    void setPlaceholderTextEx(const QString& text);

    // Clears the placeholder while a pre-edit is under way and puts the remembered one back
    // afterwards; never consumes an event.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString placeholder_;
};
