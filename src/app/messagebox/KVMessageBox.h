// The client's own blocking box for a notice or a yes/no question: a frameless box that stays
// on top, centred on the primary screen, with the common title bar, a picture, a wrapped text
// and one or two buttons. The static operations build one, run it modally and give back the
// answer. Main thread only; the modal run processes events, so the caller's state may change
// before they return.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/messagebox/MessageBoxTypes.h"
#include "uikit/ITranslator.h"

class KVMessageBoxPrivate;
class Ui_MessageBox;

class KVMessageBox : public QDialog, public ITranslator {
    Q_OBJECT

public:
    // The button that has the focus and answers Return and Enter: 0 the first (yes or OK),
    // 1 the second (no or Cancel); any other value names neither.
    enum EnterKeyButton : int32_t { OkButton = 0, CancelButton = 1 };

    explicit KVMessageBox(QWidget* parent = nullptr);
    ~KVMessageBox() override;

    // Stores the value; 0 or 1 gives that button the focus.
    void setEnterKeyButton(EnterKeyButton button);
    // Stores the text and shows it.
    void setText(const QString& text);
    // Shows the stored text again when there is one.
    void reSetText();
    void setTipsLabelPicture(KV::KVMsgboxType picture);
    // 0 the first button was pressed, 1 the second or the box closed another way.
    int getReply() const;

    // A notice with one button labelled `buttonText`; every way of closing it gives 0. The
    // parent is not used: the box is centred on the primary screen.
    static int infomation(const QString& title, const QString& text, EnterKeyButton enterKey, QWidget* parent,
                          KV::KVMsgboxType picture, const QString& buttonText);
    // A question with "是" and "否": 0 for the first button, 1 for the second, Escape or the
    // title bar's close, and 1 when the box is already running modally.
    static int question(const QString& title, const QString& text, EnterKeyButton enterKey, QWidget* parent,
                        KV::KVMsgboxType picture);

    // The title bar's title, the form's texts and the stored text again.
    void retranslate() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class KVMessageBoxPrivate;
    std::unique_ptr<Ui_MessageBox> ui;
    std::shared_ptr<KVMessageBoxPrivate> d;
};
