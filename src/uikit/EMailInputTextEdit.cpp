/*
 * Turns typed, pasted and suggested addresses into blocks and keeps the block list in step with
 * the document. keyPress hands each key to a rule of the private class; a rule that edits changes
 * text and container together inside an EditScope, whose end sends a single startTyping. The rules
 * turn on lastBeginPos, the border between the blocks and the tail: text is committed at it, and
 * input-method or dropped text aimed before it is moved to the end.
 */
#include "uikit/EMailInputTextEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "uikit/KVToast.h"
#include "uikit/MailAddress.h"
#include "uikit/MailBlock.h"

namespace {
Q_LOGGING_CATEGORY(lcEmailInput, "kv.ui.emailinput")

constexpr int kDefaultToastMs = 1500;
}  // namespace

// Holds the block list and the key rules. Positions are document positions: a block covers
// beginPos up to, but not including, nextPos, and endPos is nextPos - 1. Each new block begins
// where the last one ends, so the blocks lie end to end from 0 and the tail follows them.
class EMailInputTextEditPrivate {
public:
    explicit EMailInputTextEditPrivate(EMailInputTextEdit* q) : q(q) {}

    // The rules change the text in several steps; the tail is reported once, when the rule is
    // done and the blocks are in step with the text again.
    class EditScope {
    public:
        explicit EditScope(EMailInputTextEditPrivate* d) : d_(d) { ++d_->editDepth; }
        ~EditScope() {
            // Scopes nest, and only the outermost one reports. The flag is cleared before the
            // signal so that a receiver which edits the text again starts from a clean state.
            if (--d_->editDepth == 0 && d_->changedInEdit) {
                d_->changedInEdit = false;
                emit d_->q->startTyping(d_->lastInputText(false));
            }
        }
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        EMailInputTextEditPrivate* d_;
    };

    void onTextChanged();
    void onSemicolon();
    bool onBackspace();
    void selectionBackspace(QTextCursor* cursor);
    bool signalBackspace(QTextCursor* cursor);
    bool onLeft();
    bool onRight();
    void onPaste();
    void pasteOneMailbox(const QString& address);
    bool selectBlockIfExist(int position);
    bool isValidEmail(const QString& address) const { return kvuicommon::isValidMailAddress(address); }
    void emailAdreesIsExist();
    void emailAdreesIsUnvalid(const QString&) {}
    QString lastInputText(bool remove);
    int lastBeginPos() const { return container.size() ? container.lastBlock().nextPos : 0; }
    int lastCursorPosition() const;
    bool isLastCursor(const QTextCursor& cursor) const { return cursor.position() == lastCursorPosition(); }
    // Whether text put in at the cursor would land among the blocks.
    bool cursorInBlocks(const QTextCursor& cursor) const;

    EMailInputTextEdit* q;
    MailboxBlockContainer container;
    int toastMs = kDefaultToastMs;
    int editDepth = 0;
    bool changedInEdit = false;
};

int EMailInputTextEditPrivate::lastCursorPosition() const {
    QTextCursor end(q->document());
    end.movePosition(QTextCursor::End);
    return end.position();
}

bool EMailInputTextEditPrivate::cursorInBlocks(const QTextCursor& cursor) const {
    // A selection that starts in a block and ends in the tail counts too, because inserting would
    // replace the part in the block. A cursor exactly at lastBeginPos is already in the tail.
    return std::min(cursor.selectionStart(), cursor.position()) < lastBeginPos();
}

void EMailInputTextEditPrivate::onTextChanged() {
    if (editDepth > 0) {
        changedInEdit = true;
        return;
    }
    emit q->startTyping(lastInputText(false));
}

// Returns the text between the last block and the cursor, not up to the end of the document, and
// with `remove` also takes it out. With the blocks ending at 9 and "bob" behind them, a cursor at
// 11 gives "bo" and leaves the "b". textCursor() is a copy, so without `remove` the visible cursor
// does not move.
QString EMailInputTextEditPrivate::lastInputText(bool remove) {
    QTextCursor cursor = q->textCursor();
    const int begin = lastBeginPos();
    if (cursor.position() > begin) {
        const int end = cursor.position();
        cursor.setPosition(begin);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
    } else if (cursor.selectionStart() < begin) {
        // A selection that reaches into the blocks is no tail; taking it out would cut a
        // block's text away from the block. Removing only drops the selection.
        if (remove) {
            cursor.setPosition(cursor.selectionEnd());
            q->setTextCursor(cursor);
        }
        return QString();
    }
    // With the cursor exactly at the tail's start this is either empty or a selection made
    // backwards from within the tail.
    const QString raw = cursor.selectedText();
    if (remove) {
        cursor.removeSelectedText();
        q->setTextCursor(cursor);
    }
    return raw;
}

