// The e-mail field driven through the entry as in use: committing the tail, pasting, editing
// the blocks with Backspace, Left, Right and the mouse, the keys refused among the blocks, the
// tail reported on every change, and text that does not come as keys kept out of the blocks.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <variant>

#include "EmailEntryRig.h"

namespace {

using kvguitest::Span;
using Rig = kvguitest::EntryRig<EmailInputter>;

// The toast expected when an address that already has a block is committed or pasted again. Toasts
// are compared as whole lists, so both the exact wording and the number of toasts count.
const QString kDuplicate = QStringLiteral("不能重复输入相同的邮箱");

// One thing the user does: keys typed, an input-method commit, or one key.
struct Type {
    // UTF-8, decoded by run() before it reaches the rig.
    const char* text;
};
// Text that arrives in one piece without key events. The table uses it for addresses with blanks,
// because the Space key is refused by the field and could not bring them in.
struct Ime {
    const char* text;
};
using Step = std::variant<Type, Ime, Qt::Key>;

// Plays the steps in order on one rig, so a later step acts on the text, blocks and cursor the
// earlier ones left behind.
void run(Rig& rig, const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (const auto* t = std::get_if<Type>(&s)) {
            rig.type(QString::fromUtf8(t->text));
        } else if (const auto* i = std::get_if<Ime>(&s)) {
            rig.commit(QString::fromUtf8(i->text));
        } else {
            // The branch for whatever is neither Type nor Ime. std::get throws if the variant
            // holds something else, so a further kind of step needs its own branch above.
            rig.key(std::get<Qt::Key>(s));
        }
    }
}

// Pastes the way a user does, through the clipboard and Ctrl+V. The clipboard belongs to the
// application and keeps the text afterwards, so a test that looks at the clipboard has to set it
// first.
void paste(Rig& rig, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    rig.key(Qt::Key_V, Qt::ControlModifier);
}

// Checks text, blocks and toasts together after a commit key. A refused commit must leave the
// typed text as it was and make no block, while a repeated address is also taken out of the text
// and reported by a toast.
TEST(EmailField, CommitTable) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        QString text;
        std::vector<Span> blocks;
        QStringList toasts;
    };
    const Case cases[] = {
        {"an address and ;",
         {Type{"abc@example.com"}, Qt::Key_Semicolon},
         "abc<abc@example.com>;",
         {{"abc@example.com", 0, 20, 21}},
         {}},
        {"no at sign and Return", {Type{"no-at-sign"}, Qt::Key_Return}, "no-at-sign", {}, {}},
        {"the same address again and Enter",
         {Type{"abc@example.com"}, Qt::Key_Semicolon, Type{"abc@example.com"}, Qt::Key_Enter},
         "abc<abc@example.com>;",
         {{"abc@example.com", 0, 20, 21}},
         {kDuplicate}},
        {"other capitals are another address",
         {Type{"abc@example.com"}, Qt::Key_Semicolon, Type{"ABC@example.com"}, Qt::Key_Return},
         "abc<abc@example.com>;ABC<ABC@example.com>;",
         {{"abc@example.com", 0, 20, 21}, {"ABC@example.com", 21, 41, 42}},
         {}},
        {"white space around the address",
         {Ime{" x@y.org "}, Qt::Key_Semicolon},
         " x<x@y.org>; ",
         {{"x@y.org", 0, 12, 13}},
         {}},
        {"inner white space is no address", {Ime{"a b@x.org"}, Qt::Key_Semicolon}, "a b@x.org", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Rig rig;
        // Leaves the whole test when the rig is not ready, since the key steps would then prove
        // nothing for the remaining cases either.
        ASSERT_TRUE(rig.ready);
        run(rig, k.steps);
        EXPECT_EQ(rig.text(), k.text);
        EXPECT_EQ(rig.spans(), k.blocks);
        EXPECT_EQ(kvguitest::toastsOver(rig.field), k.toasts);
    }

    // The same commit seen through the getters. The text has 21 characters with the closing
    // semicolon, which the formatted addresses leave out; the simple form is the bare address.
    Rig rig;
    run(rig, {Type{"abc@example.com"}, Qt::Key_Semicolon});
    EXPECT_EQ(rig.text().size(), 21);
    EXPECT_EQ(rig.field->getSimpleEmails(), QStringList{"abc@example.com"});
    EXPECT_EQ(rig.field->getFormatedEmails(), QStringList{"abc<abc@example.com>"});
    EXPECT_EQ(rig.entry->getEmails(), QStringList{"abc<abc@example.com>"});
}

