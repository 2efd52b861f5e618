// One box of the message-box queue: a frameless dialog that stays on top, with a picture, a
// word-wrapped text and one or two buttons. It deletes itself when closed; the queue learns
// of that through its destroyed() signal. It answers once, after hiding and closing itself.
// Used only by MessageboxManage; main thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/messagebox/MessageBoxTypes.h"
#include "uikit/ITranslator.h"

class Ui_MessageBox;

class MeessageBoxCell : public QDialog, public ITranslator {
    Q_OBJECT

public:
    // The button that has the focus and answers Return and Enter; any other value names
    // neither.
    enum EnterKeyButton : int32_t { OkButton = 0, CancelButton = 1 };

    // Built without a Qt parent, hidden.
    MeessageBoxCell();
    ~MeessageBoxCell() override;

    // Stores the text and shows it.
    void setText(const QString& text);
    // Stores the Enter-key button and, for 0 or 1, gives that button the focus.
    void setEnterKeyButton(EnterKeyButton button);
    void setTipsLabelPicture(KV::KVMsgboxType picture);
    // OK only: its text "确定", 1.5 times as wide; Cancel hidden.
    void setInformationBtn();
    // Both buttons.
    void setQuestionBtn();
    void setOkText(const QString& text);
    void setCancelText(const QString& text);
    // Replaces the reply callback.
    void setCallback(std::function<void(MessageBoxReply)> reply);
    // Gives the Enter-key button the focus and runs the box modally (the queue never does).
    int exec() override;
    // The form's texts again, then the stored text.
    void retranslate() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Hides and closes the box, then calls the reply callback; only the first answer counts.
    void answer(MessageBoxReply reply);

    std::unique_ptr<Ui_MessageBox> ui;
    std::function<void(MessageBoxReply)> m_reply;
    QString m_text;
    EnterKeyButton m_enterKey = CancelButton;
    bool m_answered = false;
    // What the buttons were given, set again after a change of language (null: the form's own).
    bool m_information = false;
    QString m_okText;
    QString m_cancelText;
};
