// The editable label: the length rule as characters are typed or pasted, the ends of editing
// (Enter, focus out, a refused empty text, an expression that does not match), the elided
// label, both editors, a second layout, and the screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolTip>
#include <memory>

#include "GuiTestSupport.h"
#include "support/ScreenshotChecks.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"

namespace {

const QString kLong = QStringLiteral("ABCDEFGHIJKLMNOP");  // 160 px in the test font
// Seven characters of 10 px and the dots just fill the width. The test that compares with this
// never calls setMaxDisplayWidth, so the 100 px are the label's default; another font or default
// would move the cut.
const QString kLongElided = QStringLiteral("ABCDEFG...");  // 70 px + "..." in 100 px

// Types `text` into the focused widget one character at a time. QTest::keyClicks sends only
// Latin-1 text, so characters outside it go as key events carrying their text.
void typeText(QWidget* widget, const QString& text) {
    // Goes by code points rather than QChars, so a character such as U+1F601 arrives as one key
    // event carrying both of its code units. Sent as two halves, the length rule would see two
    // separate insertions.
    for (const uint codePoint : text.toUcs4()) {
        if (codePoint < 0x100)
            QTest::keyClick(widget, char(codePoint));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1),
                                Qt::NoModifier);
    }
}

// A window with the label at (20, 20), 240 x 30, and another entry to move the focus to.
class LabelWindow : public ::testing::Test {
protected:
    // A new window each time.
    EditableLabel* build(bool editable = true, bool singleLine = true, bool clickToEdit = true,
                         bool finishOnFocusOut = true) {
        // Assigning the new window destroys the one before it, and with it the label and entry it
        // owned. Pointers kept from an earlier build() are dead after this line, so a test that
        // builds in a loop makes its signal spies after each call.
        top = std::make_unique<QWidget>();
        top->resize(400, 120);
        label = new EditableLabel(top.get(), editable);
        label->setGeometry(20, 20, 240, 30);
        other = new QLineEdit(top.get());
        other->setGeometry(20, 70, 240, 30);
        label->createLayout(singleLine, clickToEdit, finishOnFocusOut);
        top->show();
        // Only an active window can give its widgets the keyboard focus, which the helpers below
        // wait for. This is an EXPECT because ASSERT macros need a function returning void, and
        // this one returns the label.
        EXPECT_TRUE(QTest::qWaitForWindowActive(top.get()));
        return label;
    }

    // Finds the editor of the present layout at each call, since createLayout replaces it. The
    // multi-line layout has no line edit, so there the text edit is searched for among the
    // children. Callers use the result unchecked, so an editable layout must exist.
    QWidget* editor() const {
        if (QLineEdit* line = label->getLineEdit()) return line;
        return label->findChild<QTextEdit*>();
    }

    // Opens the editor as a user would, so it needs a label built with clickToEdit. Waiting for
    // the focus matters because the tests then send keys to the editor or take the focus from it.
    void startEditing() {
        QTest::mouseClick(label->getLabelWidget(), Qt::LeftButton);
        ASSERT_TRUE(label->isEditing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }, 2000));
    }

    // Gives the focus to the other entry; the editor loses it on the way.
    void moveFocusAway() {
        other->setFocus();
        // Waits only for the focus to go, not for the editor to close, because some tests expect
        // the editor to stay open afterwards.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->hasFocus(); }, 2000));
    }

    std::unique_ptr<QWidget> top;
    // Both raw pointers belong to the window as Qt children: null before the first build(), and
    // replaced by each further one.
    EditableLabel* label = nullptr;
    QLineEdit* other = nullptr;
};