// A paste is cut into addresses that become blocks at once, without a commit key. Each scope has
// its own rig, so blocks and toasts do not carry over.
TEST(EmailField, Paste) {
    {
        Rig rig;
        // Comma and blank together separate two pieces. Each block has 11 characters, so the
        // second starts at 11 and ends at 21.
        paste(rig, QStringLiteral("a@x.com, b@y.org"));
        EXPECT_EQ(rig.text(), QStringLiteral("a<a@x.com>;b<b@y.org>;"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"a@x.com", 0, 10, 11}, {"b@y.org", 11, 21, 22}}));
    }
    {
        Rig rig;
        paste(rig, QStringLiteral("a@x.com, nonsense"));
        EXPECT_EQ(rig.text(), QString());
        EXPECT_TRUE(rig.spans().empty());
        EXPECT_TRUE(kvguitest::toastsOver(rig.field).isEmpty());
    }
    {
        SCOPED_TRACE("a piece already present");
        Rig rig;
        run(rig, {Type{"a@x.com"}, Qt::Key_Semicolon});
        paste(rig, QStringLiteral("b@y.org a@x.com"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"a@x.com", 0, 10, 11}, {"b@y.org", 11, 21, 22}}));
        EXPECT_EQ(kvguitest::toastsOver(rig.field), QStringList{kDuplicate});
    }
    {
        SCOPED_TRACE("typed tail before the paste");
        Rig rig;
        // Set up before the typing, because a spy records only signals sent after it was made.
        QSignalSpy typing(rig.field, &EMailInputTextEdit::startTyping);
        rig.type(QStringLiteral("fo"));
        paste(rig, QStringLiteral("a@x.com"));
        // The blocks go in before the tail, which stays as typed, uncommitted, cursor at its end.
        EXPECT_EQ(rig.text(), QStringLiteral("a<a@x.com>;fo"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"a@x.com", 0, 10, 11}}));
        EXPECT_EQ(typing.last().at(0).toString(), QStringLiteral("fo"));
        // 11 characters of block and 2 of tail put the cursor at 13.
        EXPECT_EQ(rig.selection(), std::make_pair(13, 13));
        // Behind the pasted block the tail is still typed into and committed.
        run(rig, {Type{"@z.net"}, Qt::Key_Return});
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"a@x.com", 0, 10, 11}, {"fo@z.net", 11, 23, 24}}));
    }
}

// Three blocks: "a<a@x.org>;" 0..10, "bb<bb@x.org>;" 11..23, "c<c@x.org>;" 24..34.
void threeBlocks(Rig& rig) {
    // Each semicolon commits the address typed before it, which leaves the cursor behind the third
    // block with an empty tail. The tests below count their Left keys from there.
    run(rig, {Type{"a@x.org"}, Qt::Key_Semicolon, Type{"bb@x.org"}, Qt::Key_Semicolon, Type{"c@x.org"},
              Qt::Key_Semicolon});
    // 11 + 13 + 11 characters. A failing ASSERT leaves only this helper; the calling test runs on,
    // so its own checks may fail as a consequence.
    ASSERT_EQ(rig.text().size(), 35);
}

// The text threeBlocks() leaves. Tests compare with it, plus the tail they expect, to show that no
// block was touched.
const QString kThree = QStringLiteral("a<a@x.org>;bb<bb@x.org>;c<c@x.org>;");

