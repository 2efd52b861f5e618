// The committed addresses of the e-mail field: one block of text per address, and the ordered
// list of blocks that the field keeps in step with its text. Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// One committed address and where its text stands.
struct MailBlock {
    QString name;      // the address as committed, white space simplified
    QString display;   // formatDisplayByName(name), ends with ";"
    int beginPos = 0;  // first character of the block
    int endPos = 0;    // last character of the block
    int nextPos = 0;   // endPos + 1, the position right after the block

    // The local part (before the first "@"; all of `name` without one), "<", `name`, ">;".
    static QString formatDisplayByName(const QString& name);

    bool isCursorPosIn(int pos, int slack = 0) const {
        return beginPos - slack <= pos && pos <= endPos + slack;
    }
    bool operator==(const MailBlock& other) const;
    bool operator!=(const MailBlock& other) const { return !(*this == other); }
};

// The blocks in text order, which is the order they were committed in. The tail of the text
// starts at the last block's nextPos, or at 0 without blocks.
class MailboxBlockContainer {
public:
    using Predicate = std::function<bool(const MailBlock&)>;

    void push(const MailBlock& block) { blocks_.push_back(block); }
    void clear() { blocks_.clear(); }
    int size() const { return int(blocks_.size()); }
    // Only while there is one.
    const MailBlock& lastBlock() const { return blocks_.back(); }
    const QVector<MailBlock>& blocks() const { return blocks_; }

    bool contains(const MailBlock& block) const;
    // Exact, case-sensitive.
    bool containName(const QString& address) const;
    bool containDisplayName(const QString& text) const;
    QStringList getNames() const;
    // The display texts, each without its last character when `chop` is set.
    QStringList getDisplayes(bool chop) const;

    // Each copies the first block found into `out`; false when there is none.
    bool find(const Predicate& predicate, MailBlock* out) const;
    // The first block that holds `pos` (within `slack`).
    bool currentBlock(int pos, MailBlock* out, int slack = 0) const;
    // The block that ends right before `pos` (its nextPos is `pos`).
    bool previousBlock(int pos, MailBlock* out) const;

    // Each removes the first block found, after laying the ones behind it end to end from its
    // beginPos; false when there is none.
    bool removeByDisplay(const QString& text);
    bool removeByInsidedPosition(int pos, int slack = 0);
    bool removeByNextedPosition(int pos);
    // The renumbering of the blocks behind `block` before it goes.
    void updatePositionBeforeRemove(const MailBlock& block);

    // Shift the blocks behind `pos` by one character typed or deleted at `pos`.
    void updatePosWhenInputOneKey(int pos) { updatePositionWhenKeyPress(pos, true); }
    void updatePosWhenDeleteOneKey(int pos) { updatePositionWhenKeyPress(pos, false); }

private:
    void updatePositionWhenKeyPress(int pos, bool input);
    bool removeFound(const Predicate& predicate);

    QVector<MailBlock> blocks_;
};
