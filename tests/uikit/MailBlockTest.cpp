// The blocks of the e-mail field without a widget: the block text, the container's look-ups
// and its renumbering, and the address check with the reading of pasted text.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EmailEntryRig.h"
#include "uikit/MailAddress.h"
#include "uikit/MailBlock.h"

namespace {

using kvguitest::Span;

MailBlock block(const QString& name, int begin) {
    MailBlock b;
    b.name = name;
    b.display = MailBlock::formatDisplayByName(name);
    b.beginPos = begin;
    b.nextPos = begin + b.display.size();
    b.endPos = b.nextPos - 1;
    return b;
}

// Reduces the blocks to name and positions, so the expected lists below need not repeat the
// display text.
std::vector<Span> spansOf(const MailboxBlockContainer& c) {
    std::vector<Span> spans;
    for (const MailBlock& b : c.blocks()) spans.push_back({b.name, b.beginPos, b.endPos, b.nextPos});
    return spans;
}

// "a<a@x.org>;" (11), "bb<bb@x.org>;" (13), "c<c@x.org>;" (11), end to end from 0.
MailboxBlockContainer threeBlocks() {
    // Each start is the nextPos of the block before it, and the last block's nextPos is 35. The
    // position numbers in the tests below rest on this layout.
    MailboxBlockContainer c;
    c.push(block(QStringLiteral("a@x.org"), 0));
    c.push(block(QStringLiteral("bb@x.org"), 11));
    c.push(block(QStringLiteral("c@x.org"), 24));
    return c;
}

TEST(MailBlock, DisplayIsLocalPartAndAddress) {
    EXPECT_EQ(MailBlock::formatDisplayByName(QStringLiteral("abc@example.com")),
              QStringLiteral("abc<abc@example.com>;"));
    // The local part stops at the first @, so the second one stays in the address only. Without an
    // @ the whole text stands on both sides, and a leading @ leaves the local part empty.
    EXPECT_EQ(MailBlock::formatDisplayByName(QStringLiteral("a@b@c.org")), QStringLiteral("a<a@b@c.org>;"));
    EXPECT_EQ(MailBlock::formatDisplayByName(QStringLiteral("noat")), QStringLiteral("noat<noat>;"));
    EXPECT_EQ(MailBlock::formatDisplayByName(QStringLiteral("@x.org")), QStringLiteral("<@x.org>;"));
}

TEST(MailBlock, CursorInsideWithSlackAndEquality) {
    const MailBlock b = block(QStringLiteral("a@x.org"), 5);  // 5..15, next 16
    // Pairs of position and slack. Slack widens the block at both ends: with 1, positions 4 and 16
    // count as inside 5..15, while 3 and 17 still do not.
    const std::vector<std::pair<int, int>> inside = {{5, 0}, {15, 0}, {4, 1}, {16, 1}};
    const std::vector<std::pair<int, int>> outside = {{4, 0}, {16, 0}, {3, 1}, {17, 1}};
    for (const auto& [pos, slack] : inside) EXPECT_TRUE(b.isCursorPosIn(pos, slack)) << pos << " " << slack;
    for (const auto& [pos, slack] : outside) EXPECT_FALSE(b.isCursorPosIn(pos, slack)) << pos << " " << slack;
    // Only nextPos changes, which shows that equality looks at positions and not just at the name.
    MailBlock moved = b;
    moved.nextPos += 1;
    EXPECT_EQ(b, block(QStringLiteral("a@x.org"), 5));
    EXPECT_NE(b, moved);
}

TEST(MailboxBlockContainer, LookUps) {
    const MailboxBlockContainer c = threeBlocks();
    EXPECT_EQ(c.size(), 3);
    EXPECT_EQ(c.lastBlock().name, QStringLiteral("c@x.org"));
    EXPECT_TRUE(c.contains(block(QStringLiteral("bb@x.org"), 11)));
    // Same name, but one position further on: contains() compares the whole block, whereas
    // containName() below needs the name alone, in the same case.
    EXPECT_FALSE(c.contains(block(QStringLiteral("bb@x.org"), 12)));
    EXPECT_TRUE(c.containName(QStringLiteral("bb@x.org")));
    EXPECT_FALSE(c.containName(QStringLiteral("BB@x.org")));
    EXPECT_TRUE(c.containDisplayName(QStringLiteral("bb<bb@x.org>;")));
    // The display look-up wants the closing semicolon; getDisplayes(true) returns the texts
    // without it.
    EXPECT_FALSE(c.containDisplayName(QStringLiteral("bb<bb@x.org>")));
    EXPECT_EQ(c.getNames(), (QStringList{"a@x.org", "bb@x.org", "c@x.org"}));
    EXPECT_EQ(c.getDisplayes(false), (QStringList{"a<a@x.org>;", "bb<bb@x.org>;", "c<c@x.org>;"}));
    EXPECT_EQ(c.getDisplayes(true), (QStringList{"a<a@x.org>", "bb<bb@x.org>", "c<c@x.org>"}));

    struct Case {
        int pos;
        QString current;   // "" when none
        QString previous;  // "" when none
    };
    // A previous block is found only where pos equals its nextPos. At 11 both look-ups hit, as "a"
    // ends where "bb" begins; at 23, the semicolon of "bb", only the current one does. At 35 the
    // text is over, so "c" is previous and nothing is current.
    const Case cases[] = {
        {0, "a@x.org", ""},
        {10, "a@x.org", ""},
        {11, "bb@x.org", "a@x.org"},
        {23, "bb@x.org", ""},
        {24, "c@x.org", "bb@x.org"},
        {35, "", "c@x.org"},
        {36, "", ""},
        {-1, "", ""},
    };
    for (const Case& k : cases) {
        MailBlock out;
        // The name is read only after a hit, so a miss compares as an empty string.
        EXPECT_EQ(c.currentBlock(k.pos, &out) ? out.name : QString(), k.current) << k.pos;
        EXPECT_EQ(c.previousBlock(k.pos, &out) ? out.name : QString(), k.previous) << k.pos;
    }
    // A failed search must leave the output block as it was, so it starts with a name the
    // container does not hold. A hit fills in the positions too.
    MailBlock out = block(QStringLiteral("kept@x.org"), 0);
    EXPECT_FALSE(c.find([](const MailBlock& b) { return b.name.startsWith('z'); }, &out));
    EXPECT_EQ(out.name, QStringLiteral("kept@x.org"));
    EXPECT_TRUE(c.find([](const MailBlock& b) { return b.name.startsWith('b'); }, &out));
    EXPECT_EQ(out, block(QStringLiteral("bb@x.org"), 11));
    // 35 is one past the last character of "c", which the table above counts as no current block;
    // slack 1 brings it in.
    EXPECT_TRUE(c.currentBlock(35, &out, 1));
    EXPECT_EQ(out.name, QStringLiteral("c@x.org"));
}

// After a removal the blocks behind close the gap. Taking out the middle block, 13 long, moves "c"
// from 24 to 11. A call that matches nothing returns false and leaves every position alone.
TEST(MailboxBlockContainer, RemovalLaysTheRestEndToEnd) {
    struct Case {
        const char* what;
        std::function<bool(MailboxBlockContainer&)> remove;
        bool removed;
        std::vector<Span> left;
    };
    // Position 15 lies inside "bb" (11..23). The nexted look-up wants an exact nextPos: 35 belongs
    // to "c", while 12 belongs to no block.
    const std::vector<Case> cases = {
        {"first by display",
         [](auto& c) { return c.removeByDisplay("a<a@x.org>;"); },
         true,
         {{"bb@x.org", 0, 12, 13}, {"c@x.org", 13, 23, 24}}},
        {"middle inside",
         [](auto& c) { return c.removeByInsidedPosition(15); },
         true,
         {{"a@x.org", 0, 10, 11}, {"c@x.org", 11, 21, 22}}},
        {"last by next",
         [](auto& c) { return c.removeByNextedPosition(35); },
         true,
         {{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}}},
        {"inside with slack",
         [](auto& c) { return c.removeByInsidedPosition(35, 1); },
         true,
         {{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}}},
        {"display without ;",
         [](auto& c) { return c.removeByDisplay("a<a@x.org>"); },
         false,
         {{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}, {"c@x.org", 24, 34, 35}}},
        {"no block ends there",
         [](auto& c) { return c.removeByNextedPosition(12); },
         false,
         {{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}, {"c@x.org", 24, 34, 35}}},
    };
    for (const Case& k : cases) {
        // Removal changes the container, so each case starts from a fresh one.
        MailboxBlockContainer c = threeBlocks();
        EXPECT_EQ(k.remove(c), k.removed) << k.what;
        EXPECT_EQ(spansOf(c), k.left) << k.what;
    }
    MailboxBlockContainer c = threeBlocks();
    c.clear();
    EXPECT_EQ(c.size(), 0);
}

// Typing and deleting treat a block that begins exactly at the given position differently: typing
// at 11 pushes "bb" to 12, deleting at 11 leaves it in place and moves only "c".
TEST(MailboxBlockContainer, OneKeyShiftsTheBlocksBehind) {
    MailboxBlockContainer typed = threeBlocks();
    typed.updatePosWhenInputOneKey(11);  // before the second block: it moves, the first stays
    EXPECT_EQ(spansOf(typed),
              (std::vector<Span>{{"a@x.org", 0, 10, 11}, {"bb@x.org", 12, 24, 25}, {"c@x.org", 25, 35, 36}}));
    MailboxBlockContainer deleted = threeBlocks();
    // Afterwards "c" begins at 23, which is still the endPos of "bb": the call shifts the blocks
    // behind but does not shorten the one that lost a character.
    deleted.updatePosWhenDeleteOneKey(11);  // the second block's first character
    EXPECT_EQ(spansOf(deleted),
              (std::vector<Span>{{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}, {"c@x.org", 23, 33, 34}}));
}

// The accepted endings have two to four letters; one letter, six letters or a trailing digit are
// refused. Surrounding spaces, a semicolon or angle brackets also fail, so a block's display text
// does not pass as an address.
TEST(MailAddress, TheEntrysOwnCheck) {
    const char* valid[] = {"abc@example.com", "A.B_c%d+e-f@sub-d.example.ORG", "x@y.info", "1@2.io"};
    const char* invalid[] = {
        "no-at-sign",       "abc@example", "abc@example.c", "abc@example.museum", " abc@example.com",
        "abc@example.com;", "a b@x.org",   "a@b@x.org",     "abc@x.com1",         "",
        "<a@x.org>",        "a@x..org1"};
    for (const char* a : valid) EXPECT_TRUE(kvuicommon::isValidMailAddress(QString::fromUtf8(a))) << a;
    for (const char* a : invalid) EXPECT_FALSE(kvuicommon::isValidMailAddress(QString::fromUtf8(a))) << a;
}

// One bad piece empties the whole result, as "nonsense" does beside a good address. Text made only
// of separators gives the same empty list, so the list alone does not tell refused text from blank
// text.
TEST(MailAddress, PastedTextGoesInWholeOrNotAtAll) {
    struct Case {
        const char* text;
        QStringList addresses;
    };
    const Case cases[] = {
        {"a@x.com, b@y.org", {"a@x.com", "b@y.org"}},
        {"  a@x.com;;b@y.org\r\n\tc@z.net ,", {"a@x.com", "b@y.org", "c@z.net"}},
        {"a@x.com a@x.com", {"a@x.com", "a@x.com"}},
        {"a@x.com, nonsense", {}},
        {"Ann <a@x.com>", {}},
        {" ;, ", {}},
        {"", {}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(kvuicommon::splitPastedAddresses(QString::fromUtf8(k.text)), k.addresses) << k.text;
}

}  // namespace