// Commits the typed text as a block. The text is taken out first and then either put back
// unchanged (not an address), left out (duplicate) or replaced by the block's display text. The
// scope hides these steps from the receivers of startTyping, who would otherwise see an empty tail
// in between.
void EMailInputTextEditPrivate::onSemicolon() {
    EditScope scope(this);
    const int begin = lastBeginPos();
    const QString raw = lastInputText(true);
    const QString candidate = raw.simplified();
    QTextCursor cursor = q->textCursor();
    if (!isValidEmail(candidate)) {
        cursor.insertText(raw);
        q->setTextCursor(cursor);
        emailAdreesIsUnvalid(candidate);
        return;
    }
    if (container.containName(candidate)) {
        emailAdreesIsExist();
        return;
    }
    MailBlock block;
    block.name = candidate;
    block.display = MailBlock::formatDisplayByName(candidate);
    QString inserted = block.display;
    // One white-space character at each end stays in the text and belongs to the block. A display
    // text of 9 characters with a space on both sides, begun at 0, gives nextPos 11 and endPos 10,
    // so the positions must come from the cursor and not from the display text's length.
    if (raw.front().isSpace()) inserted.prepend(raw.front());
    if (raw.back().isSpace()) inserted.append(raw.back());
    cursor.insertText(inserted);
    q->setTextCursor(cursor);
    block.beginPos = begin;
    block.nextPos = cursor.position();
    block.endPos = block.nextPos - 1;
    container.push(block);
}

// On true the block is gone from the container and its text from the document. On false nothing
// has changed and keyPress decides: it still swallows the key when there is a selection or the
// cursor is among the blocks, so a partly selected block stays whole.
bool EMailInputTextEditPrivate::onBackspace() {
    EditScope scope(this);
    QTextCursor cursor = q->textCursor();
    if (cursor.hasSelection()) {
        if (container.size() && cursor.position() <= container.lastBlock().endPos) {
            // Among the blocks only a whole selected block goes.
            const int start = cursor.selectionStart();
            const int end = cursor.selectionEnd();
            if (!container.find([&](const MailBlock& b) { return b.beginPos == start && b.nextPos == end; },
                                nullptr))
                return false;
        }
        selectionBackspace(&cursor);
    } else if (!signalBackspace(&cursor)) {
        return false;
    }
    cursor.removeSelectedText();
    q->setTextCursor(cursor);
    return true;
}

void EMailInputTextEditPrivate::selectionBackspace(QTextCursor* cursor) {
    // Blocks go whole: the deletion takes in every block the selection touches, and the blocks
    // are removed from the last to the first so that those behind close up on the first one.
    int start = cursor->selectionStart();
    int end = cursor->selectionEnd();
    // Holds copies, so the loop below reads the positions from before any removal; those still fit
    // the text, which onBackspace cuts only afterwards. With blocks 0-9 and 9-20, a selection of
    // 5-25 grows to 0-25, while 9-25 leaves the first block alone.
    QVector<MailBlock> touched;
    for (const MailBlock& b : container.blocks()) {
        if (b.beginPos < end && b.nextPos > start) touched.push_back(b);
    }
    for (auto it = touched.crbegin(); it != touched.crend(); ++it) {
        start = std::min(start, it->beginPos);
        end = std::max(end, it->nextPos);
        container.removeByNextedPosition(it->nextPos);
    }
    cursor->setPosition(start);
    cursor->setPosition(end, QTextCursor::KeepAnchor);
}

// Only drops the block from the container and selects its text; onBackspace then deletes the
// selection.
bool EMailInputTextEditPrivate::signalBackspace(QTextCursor* cursor) {
    MailBlock block;
    if (!container.previousBlock(cursor->position(), &block)) return false;
    // The block's whole span, with the white space it was committed with.
    cursor->setPosition(block.beginPos, QTextCursor::KeepAnchor);
    container.removeByNextedPosition(block.nextPos);
    return true;
}

