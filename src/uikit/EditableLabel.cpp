/*
 * Shows a text elided in a label and swaps in an editor to change it. createLayout builds the
 * parts and has to come before setText and handSwitch, which do nothing without a label. The whole
 * text lives in fullText: handSwitch(false) fills the editor from it, handSwitch(true) stores the
 * editor's text back into it. Enter and the loss of focus reach eventFilter, which decides whether
 * editing ends; the length rule runs on each change of the editor's text.
 */
#include "uikit/EditableLabel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QVBoxLayout>

#include "uikit/KVLabel.h"

namespace {

Q_LOGGING_CATEGORY(lcEditableLabel, "kv.ui.editablelabel")

constexpr int kDefaultDisplayWidth = 100;
const char kHighlightStyle[] = "color:#00aeff;";

// Texts come from peers (device and contact names): the tool tip shows them as plain text
// even where they look like markup.
QString plainToolTip(const QString& text) {
    // Text that does not look like markup is shown plainly anyway. Otherwise it is escaped, so
    // that "<b>x</b>" appears with its tags, and pre-wrap keeps its spaces and line breaks.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

class EditableLabelPrivate {
public:
    explicit EditableLabelPrivate(EditableLabel* q, bool editable)
        : q(q), allowEmptyTip(EditableLabel::tr("不允许为空")), editable(editable) {}

    // createLayout makes at most one of the two editors. The result is null before it, and when
    // the label was laid out as not editable.
    QWidget* editor() const {
        if (lineEdit) return lineEdit;
        return textEdit;
    }

    QString editorText() const {
        if (lineEdit) return lineEdit->text();
        if (textEdit) return textEdit->toPlainText();
        return QString();
    }

    void setEditorText(const QString& text) {
        if (lineEdit) {
            lineEdit->setText(text);
        } else if (textEdit) {
            textEdit->setPlainText(text);
        }
    }

    // Counts UTF-16 units or UTF-8 bytes: U+4E2D is 1 or 3, a character outside the basic plane 2
    // or 4.
    int lengthOf(const QString& text) const { return countCharacters ? text.size() : text.toUtf8().size(); }

    // Shows `text` elided in the label and keeps it whole.
    void showInLabel(const QString& text) {
        fullText = text;
        // Applies the style sheet's font first; otherwise the text would be measured with the
        // wrong one.
        label->ensurePolished();
        const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, maxDisplayWidth);
        qCDebug(lcEditableLabel).noquote() << "--------------------------------" << maxDisplayWidth << shown;
        label->setText(shown);
        label->setToolTip(plainToolTip(text));
    }

    // The length rule: input beyond the limit is removed before the cursor, whole characters
    // at a time, until the text fits or nothing is left before the cursor. The cut is one
    // edit however much was pasted.
    void applyLengthRule() {
        // The edits below emit textChanged, which leads back here; the flag ends that inner call
        // at once. A negative limit means none.
        if (maxLength < 0 || cutting || !editor()) return;
        cutting = true;
        bool cut = false;
        for (;;) {
            const QString text = editorText();
            const int excess = lengthOf(text) - maxLength;
            if (excess <= 0) break;
            const int cursor = lineEdit ? lineEdit->cursorPosition() : textEdit->textCursor().position();
            int start = cursor;
            int removed = 0;
            // Walks back from the cursor until enough is gone. With a limit of 5 bytes, "abcd"
            // plus U+4E2D has 7: the excess is 2, the last character frees 3, and "abcd" remains.
            while (removed < excess && start > 0) {
                int units = 1;
                // Both halves of a surrogate pair go together; half a pair is no character.
                if (start >= 2 && text.at(start - 1).isLowSurrogate() && text.at(start - 2).isHighSurrogate())
                    units = 2;
                start -= units;
                removed += lengthOf(text.mid(start, units));
            }
            // Nothing is left before the cursor. The text behind it stays, even if it is still too
            // long, and without this exit the loop would not end.
            if (start == cursor) break;
            if (lineEdit) {
                // The negative length selects backwards from the cursor. Deleting the selection
                // keeps the undo history, which setText would clear.
                lineEdit->setSelection(cursor, start - cursor);
                lineEdit->backspace();
            } else {
                QTextCursor textCursor = textEdit->textCursor();
                textCursor.setPosition(cursor);
                textCursor.setPosition(start, QTextCursor::KeepAnchor);
                textCursor.deletePreviousChar();
                textEdit->setTextCursor(textCursor);
            }
            cut = true;
        }
        cutting = false;
        if (countCharacters && lineEdit)
            qCDebug(lcEditableLabel).noquote()
                << "---------------------- textSize:----------------" << lineEdit->text().size();
        if (cut && !lengthTip.isEmpty())
            QToolTip::showText(editor()->mapToGlobal(QPoint(0, 0)), lengthTip, editor());
    }

    // Takes the parts of an earlier createLayout out of the widget; they go once control is
    // back in the event loop, so a call from one of their own signals is safe.
    void retireParts() {
        // The parts are children of the widget, not of the layout, and survive this. The old
        // layout has to go because a widget does not accept a second one.
        delete q->layout();
        for (QWidget* part : {static_cast<QWidget*>(label), static_cast<QWidget*>(lineEdit),
                              static_cast<QWidget*>(textEdit)}) {
            if (!part) continue;
            // Comes before hide(): hiding a focused editor sends FocusOut, which eventFilter would
            // take for the end of editing.
            part->removeEventFilter(q);
            QObject::disconnect(part, nullptr, q, nullptr);
            part->hide();
            part->deleteLater();
        }
        label = nullptr;
        lineEdit = nullptr;
        textEdit = nullptr;
    }

    EditableLabel* q;
    int maxLength = -1;
    bool countCharacters = false;
    int maxDisplayWidth = kDefaultDisplayWidth;
    QString lengthTip;
    bool allowEmpty = true;
    QString allowEmptyTip;
    bool enterToFinish = true;
    bool editable;
    bool highlight = false;
    bool singleLine = true;
    bool clickToEdit = true;
    bool finishOnFocusOut = true;
    QRegExp regExp;
    QTextEdit* textEdit = nullptr;
    QLineEdit* lineEdit = nullptr;
    KVLabel* label = nullptr;
    // The whole text; the label shows it elided.
    QString fullText;
    // Set while the length rule edits the text itself.
    bool cutting = false;
    // Set while the parts switch: the editor may lose focus on the way, which is no end of
    // editing by the user.
    bool switching = false;
};

EditableLabel::EditableLabel(QWidget* parent, bool editable)
    : QWidget(parent), d(std::make_shared<EditableLabelPrivate>(this, editable)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

EditableLabel::~EditableLabel() = default;

// Can be called again to change the mode. Only fullText carries over; input in an open editor that
// handSwitch(true) has not stored is dropped with the old parts.
void EditableLabel::createLayout(bool singleLine, bool clickToEdit, bool finishOnFocusOut) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    const QString text = d->fullText;
    d->retireParts();
    d->singleLine = singleLine;
    d->clickToEdit = clickToEdit;
    d->finishOnFocusOut = finishOnFocusOut;

    d->label = new KVLabel(this);
    d->label->setTextFormat(Qt::PlainText);
    d->label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The parts take the widget's size as it is now. The heights are fixed, so a later change of
    // the widget's height does not reach them.
    d->label->setMinimumWidth(width());
    d->label->setFixedHeight(height());
    d->label->setCursor(d->editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (clickToEdit) connect(d->label, &KVLabel::clicked, this, [this] { handSwitch(false); });
    if (d->highlight) d->label->setStyleSheet(QString::fromLatin1(kHighlightStyle));

    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(d->label, 1);

    if (d->editable) {
        if (singleLine) {
            d->lineEdit = new QLineEdit(this);
            d->lineEdit->setMinimumWidth(width());
            d->lineEdit->setFixedHeight(height());
            d->lineEdit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            // Connected before the text is set below, so that carried-over text passes through the
            // length rule too.
            connect(d->lineEdit, &QLineEdit::textChanged, this, [this] { d->applyLengthRule(); });
        } else {
            d->textEdit = new QTextEdit(this);
            d->textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            d->textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            connect(d->textEdit, &QTextEdit::textChanged, this, [this] { d->applyLengthRule(); });
        }
        d->editor()->installEventFilter(this);
        layout->addWidget(d->editor(), 1);
    }
    setLayout(layout);
    // The text of earlier parts carries over to the new ones.
    if (d->editable) {
        d->setEditorText(text);
        // Starts with the label showing and the editor hidden.
        handSwitch(true);
    } else {
        d->showInLabel(text);
    }
}

// Takes full effect only at the next createLayout, which creates the editor and applies the
// highlight colour. Turning editing on for parts built without an editor leaves handSwitch without
// effect.
void EditableLabel::setEditable(bool editable, bool changeColor) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->editable = editable;
    d->highlight = changeColor;
}

void EditableLabel::setMaxLength(int length, bool bIsCharLength) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    // Checked at the next change of the editor's text; what is already there is not cut now.
    d->maxLength = length;
    d->countCharacters = bIsCharLength;
}