// What Backspace removes depends on where it is pressed: the block before an empty tail, a
// selected block, one character inside a tail, or the whole text when everything is selected.
TEST(EmailField, BackspaceRemovesWholeBlocks) {
    {
        Rig rig;
        threeBlocks(rig);
        // With an empty tail a single press takes the last block away; it need not be selected
        // first.
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.text(), QStringLiteral("a<a@x.org>;bb<bb@x.org>;"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"a@x.org", 0, 10, 11}, {"bb@x.org", 11, 23, 24}}));
    }
    {
        SCOPED_TRACE("the first selected");
        Rig rig;
        threeBlocks(rig);
        // From the end of the text the first Left selects the third block, the next the second,
        // the last the first.
        for (int i = 0; i < 3; ++i) rig.key(Qt::Key_Left);
        ASSERT_EQ(rig.selection(), std::make_pair(0, 11));
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.text(), QStringLiteral("bb<bb@x.org>;c<c@x.org>;"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"bb@x.org", 0, 12, 13}, {"c@x.org", 13, 23, 24}}));
        // The renumbered blocks are found where their text now stands.
        rig.key(Qt::Key_Right);
        EXPECT_EQ(rig.selection(), std::make_pair(0, 13));
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.text(), QStringLiteral("c<c@x.org>;"));
        EXPECT_EQ(rig.spans(), (std::vector<Span>{{"c@x.org", 0, 10, 11}}));
    }
    {
        SCOPED_TRACE("inside the tail");
        Rig rig;
        threeBlocks(rig);
        rig.type(QStringLiteral("xy"));
        rig.key(Qt::Key_Backspace);
        // A tail that is not empty loses one character and the blocks stay, so Backspace reaches a
        // block only once the tail is gone.
        EXPECT_EQ(rig.text(), kThree + "x");
        EXPECT_EQ(rig.spans().size(), 3u);
    }
    {
        SCOPED_TRACE("everything selected");
        Rig rig;
        threeBlocks(rig);
        rig.type(QStringLiteral("xy"));
        // Ctrl+A takes in the blocks as well as the tail, and the one Backspace after it must
        // empty the list of blocks together with the text.
        rig.key(Qt::Key_A, Qt::ControlModifier);
        rig.key(Qt::Key_Backspace);
        EXPECT_EQ(rig.text(), QString());
        EXPECT_TRUE(rig.spans().empty());
    }
}

// Left and Right go from block to block, selecting a whole one at a time, and as plain cursor
// moves only within the tail. The walk is done with an empty tail and with one of two characters.
TEST(EmailField, LeftAndRightWalkTheBlocks) {
    using Sel = std::pair<int, int>;
    for (const QString& tail : {QString(), QStringLiteral("xy")}) {
        SCOPED_TRACE(tail.toStdString());
        Rig rig;
        threeBlocks(rig);
        rig.type(tail);
        for (int i = 0; i < tail.size(); ++i) rig.key(Qt::Key_Left);  // inside the tail: plain moves
        // Both rounds start the walk between the last block and the tail, at 35. The empty tail
        // needs no moves to get there, "xy" needs two.
        ASSERT_EQ(rig.selection(), Sel(35, 35));
        // Left at the first block stays on it, which is why 0..11 comes twice. Right from the last
        // block selects nothing and puts the cursor at the start of the tail, 35.
        const std::vector<std::pair<Qt::Key, Sel>> walk = {
            {Qt::Key_Left, {24, 35}},  {Qt::Key_Left, {11, 24}},  {Qt::Key_Left, {0, 11}},
            {Qt::Key_Left, {0, 11}},   {Qt::Key_Right, {11, 24}}, {Qt::Key_Right, {24, 35}},
            {Qt::Key_Right, {35, 35}},
        };
        for (const auto& [k, sel] : walk) {
            rig.key(k);
            EXPECT_EQ(rig.selection(), sel) << (k == Qt::Key_Left ? "Left" : "Right");
        }
        // Walking must change neither the blocks nor the tail.
        EXPECT_EQ(rig.text(), kThree + tail);
    }
}