bool EMailInputTextEditPrivate::selectBlockIfExist(int position) {
    MailBlock block;
    if (!container.currentBlock(position, &block)) return false;
    qCDebug(lcEmailInput) << "select block:" << block.name;
    QTextCursor cursor = q->textCursor();
    cursor.setPosition(block.beginPos);
    // The cursor ends up at nextPos with the anchor at beginPos. The arrow and backspace rules
    // start from this position when a block is selected.
    cursor.setPosition(block.nextPos, QTextCursor::KeepAnchor);
    q->setTextCursor(cursor);
    return true;
}

bool EMailInputTextEditPrivate::onLeft() {
    const QTextCursor cursor = q->textCursor();
    MailBlock block;
    if (!container.previousBlock(cursor.position(), &block)) return false;
    // From a selected block to the one before (the first stays); from the tail start to the
    // last block.
    const int target = cursor.hasSelection() ? std::max(0, block.beginPos - 1) : block.endPos;
    selectBlockIfExist(target);
    return true;
}

bool EMailInputTextEditPrivate::onRight() {
    QTextCursor cursor = q->textCursor();
    const int pos = cursor.position();
    MailBlock block;
    if (container.currentBlock(pos, &block)) {
        int target = pos;
        if (cursor.hasSelection()) {
            // The first step only collapses the selection to its far end.
            QTextCursor moved = cursor;
            moved.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, block.endPos - pos + 1);
            target = moved.position();
        }
        selectBlockIfExist(target);
        return true;
    }
    // Leaving the last block with text behind it: the cursor goes to the start of the tail instead
    // of past its first character.
    if (container.size() && cursor.hasSelection() && lastCursorPosition() > container.lastBlock().nextPos) {
        cursor.setPosition(container.lastBlock().nextPos);
        q->setTextCursor(cursor);
        return true;
    }
    // No tail text to enter, so the selection is dropped at the end of the text. The key then goes
    // on to the text edit.
    if (cursor.hasSelection()) {
        cursor.movePosition(QTextCursor::End);
        q->setTextCursor(cursor);
    }
    return false;
}

void EMailInputTextEditPrivate::onPaste() {
    const QStringList addresses =
        kvuicommon::splitPastedAddresses(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    if (addresses.isEmpty()) return;
    EditScope scope(this);
    // The blocks go in before the tail, which stays uncommitted after them with the cursor
    // where it was in it.
    const QTextCursor before = q->textCursor();
    // The cursor's distance into the tail; a selection or a cursor among the blocks counts as 0.
    // With the tail at 9 and the cursor at 11 the offset is 2, and after a pasted block of 9
    // characters the cursor is set to 18 + 2 = 20.
    const int offset = before.hasSelection() ? 0 : std::max(0, before.position() - lastBeginPos());
    for (const QString& address : addresses) pasteOneMailbox(address);
    QTextCursor after = q->textCursor();
    after.setPosition(std::min(lastBeginPos() + offset, lastCursorPosition()));
    q->setTextCursor(after);
}

// Puts the block at the border, so that tail text moves back behind it. The address is taken as
// given, without isValidEmail; only a duplicate is refused.
void EMailInputTextEditPrivate::pasteOneMailbox(const QString& address) {
    if (container.containName(address)) {
        emailAdreesIsExist();
        return;
    }
    EditScope scope(this);
    MailBlock block;
    block.name = address;
    block.display = MailBlock::formatDisplayByName(address);
    block.beginPos = lastBeginPos();
    block.nextPos = block.beginPos + block.display.size();
    block.endPos = block.nextPos - 1;
    QTextCursor cursor = q->textCursor();
    // Setting the position also drops a selection, which insertText would replace.
    cursor.setPosition(block.beginPos);
    container.push(block);
    cursor.insertText(block.display);
    q->setTextCursor(cursor);
}

void EMailInputTextEditPrivate::emailAdreesIsExist() {
    KVToast::instance()->showInWidget(q, QObject::tr("不能重复输入相同的邮箱"), toastMs);
}

EMailInputTextEdit::EMailInputTextEdit(QWidget* parent)
    : KVTextEdit(parent), d(std::make_unique<EMailInputTextEditPrivate>(this)) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // An undo would bring back text without bringing back its block in the container.
    setUndoRedoEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The selection keeps the style's own highlight colours.
    connect(this, &QTextEdit::textChanged, this, [this] { d->onTextChanged(); });
}