void EditableLabel::setLengthTips(const QString& tips) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->lengthTip = tips;
}

// Tested against the whole text when the editor loses focus; an empty pattern accepts everything.
void EditableLabel::setTextRegex(const QRegExp& regexp) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->regExp = regexp;
}

void EditableLabel::allowEmpty(bool value, QString tips) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->allowEmpty = value;
    d->allowEmptyTip = tips;
}

void EditableLabel::setMaxDisplayWidth(int width) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->maxDisplayWidth = width;
}

void EditableLabel::setEnterToFinish(bool enterToFinish) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    d->enterToFinish = enterToFinish;
}

void EditableLabel::setText(const QString& text) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    if (!d->label) return;
    d->showInLabel(text);
    // The editor gets the text as well, so that a later switch to the label, which reads the
    // editor, does not bring back an old one.
    if (d->editable) d->setEditorText(text);
}

QString EditableLabel::text() const {
    return d->fullText;
}

QString EditableLabel::editText() const {
    // Gives the editor's text even while the label shows. Without an editor it is the label's
    // text, which may be elided, unlike text().
    if (d->editable && d->editor()) return d->editorText();
    return d->label ? d->label->text() : QString();
}

void EditableLabel::undo() {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    if (d->lineEdit) d->lineEdit->undo();
    if (d->textEdit) d->textEdit->undo();
}

