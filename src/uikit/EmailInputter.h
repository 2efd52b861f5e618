// The composite e-mail entry: the address field plus a pop-up list of suggested addresses
// under it that follows the typed tail. The owner supplies the suggestions as a model; the
// user picks one with the mouse or with Up, Down and Return. The typed address is committed
// when the field loses focus or when the move-by widget (the parent, unless the owner names
// another) is clicked. Main thread only.
#pragma once

#include <QStringList>
#include <QWidget>
#include <memory>

class EMailInputTextEdit;
class EmailInputterPrivate;
class QKeyEvent;
class QStandardItemModel;

class EmailInputter : public QWidget {
    Q_OBJECT

public:
    // A parent becomes the move-by widget.
    explicit EmailInputter(QWidget* parent = nullptr);
    ~EmailInputter() override;

    // A click (left release) on `widget` (not null, not owned) commits the typed tail.
    void setMoveBy(QWidget* widget);
    // The suggestions (not owned).
    void setDDListData(QStandardItemModel* model);
    // Until the list is next shown, which sizes it again.
    void setHeightOfDDList(int height);

    QString text() const;
    // Empties the field: its text and its blocks.
    void clear();
    EMailInputTextEdit* getEMailInputTextEdit() const;

    // Commits the typed tail unless the text already ends with ";".
    void fillSemicolon();
    // True when the text is committed blocks and nothing else (an empty text is not valid).
    bool isContentValid() const;
    // The blocks' texts without ";", and the committed addresses, in block order.
    QStringList getEmails() const;
    QStringList getSimpleEmails() const;

    // The entry's key rules for a key pressed in the field; true when consumed.
    bool keyPress(QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EmailInputterPrivate;
    std::unique_ptr<EmailInputterPrivate> d;
};