// Three texts are kept apart here: the inner label holds the elided form, text() the whole one,
// and editText() gives what is shown as long as no editor is open.
TEST_F(LabelWindow, LongTextIsElidedAndKeptWhole) {
    build(false);
    label->setText(kLong);
    EXPECT_EQ(label->getLabelWidget()->text(), kLongElided);
    EXPECT_EQ(label->text(), kLong);
    EXPECT_EQ(label->editText(), kLongElided);
    EXPECT_EQ(label->getLabelWidget()->toolTip(), kLong);
    // Not editable: a click changes nothing.
    QTest::mouseClick(label->getLabelWidget(), Qt::LeftButton);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->getLineEdit(), nullptr);
    // The call that opens the editor directly, without a click, must be refused as well when the
    // label is not editable.
    label->handSwitch(false);
    EXPECT_FALSE(label->isEditing());
}

TEST_F(LabelWindow, MarkupInATextIsShownAsText) {
    build(false);
    const QString markup = QStringLiteral("<b>X</b>");
    label->setText(markup);
    EXPECT_EQ(label->getLabelWidget()->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), markup);
    // Tool tips have no plain-text setting and render text that looks like markup, so the label
    // has to escape it. The check is for containment, which leaves room for markup wrapped around
    // the escaped text.
    EXPECT_TRUE(label->getLabelWidget()->toolTip().contains(QStringLiteral("&lt;b&gt;X&lt;/b&gt;")));
}

// One limit and the two pieces typed against it. With countCharacters false the limit counts UTF-8
// bytes, otherwise UTF-16 code units, so U+1F601 costs 4 in the first way and 2 in the second.
struct LimitCase {
    const char* name;
    int limit;
    bool countCharacters;
    QString fitting;  // typed first; fits
    QString extra;    // typed next; removed
};

// LabelWindow is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LengthLimit : public LabelWindow, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LengthLimit, TypingBeyondTheLimitIsRemoved) {
    const LimitCase& c = GetParam();
    build();
    label->setMaxLength(c.limit, c.countCharacters);
    label->setLengthTips(QStringLiteral("TOO LONG"));
    startEditing();
    typeText(editor(), c.fitting);
    EXPECT_EQ(label->editText(), c.fitting);
    // Text that exactly reaches the limit must not bring up the tip; only the removal below does.
    EXPECT_FALSE(QToolTip::isVisible());
    typeText(editor(), c.extra);
    EXPECT_EQ(label->editText(), c.fitting);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("TOO LONG"));
    // The tool tip is shared by the whole application. Left open, it would fail the check for no
    // tip in the next case.
    QToolTip::hideText();
}

// In the last two cases "A" plus the emoji makes 3 units against 2, and 5 bytes against 4.
// Removing just one unit in the former would satisfy the limit but leave half a surrogate pair,
// hence the demand that it goes whole. The names become part of the test names, so they must be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    EditableLabel, LengthLimit,
    ::testing::Values(
        // 24 UTF-8 bytes: eight three-byte characters fit, the ninth goes.
        LimitCase{"Bytes", 24, false, QStringLiteral("会议室一二三四五"), QStringLiteral("六")},
        // 63 characters: the 64th goes.
        LimitCase{"Characters", 63, true, QString(63, QLatin1Char('K')), QStringLiteral("K")},
        // A character beyond the BMP is two code units, and goes whole.
        LimitCase{"CharactersBeyondTheBmp", 2, true, QStringLiteral("A"), QStringLiteral("\U0001F601")},
        LimitCase{"BytesBeyondTheBmp", 4, false, QStringLiteral("A"), QStringLiteral("\U0001F601")}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The excess is taken from just before the cursor, where the pasted text ends. In the first case
// the paste gives AB0123456789YZ, 14 bytes with the cursor at 12; the limit of 10 removes 6789 and
// leaves the cursor at 8. In the second, 12 bytes against 10 cost the whole last character,
// leaving 9.
TEST_F(LabelWindow, PasteOverTheLimitIsCutFromTheCursorBackwards) {
    struct Case {
        QString before;
        int cursor;
        QString pasted;
        int limit;
        QString kept;
        int cursorAfter;
    };
    const Case cases[] = {
        {QStringLiteral("ABYZ"), 2, QStringLiteral("0123456789"), 10, QStringLiteral("AB012345YZ"), 8},
        {QString(), 0, QStringLiteral("中文字体"), 10, QStringLiteral("中文字"), 3},
        // Nothing before the cursor fits: everything pasted goes, what was there stays.
        {QStringLiteral("ABCD"), 0, QStringLiteral("XYZ"), 4, QStringLiteral("ABCD"), 0},
        // A large paste is cut in one go.
        {QString(), 0, QString(200000, QLatin1Char('P')), 24, QString(24, QLatin1Char('P')), 24},
    };
    build();
    startEditing();
    QLineEdit* line = label->getLineEdit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept.left(12).toStdString());
        // Takes off the limit of the case before, so that the starting text goes in uncut. The new
        // limit is set only once text and cursor are in place, which leaves the paste as the one
        // change that can exceed it.
        label->setMaxLength(-1);
        line->setText(c.before);
        line->setCursorPosition(c.cursor);
        label->setMaxLength(c.limit);
        QApplication::clipboard()->setText(c.pasted);
        // The clipboard can be shared with other programs, so the test stops here if it does not
        // hold this case's text.
        ASSERT_EQ(QApplication::clipboard()->text(), c.pasted);
        line->paste();
        EXPECT_EQ(line->text(), c.kept);
        EXPECT_EQ(line->cursorPosition(), c.cursorAfter);
    }
}