// Passes the text from one part to the other and makes that part visible. Input becomes the value
// of text() only here, on the way to the label.
void EditableLabel::handSwitch(bool toLabel) {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO << toLabel;
    QWidget* editor = d->editor();
    if (!d->editable || !d->label || !editor) return;
    // Disabling or hiding the focused editor sends FocusOut; without the flag eventFilter would
    // handle it and switch again.
    d->switching = true;
    d->label->setEnabled(toLabel);
    d->label->setVisible(toLabel);
    editor->setEnabled(!toLabel);
    editor->setVisible(!toLabel);
    if (toLabel) {
        d->showInLabel(d->editorText());
    } else {
        // A text of white space alone opens an empty editor.
        const QString text = d->fullText.trimmed().isEmpty() ? QString() : d->fullText;
        d->setEditorText(text);
        // setPlainText leaves the cursor at the start; the line edit's setText already puts it at
        // the end.
        if (d->textEdit) d->textEdit->moveCursor(QTextCursor::End);
    }
    // Only the editor can take it: it is disabled when the label shows.
    editor->setFocus();
    d->switching = false;
}

bool EditableLabel::isEditing() const {
    const QWidget* editor = d->editor();
    // isHidden follows handSwitch even while the window itself is not shown, where isVisible would
    // be false.
    return editor && !editor->isHidden();
}

// The point is relative to the top left corner of the part that is showing, not to this widget.
bool EditableLabel::isContain(QPoint point) const {
    if (d->label && !d->label->isHidden()) return QRect(QPoint(0, 0), d->label->size()).contains(point);
    const QWidget* editor = d->editor();
    return editor && QRect(QPoint(0, 0), editor->size()).contains(point);
}

void EditableLabel::clearFocus() {
    qCDebug(lcEditableLabel).noquote() << Q_FUNC_INFO;
    QWidget* editor = d->editor();
    // The editor's FocusOut then runs through eventFilter, which applies its checks and may end
    // the editing.
    if (d->label && d->label->isHidden() && editor) editor->clearFocus();
}

QLineEdit* EditableLabel::getLineEdit() const {
    return d->lineEdit;
}

KVLabel* EditableLabel::getLabelWidget() {
    return d->label;
}

bool EditableLabel::eventFilter(QObject* watched, QEvent* event) {
    if (!d->editable || !watched || watched != d->editor()) return QWidget::eventFilter(watched, event);
    qCDebug(lcEditableLabel) << watched << event->type();

    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && d->enterToFinish) {
            // Switches before the signal, so that a receiver already finds the new text in text().
            // The FocusOut on the way is ignored because of `switching`.
            handSwitch(true);
            event->accept();
            emit enterKeyPressed();
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::FocusOut || d->switching) return false;

    const QString text = d->editorText();
    // A receiver of textChanged may delete this widget. After each emit the pointer is tested
    // before any member is used again.
    const QPointer<EditableLabel> self(this);
    // White space alone counts as empty. The signal carries an empty string, then undo takes back
    // the editor's last step and handSwitch stores what the editor holds after it.
    if (!d->allowEmpty && text.simplified().isEmpty()) {
        emit textChanged(text.simplified());
        if (!self) return true;
        undo();
        handSwitch(true);
        setFocus();
        activateWindow();
        return false;
    }
    // The pattern has to match from end to end: with [0-9]+ the text "12" is accepted, while "12a"
    // leaves the editor open.
    if (d->regExp.isEmpty() || d->regExp.exactMatch(text)) {
        if (text != d->label->text()) {
            emit textChanged(text);
            if (!self) return true;
        }
        if (d->finishOnFocusOut) handSwitch(true);
        event->accept();
        return true;
    }
    // Not matching the expression: the editor stays open with the text.
    return false;
}