// While a block is selected, typing, Delete, undo, redo, copy, cut and Home are refused: text and
// selection stay as they are. Backspace is missing from the list because it does remove the block.
TEST(EmailField, ASelectedBlockRefusesEditing) {
    Rig rig;
    threeBlocks(rig);
    rig.key(Qt::Key_Left);
    rig.key(Qt::Key_Left);
    ASSERT_EQ(rig.selection(), std::make_pair(11, 24));
    // A known text on the clipboard, so that a copy or cut getting through would show as a change
    // at the end.
    QGuiApplication::clipboard()->setText(QStringLiteral("sentinel"));
    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_X, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Y, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_C, Qt::ControlModifier},
        {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_Home, Qt::NoModifier},
    };
    // The keys go to one rig in turn. The selection is checked after each, since the next key
    // tests something only while the second block is still selected.
    for (const auto& [k, m] : keys) {
        rig.key(k, m);
        EXPECT_EQ(rig.text(), kThree) << k;
        EXPECT_EQ(rig.selection(), std::make_pair(11, 24)) << k;
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sentinel"));
    EXPECT_EQ(rig.spans().size(), 3u);
}

// A click in a block selects the whole block, and a click anywhere else in the text or past it
// puts the cursor at the end.
TEST(EmailField, ClicksSelectBlocksOnly) {
    Rig rig;
    threeBlocks(rig);
    rig.type(QStringLiteral("tail"));
    // The tail covers 35 to 38. The cursor goes to the end, 39, and not to the 37 that was
    // clicked.
    rig.click(37);  // inside the tail
    EXPECT_EQ(rig.selection(), std::make_pair(39, 39));
    rig.click(14);  // on the second block
    EXPECT_EQ(rig.selection(), std::make_pair(11, 24));
    rig.click(2);
    EXPECT_EQ(rig.selection(), std::make_pair(0, 11));
    // Past the end of the text: back to the end.
    QTest::mouseClick(rig.field->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rig.field->viewport()->width() - 5, rig.field->viewport()->height() - 5));
    EXPECT_EQ(rig.selection(), std::make_pair(39, 39));
    // A double click selects no word among the blocks.
    QTest::mouseDClick(rig.field->viewport(), Qt::LeftButton, Qt::NoModifier, rig.pointAt(16));
    // Position 16 lies inside the second block, so the double click gives the same 11..24 as a
    // single one.
    EXPECT_EQ(rig.selection(), std::make_pair(11, 24));
}

// Checks two things per row: how many signals the steps cause, and the tail carried by the latest
// one.
TEST(EmailField, StartTypingCarriesTheTailAfterEveryChange) {
    Rig rig;
    QSignalSpy typing(rig.field, &EMailInputTextEdit::startTyping);
    struct Case {
        std::vector<Step> steps;
        int emitted;  // one per change
        QString tail;
    };
    // The rows share one rig and build on each other, so their order matters. "@x.org" gives 6
    // signals, one per typed character, while an input-method commit of two characters gives one.
    // Keys that only move the cursor, and the refused Space, give none.
    const Case cases[] = {
        {{Type{"a"}}, 1, "a"},
        {{Type{"b"}}, 1, "ab"},
        {{Qt::Key_Backspace}, 1, "a"},
        {{Qt::Key_Semicolon}, 1, "a"},  // no address: taken out and put back
        {{Type{"@x.org"}}, 6, "a@x.org"},
        {{Qt::Key_Semicolon}, 1, ""},
        {{Type{"q"}}, 1, "q"},
        {{Qt::Key_Space}, 0, "q"},
        {{Qt::Key_Left, Qt::Key_Left}, 0, "q"},  // a plain move, then the block selected
        {{Qt::Key_Right, Qt::Key_End}, 0, "q"},
        {{Ime{"rs"}}, 1, "qrs"},
    };
    for (const Case& k : cases) {
        // The spy keeps counting over the rows, so a row's share is the difference. The first row
        // sends a signal, so last() has an entry to read even in rows that send none.
        const int before = typing.count();
        run(rig, k.steps);
        EXPECT_EQ(typing.count() - before, k.emitted) << k.tail.toStdString();
        EXPECT_EQ(typing.last().at(0).toString(), k.tail);
    }
    paste(rig, QStringLiteral("b@y.org"));
    EXPECT_EQ(typing.last().at(0).toString(), QStringLiteral("qrs"));
    // Entering an address from the list drops the tail "qrs", whereas the paste just before kept
    // it. The text checked below therefore ends with a block.
    rig.field->enterClickFromDDList(QStringLiteral("c@z.net"));
    EXPECT_EQ(typing.last().at(0).toString(), QString());
    EXPECT_EQ(rig.text(), QStringLiteral("a<a@x.org>;b<b@y.org>;c<c@z.net>;"));
}