TEST_F(LabelWindow, EnterEndsEditingWithoutTextChanged) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        build();
        QSignalSpy changed(label, &EditableLabel::textChanged);
        QSignalSpy entered(label, &EditableLabel::enterKeyPressed);
        label->setText(QStringLiteral("OLD"));
        startEditing();
        // Selecting everything makes the typed text replace OLD; the cursor otherwise starts at
        // the end and the result would be OLDNEW.
        label->getLineEdit()->selectAll();
        QTest::keyClicks(editor(), QStringLiteral("NEW"));
        QTest::keyClick(editor(), key);
        EXPECT_EQ(entered.count(), 1);
        // Enter is announced by enterKeyPressed alone, although text() has already taken the new
        // text. A listener to textChanged only would miss an edit ended this way.
        EXPECT_EQ(changed.count(), 0);
        EXPECT_FALSE(label->isEditing());
        EXPECT_EQ(label->text(), QStringLiteral("NEW"));
    }
}

TEST_F(LabelWindow, EnterIsAKeyLikeAnyOtherWhenItDoesNotFinish) {
    build();
    // Finishing on Enter is the default, as the test above relies on it without setting it.
    label->setEnterToFinish(false);
    QSignalSpy entered(label, &EditableLabel::enterKeyPressed);
    startEditing();
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_EQ(entered.count(), 0);
    EXPECT_TRUE(label->isEditing());
}

// The comparison is with the text on the label, not with the text before editing. An untouched
// kLong therefore counts as changed: the editor holds all 16 characters while the label showed
// ABCDEFG... instead.
TEST_F(LabelWindow, FocusOutAnnouncesATextOtherThanTheShownOne) {
    struct Case {
        QString text;
        QString typed;
        QStringList announced;
    };
    const Case cases[] = {
        {QStringLiteral("SHORT"), QString(), {}},  // unchanged and fits
        {kLong, QString(), {kLong}},               // unchanged but shown elided
        {QStringLiteral("SHORT"), QStringLiteral("ER"), {QStringLiteral("SHORTER")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        build();
        QSignalSpy changed(label, &EditableLabel::textChanged);
        label->setText(c.text);
        startEditing();
        QTest::keyClicks(editor(), c.typed);
        moveFocusAway();
        QStringList announced;
        // Each spy entry is the argument list of one emission, and its first argument is the
        // announced text. Comparing whole lists also catches a signal sent twice.
        for (const auto& args : changed) announced << args.at(0).toString();
        EXPECT_EQ(announced, c.announced);
        EXPECT_FALSE(label->isEditing());
        EXPECT_EQ(label->text(), c.text + c.typed);
    }
}

TEST_F(LabelWindow, RefusedEmptyTextIsAnnouncedThenUndone) {
    build();
    label->allowEmpty(false, QStringLiteral("NEEDS A NAME"));
    QSignalSpy changed(label, &EditableLabel::textChanged);
    label->setText(QStringLiteral("ALPHA"));
    startEditing();
    label->getLineEdit()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("   "));
    // Blanks may be typed freely; the rule against empty text is applied only when editing ends.
    ASSERT_EQ(label->editText(), QStringLiteral("   "));
    moveFocusAway();
    ASSERT_EQ(changed.count(), 1);
    // Three blanks count as empty and are announced as an empty string, after which the old text
    // returns. Listeners thus get a value that the label does not keep, and no second signal for
    // the restored ALPHA.
    EXPECT_EQ(changed.at(0).at(0).toString(), QString());
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("ALPHA"));
    // The label itself takes the focus back from the other entry after a refusal.
    EXPECT_EQ(QApplication::focusWidget(), label);
}

