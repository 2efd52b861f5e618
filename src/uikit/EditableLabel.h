// A text shown as a label that turns into an inline editor (one line or several) in the same
// place when clicked, and back on Enter or when the editor loses focus. The input can be
// limited in UTF-8 bytes or characters, required to match an expression, or forbidden to be
// empty; a long text is shown elided, in full as the label's tool tip. Main thread only.
#pragma once

#include <QPoint>
#include <QRegExp>
#include <QString>
#include <QWidget>
#include <memory>

class KVLabel;
class QLineEdit;
class EditableLabelPrivate;

class EditableLabel : public QWidget {
    Q_OBJECT

public:
    // Builds nothing yet: createLayout comes before every other operation on the text.
    EditableLabel(QWidget* parent, bool editable);
    ~EditableLabel() override;

    // Builds the label and, when editable, the editor (a QLineEdit for a single line, else a
    // QTextEdit), sized to the widget's current size, and shows the label. A later call
    // replaces the parts of the earlier one (they are deleted) and keeps the text.
    void createLayout(bool singleLine, bool clickToEdit, bool finishOnFocusOut);
    // Whether an editor exists and whether the label is highlighted; decided by createLayout.
    void setEditable(bool editable, bool changeColor);

    // -1: no limit. The limit counts UTF-8 bytes, or characters (UTF-16 code units) when
    // `bIsCharLength` is set; input beyond it is removed before the cursor as it arrives.
    void setMaxLength(int length, bool bIsCharLength = false);
    // Shown as a tool tip at the editor when input was cut to the limit.
    void setLengthTips(const QString& tips);
    // An empty expression accepts everything; otherwise the whole text must match it for
    // focus out to end editing.
    void setTextRegex(const QRegExp& regexp);
    void allowEmpty(bool value, QString tips);
    // Pixel width to which the label's text is elided (100 at first).
    void setMaxDisplayWidth(int width);
    void setEnterToFinish(bool enterToFinish);

    // Shows `text` in the label (elided, whole as tool tip) and puts it into the editor.
    void setText(const QString& text);
    // The full text.
    QString text() const;
    // The editor's text when editable, else the label's shown (maybe elided) text.
    QString editText() const;
    // Undoes the editor's last edit.
    void undo();

    // Shows the label (true) or the editor (false); nothing when not editable.
    void handSwitch(bool toLabel);
    bool isEditing() const;
    // Whether `point`, taken relative to the shown part's top-left, lies in it.
    bool isContain(QPoint point) const;
    // While editing, takes the keyboard focus from the editor.
    void clearFocus();

    QLineEdit* getLineEdit() const;
    KVLabel* getLabelWidget();

signals:
    // Editing ended by losing focus with a text other than the label's shown one, or an
    // empty edit was refused (then with the empty text).
    void textChanged(QString value);
    // Editing ended with Return or Enter.
    void enterKeyPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class EditableLabelPrivate;
    std::shared_ptr<EditableLabelPrivate> d;
};
