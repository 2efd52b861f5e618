// The text field in which several e-mail addresses are entered one after the other. Each
// committed address becomes an atomic block of text, "local<address>;", at the start of the
// text; the next address is typed after the last block, into the tail. The field keeps its
// blocks in step with the text, refuses an address already present with a toast, splits pasted
// text into addresses, and reports the tail on every change. Keys reach it through keyPress,
// called by the composite entry's event filter. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "uikit/KVTextEdit.h"

class QKeyEvent;
class QMimeData;
class QMouseEvent;
class EMailInputTextEditPrivate;
class MailboxBlockContainer;

class EMailInputTextEdit : public KVTextEdit {
    Q_OBJECT

public:
    explicit EMailInputTextEdit(QWidget* parent = nullptr);
    ~EMailInputTextEdit() override;

    // Applies the field's key rules; true when the key is consumed and the text edit must not
    // see it, false when the text edit handles it as usual.
    bool keyPress(QKeyEvent* event);

    // Drops the tail and enters `address`, chosen from the suggestions, as a block (no address
    // check; an address already present gets the duplicate toast instead).
    void enterClickFromDDList(const QString& address);

    // The committed addresses in block order.
    QStringList getSimpleEmails() const;
    // The blocks' texts without their final ";", in block order.
    QStringList getFormatedEmails() const;
    // Empties the text and keeps the blocks; clearContainer forgets the blocks and keeps the
    // text. A reset calls both.
    void clearText();
    void clearContainer();

    const MailboxBlockContainer& blocks() const;
    // How long the duplicate toast stays (1500 ms unless a test shortens it).
    void setToastDurationMs(int ms);

signals:
    // After every change of the text, with the tail as it then stands.
    void startTyping(QString inputText);
    // For the composite entry, which hides its suggestions on it; the field never emits it.
    void finishTyping();

protected:
    // A click at the end of the text puts the cursor there; a click on a block selects it;
    // anywhere else nothing happens.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Committed input-method text and dropped text go to the tail, never into the blocks.
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    friend class EMailInputTextEditPrivate;
    std::unique_ptr<EMailInputTextEditPrivate> d;
};