// The expression has to match the whole text: AB1 contains the matching part AB and is still
// refused. A refusal is silent and leaves the typed text in the editor to be corrected.
TEST_F(LabelWindow, TextNotMatchingTheExpressionKeepsTheEditorOpen) {
    build();
    label->setTextRegex(QRegExp(QStringLiteral("[A-Z]+")));
    QSignalSpy changed(label, &EditableLabel::textChanged);
    startEditing();
    QTest::keyClicks(editor(), QStringLiteral("AB1"));
    moveFocusAway();
    EXPECT_TRUE(label->isEditing());
    EXPECT_EQ(label->editText(), QStringLiteral("AB1"));
    EXPECT_EQ(changed.count(), 0);

    // Once it matches, the next focus out ends editing.
    editor()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->hasFocus(); }, 2000));
    QTest::keyClick(editor(), Qt::Key_Backspace);
    moveFocusAway();
    EXPECT_FALSE(label->isEditing());
    // One signal in total, so the refused attempt has not been announced later either.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("AB"));
}

// Without finishing, a focus out still announces the changed text; only the closing of the editor
// is left out.
TEST_F(LabelWindow, FocusOutLeavesTheEditorOpenWhenItDoesNotFinish) {
    build(true, true, true, false);
    QSignalSpy changed(label, &EditableLabel::textChanged);
    startEditing();
    QTest::keyClicks(editor(), QStringLiteral("AB"));
    moveFocusAway();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(label->isEditing());
}

// The parameter is createLayout's singleLine: true for the line edit, false for the text edit.
class BothEditors : public LabelWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(BothEditors, ContainmentAndFocusFollowTheShownPart) {
    const bool singleLine = GetParam();
    build(true, singleLine);
    EXPECT_EQ(label->getLineEdit() != nullptr, singleLine);
    EXPECT_TRUE(label->isContain(QPoint(5, 5)));
    // Points are relative to the label, whose 240 x 30 area ends at pixel (239, 29); x = 240 is
    // the first one outside.
    EXPECT_TRUE(label->isContain(QPoint(239, 29)));
    EXPECT_FALSE(label->isContain(QPoint(240, 5)));
    EXPECT_FALSE(label->isContain(QPoint(-1, 5)));
    label->clearFocus();  // the label shows: nothing to do
    EXPECT_FALSE(label->isEditing());

    label->setText(QStringLiteral("ONE"));
    startEditing();
    EXPECT_EQ(label->editText(), QStringLiteral("ONE"));
    EXPECT_TRUE(label->isContain(QPoint(5, 5)));
    // While editing, the editor's area decides instead of the label's. Its rows run from 0 to
    // height() - 1, so height() is the first row below it, whichever editor is in use.
    EXPECT_FALSE(label->isContain(QPoint(5, editor()->height())));
    QTest::keyClicks(editor(), QStringLiteral("TWO"));
    EXPECT_EQ(label->editText(), QStringLiteral("ONETWO"));  // the cursor starts at the end
    // With the editor open, clearFocus ends editing and keeps the typed text, as a focus out does.
    label->clearFocus();
    EXPECT_FALSE(editor()->hasFocus());
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("ONETWO"));

    // Undo works after editing has ended and goes back to the text from before the edit, not by
    // single keystrokes.
    label->undo();
    EXPECT_EQ(label->editText(), QStringLiteral("ONE"));
}