EMailInputTextEdit::~EMailInputTextEdit() = default;

// The order matters: the rules for commit, deletion, arrows and paste get the key first, and what
// they leave falls to the general test at the end.
bool EMailInputTextEdit::keyPress(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Semicolon || key == Qt::Key_Return || key == Qt::Key_Enter ||
        event->text() == QLatin1String(";")) {
        d->onSemicolon();
        return true;
    }
    if ((key == Qt::Key_Backspace && d->onBackspace()) || (key == Qt::Key_Left && d->onLeft()) ||
        (key == Qt::Key_Right && d->onRight()))
        return true;
    if (event->matches(QKeySequence::Paste)) {
        d->onPaste();
        return true;
    }
    // Swallowed everywhere, in the tail too, since these edits would bypass the container.
    if (event->matches(QKeySequence::Delete) || event->matches(QKeySequence::Undo) ||
        event->matches(QKeySequence::Redo))
        return true;
    // Tab moves the focus on and Escape goes to the window; neither edits the text.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) return false;
    // Whatever remains reaches the text edit only without a selection and behind the last block.
    // With one block at 0-9, position 8 is swallowed and 9 passes.
    const QTextCursor cursor = textCursor();
    return cursor.hasSelection() ||
           (d->container.size() && cursor.position() <= d->container.lastBlock().endPos);
}

void EMailInputTextEdit::enterClickFromDDList(const QString& address) {
    // Joins the removal of the typed text and the new block into one report.
    EMailInputTextEditPrivate::EditScope scope(d.get());
    d->lastInputText(true);
    d->pasteOneMailbox(address);
}

QStringList EMailInputTextEdit::getSimpleEmails() const {
    return d->container.getNames();
}

QStringList EMailInputTextEdit::getFormatedEmails() const {
    return d->container.getDisplayes(true);
}

void EMailInputTextEdit::clearText() {
    // A report caused by this is empty even while the blocks are still held, because the cursor at
    // 0 is not behind lastBeginPos.
    clear();
}

void EMailInputTextEdit::clearContainer() {
    d->container.clear();
}

const MailboxBlockContainer& EMailInputTextEdit::blocks() const {
    return d->container;
}

void EMailInputTextEdit::setToastDurationMs(int ms) {
    d->toastMs = ms;
}

void EMailInputTextEdit::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so a press cannot put the cursor inside a block.
    QTextCursor cursor = cursorForPosition(event->pos());
    if (d->isLastCursor(cursor)) {
        setTextCursor(cursor);
        return;
    }
    d->selectBlockIfExist(cursor.position());
}

void EMailInputTextEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press too: no word selection among the blocks.
    mousePressEvent(event);
}

void EMailInputTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    QTextCursor cursor = textCursor();
    // Text still being composed counts as well, since it is shown at the cursor. Events without
    // text leave the cursor and selection alone.
    const bool writes = !event->commitString().isEmpty() || !event->preeditString().isEmpty();
    if (writes && d->cursorInBlocks(cursor)) {
        cursor.movePosition(QTextCursor::End);
        setTextCursor(cursor);
    }
    // The start is relative to the cursor: with the tail at 9 and the cursor at 10, a start of -3
    // would overwrite block text from 7 on.
    if (event->replacementLength() > 0 && cursor.position() + event->replacementStart() < d->lastBeginPos()) {
        // A replacement that reaches back into the blocks is taken as a plain commit.
        QInputMethodEvent plain(event->preeditString(), event->attributes());
        plain.setCommitString(event->commitString());
        KVTextEdit::inputMethodEvent(&plain);
        return;
    }
    KVTextEdit::inputMethodEvent(event);
}

void EMailInputTextEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return;
    QTextCursor cursor = textCursor();
    // Moving to the end also drops the selection, so insertText replaces nothing in a block. Only
    // plain text is taken.
    if (d->cursorInBlocks(cursor)) cursor.movePosition(QTextCursor::End);
    cursor.insertText(source->text());
    setTextCursor(cursor);
}
