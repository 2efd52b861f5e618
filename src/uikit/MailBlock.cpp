/*
 * Holds the positions of committed addresses in step with a line of text, without touching the
 * text: whoever edits the text makes the matching call here. Lookups go through find, which walks
 * the blocks from the front and stops at the first match. Removals go through removeFound, which
 * closes the gap in the positions before it takes the block out. Keys typed or deleted only shift
 * the blocks behind them.
 */
#include "uikit/MailBlock.h"

QString MailBlock::formatDisplayByName(const QString& name) {
    const int at = name.indexOf(QLatin1Char('@'));
    return (at < 0 ? name : name.left(at)) + QLatin1Char('<') + name + QLatin1String(">;");
}

bool MailBlock::operator==(const MailBlock& other) const {
    // Positions count too, so the same address committed twice makes two different blocks;
    // updatePositionBeforeRemove relies on this to find the right one.
    return name == other.name && display == other.display && beginPos == other.beginPos &&
           endPos == other.endPos && nextPos == other.nextPos;
}

bool MailboxBlockContainer::contains(const MailBlock& block) const {
    return blocks_.contains(block);
}

bool MailboxBlockContainer::containName(const QString& address) const {
    return find([&](const MailBlock& b) { return b.name == address; }, nullptr);
}

bool MailboxBlockContainer::containDisplayName(const QString& text) const {
    return find([&](const MailBlock& b) { return b.display == text; }, nullptr);
}

QStringList MailboxBlockContainer::getNames() const {
    QStringList names;
    for (const MailBlock& b : blocks_) names << b.name;
    return names;
}

QStringList MailboxBlockContainer::getDisplayes(bool chop) const {
    QStringList displays;
    for (const MailBlock& b : blocks_) displays << (chop ? b.display.chopped(1) : b.display);
    return displays;
}

bool MailboxBlockContainer::find(const Predicate& predicate, MailBlock* out) const {
    for (const MailBlock& b : blocks_) {
        if (!predicate(b)) continue;
        // `out` may be null, as the contain... methods pass it, and keeps its old value when
        // nothing matches.
        if (out) *out = b;
        return true;
    }
    return false;
}

bool MailboxBlockContainer::currentBlock(int pos, MailBlock* out, int slack) const {
    return find([&](const MailBlock& b) { return b.isCursorPosIn(pos, slack); }, out);
}

bool MailboxBlockContainer::previousBlock(int pos, MailBlock* out) const {
    return find([&](const MailBlock& b) { return b.nextPos == pos; }, out);
}

bool MailboxBlockContainer::removeByDisplay(const QString& text) {
    return removeFound([&](const MailBlock& b) { return b.display == text; });
}

bool MailboxBlockContainer::removeByInsidedPosition(int pos, int slack) {
    return removeFound([&](const MailBlock& b) { return b.isCursorPosIn(pos, slack); });
}

bool MailboxBlockContainer::removeByNextedPosition(int pos) {
    return removeFound([&](const MailBlock& b) { return b.nextPos == pos; });
}

bool MailboxBlockContainer::removeFound(const Predicate& predicate) {
    for (int i = 0; i < blocks_.size(); ++i) {
        if (!predicate(blocks_[i])) continue;
        // Must come before the removal, since the renumbering finds its starting place by looking
        // the block up in the list.
        updatePositionBeforeRemove(blocks_[i]);
        blocks_.remove(i);
        return true;
    }
    return false;
}

void MailboxBlockContainer::updatePositionBeforeRemove(const MailBlock& block) {
    int i = 0;
    while (i < blocks_.size() && blocks_[i] != block) ++i;
    // With blocks at 0-9, 10-14 and 15-20, removing the first moves the others to 0-4 and 5-10. A
    // block that is not in the list leaves `i` past the end, and nothing moves.
    int begin = block.beginPos;
    for (++i; i < blocks_.size(); ++i) {
        MailBlock& b = blocks_[i];
        const int length = b.endPos - b.beginPos;
        b.beginPos = begin;
        b.endPos = begin + length;
        b.nextPos = b.endPos + 1;
        begin = b.nextPos;
    }
}

void MailboxBlockContainer::updatePositionWhenKeyPress(int pos, bool input) {
    // A character typed at `pos` pushes a block that starts there; one deleted at `pos` only
    // moves the blocks that start after it.
    const int shift = input ? 1 : -1;
    // A block that begins before `pos` keeps its positions even when `pos` lies inside it, so its
    // length never changes here.
    for (MailBlock& b : blocks_) {
        if (b.beginPos > pos || (input && b.beginPos == pos)) {
            b.beginPos += shift;
            b.endPos += shift;
            b.nextPos += shift;
        }
    }
}