INSTANTIATE_TEST_SUITE_P(EditableLabel, BothEditors, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "SingleLine" : "MultiLine");
                         });

// Containment follows the visible part, so a hidden label with no open editor has no area, even at
// a point that was inside a moment ago.
TEST_F(LabelWindow, NoEditorContainsNothingWhileTheLabelIsHidden) {
    build(false);
    EXPECT_TRUE(label->isContain(QPoint(5, 5)));
    label->getLabelWidget()->hide();
    EXPECT_FALSE(label->isContain(QPoint(5, 5)));
}

TEST_F(LabelWindow, WhiteSpaceOnlyTextOpensAnEmptyEditor) {
    build();
    label->setText(QStringLiteral(" \t "));
    // Opens the editor without a click, so the test does not depend on hitting a label that shows
    // only blanks.
    label->handSwitch(false);
    EXPECT_TRUE(label->isEditing());
    EXPECT_EQ(label->editText(), QString());
}

TEST_F(LabelWindow, SecondLayoutReplacesTheFirstAndKeepsTheText) {
    build(false);
    label->setText(QStringLiteral("KEEP"));
    // A QPointer turns null when its object is destroyed, which lets the test prove that the first
    // label is gone and not merely hidden.
    QPointer<KVLabel> firstLabel(label->getLabelWidget());
    label->setEditable(true, true);
    label->createLayout(false, true, true);
    // Objects given to deleteLater die only when their deferred delete event is handled. Sending
    // those events here makes it happen now; otherwise an old label awaiting deletion would still
    // be found among the children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(firstLabel.isNull());
    EXPECT_EQ(label->findChildren<KVLabel*>().size(), 1);
    EXPECT_EQ(label->getLineEdit(), nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("KEEP"));
    EXPECT_EQ(label->getLabelWidget()->styleSheet(), QStringLiteral("color:#00aeff;"));
    // Qt does not show a child added to an already visible parent by itself, so the second layout
    // has to show its new label.
    EXPECT_TRUE(label->getLabelWidget()->isVisible());

    startEditing();
    EXPECT_EQ(label->editText(), QStringLiteral("KEEP"));
    // This time the layout is replaced while the editor is open. Editing must end, the text must
    // survive, and the multi-line editor must go with its layout.
    label->createLayout(true, true, true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(label->findChildren<QTextEdit*>().isEmpty());
    ASSERT_NE(label->getLineEdit(), nullptr);
    EXPECT_FALSE(label->isEditing());
    EXPECT_EQ(label->text(), QStringLiteral("KEEP"));
}

TEST_F(LabelWindow, Screenshots) {
    build();
    // Elided to the label's own width less its margin, as the program's callers set it.
    label->setMaxDisplayWidth(label->width() - 10);
    label->setText(QStringLiteral("会议 MEETING ROOM OF THE WEEK"));
    // Handles pending layout and paint events first, so that the grabbed image shows the settled
    // state.
    QCoreApplication::processEvents();
    EXPECT_EQ(kvguitest::checkScreenshot(label->grab().toImage(), QStringLiteral("editablelabel_elided")),
              "");
    // Both checks return a description of what is wrong, so an empty string means a pass.
    EXPECT_EQ(kvtest::screenshotFaults(label, "editablelabel_elided"), "");
    startEditing();
    QCoreApplication::processEvents();
    EXPECT_EQ(kvguitest::checkScreenshot(label->grab().toImage(), QStringLiteral("editablelabel_editing")),
              "");
    EXPECT_EQ(kvtest::screenshotFaults(label, "editablelabel_editing"), "");
}

}  // namespace