// A block committed with white space around it: its text is framed by the white space, and
// the block is selected and deleted with it, so that the blocks stay in step with the text.
TEST(EmailField, FramedBlocksGoWhole) {
    {
        Rig rig;
        // The framed block has 13 characters, 0 to 12. One Backspace takes them all, including the
        // blank behind the semicolon; a blank left over would count as a tail.
        run(rig, {Ime{" x@y.org "}, Qt::Key_Semicolon, Qt::Key_Backspace});
        EXPECT_EQ(rig.text(), QString());
        EXPECT_TRUE(rig.spans().empty());
    }
    Rig rig;
    run(rig, {Type{"a@x.org"}, Qt::Key_Semicolon, Ime{" x@y.org "}, Qt::Key_Semicolon});
    ASSERT_EQ(rig.spans(), (std::vector<Span>{{"a@x.org", 0, 10, 11}, {"x@y.org", 11, 23, 24}}));
    // The blank at the very end of the text belongs to the block and does not count as uncommitted
    // text.
    EXPECT_TRUE(rig.entry->isContentValid());
    rig.key(Qt::Key_Left);
    EXPECT_EQ(rig.selection(), std::make_pair(11, 24));
    rig.key(Qt::Key_Left);
    EXPECT_EQ(rig.selection(), std::make_pair(0, 11));
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(rig.text(), QStringLiteral(" x<x@y.org>; "));
    // The first block's 11 characters are gone, so the framed block moves from 11..23 to 0..12,
    // both blanks included.
    EXPECT_EQ(rig.spans(), (std::vector<Span>{{"x@y.org", 0, 12, 13}}));
    rig.key(Qt::Key_Right);
    EXPECT_EQ(rig.selection(), std::make_pair(0, 13));
    rig.key(Qt::Key_Backspace);
    EXPECT_EQ(rig.text(), QString());
    EXPECT_TRUE(rig.spans().empty());
}

// Text that reaches the field without keys, from an input method or a drop, goes to the tail.
TEST(EmailField, OtherInputStaysOutOfTheBlocks) {
    Rig rig;
    threeBlocks(rig);
    rig.key(Qt::Key_Left);
    // The third block is selected at this moment. The committed text must not replace the
    // selection but go to the end.
    rig.commit(QStringLiteral("zz"));
    EXPECT_EQ(rig.text(), kThree + "zz");

    QMimeData dropped;
    // The same string is offered as plain text and as HTML. Taken as HTML it would arrive as "hi";
    // the check below expects the tags as typed characters.
    dropped.setText(QStringLiteral("<b>hi</b>"));
    dropped.setHtml(QStringLiteral("<b>hi</b>"));
    QDragEnterEvent enter(rig.pointAt(3), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.field->viewport(), &enter);
    // Aimed at position 3, inside the first block, yet the text is expected behind the tail.
    QDropEvent drop(rig.pointAt(3), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rig.field->viewport(), &drop);
    EXPECT_EQ(rig.text(), kThree + "zz<b>hi</b>");

    // A replacement reaching back over the blocks replaces nothing.
    for (int i = 0; i < 11; ++i) rig.key(Qt::Key_Backspace);
    // "zz" and "<b>hi</b>" are 2 + 9 = 11 characters, so eleven presses just empty the tail. A
    // twelfth would remove the third block.
    ASSERT_EQ(rig.text(), kThree);
    QInputMethodEvent replace;
    // Asks to replace the 3 characters before the cursor. With an empty tail these are 32 to 34,
    // the end of the third block; they must stay, and only the "q" is added.
    replace.setCommitString(QStringLiteral("q"), -3, 3);
    QApplication::sendEvent(rig.field, &replace);
    EXPECT_EQ(rig.text(), kThree + "q");
    EXPECT_EQ(rig.spans().size(), 3u);
}

}  // namespace
