// The state-styled widgets: state property and re-polish, clicks, the placeholder during an
// input-method composition, the validator's tip and the dialog frame.
#define QTEST_QPA_MOUSE_HANDLING
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "support/ShownToolTip.h"
#include "support/TestSupport.h"
#include "uikit/CClickLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVTextEdit.h"
#include "uikit/RegExpValidatorWithTips.h"
#include "uikit/kvWidget.h"

namespace {

// Counts how often a widget is polished, so that a re-polish can be seen.
class PolishCounter : public QProxyStyle {
public:
    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        // Counts only the overload for widgets. The using declaration above keeps the overloads
        // for the application and the palette reachable, which this override would otherwise hide.
        ++polished;
        QProxyStyle::polish(widget);
    }
    int polished = 0;
};

TEST(StateWidgets, NewWidgetsHaveStateMinusOneAndNoStateRuleApplies) {
    KVLabel label;
    KVPushButton button(QStringLiteral("OK"));
    EXPECT_EQ(label.getState(), -1);
    EXPECT_EQ(button.getState(), -1);
    // The value is checked in both places because style sheet selectors read the property, while
    // C++ callers use getState().
    EXPECT_EQ(label.property("state").toInt(), -1);
    EXPECT_EQ(button.property("state").toInt(), -1);

    // A state selector matches only once setState has run.
    label.setStyleSheet(QStringLiteral("KVLabel[state=\"0\"] { color: #ff0000; }"));
    // The label is never shown, so its style sheet has to be applied explicitly before the palette
    // can be read.
    label.ensurePolished();
    EXPECT_NE(label.palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
    // The new colour can be read right after the call, so the re-polish happens inside setState
    // and does not wait for the event loop.
    label.setState(0);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0xff, 0, 0));
}

struct SetStateCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool isLabel;
    std::vector<int> states;  // setState calls in order
    // The two counts are kept apart because a button re-polishes on a change without sending a
    // signal.
    int expectedSignals;
    int expectedPolishes;
};

class SetStateTest : public ::testing::TestWithParam<SetStateCase> {};

TEST_P(SetStateTest, SignalsAndRepolishes) {
    const SetStateCase& c = GetParam();
    std::unique_ptr<QWidget> widget;
    if (c.isLabel)
        widget = std::make_unique<KVLabel>();
    else
        widget = std::make_unique<KVPushButton>();
    auto* style = new PolishCounter;
    // setStyle does not take ownership, so the widget is made the style's parent and deletes it.
    style->setParent(widget.get());
    widget->setStyle(style);
    widget->ensurePolished();
    // Drops the polishing that belongs to the widget's creation, leaving only what the setState
    // calls cause.
    style->polished = 0;
    // The signal is named by a string because the widget is held as a plain QWidget, which has no
    // stateChanged to point to.
    QSignalSpy spy(widget.get(), SIGNAL(stateChanged(int)));
    for (int s : c.states) {
        if (c.isLabel)
            static_cast<KVLabel*>(widget.get())->setState(s);
        else
            static_cast<KVPushButton*>(widget.get())->setState(s);
    }
    EXPECT_EQ(spy.count(), c.expectedSignals);
    EXPECT_EQ(style->polished, c.expectedPolishes);
    EXPECT_EQ(widget->property("state").toInt(), c.states.back());
    // Buttons send nothing, so there would be no last signal to read.
    if (c.isLabel && !spy.isEmpty()) {
        EXPECT_EQ(spy.last().at(0).toInt(), c.states.back());
    }
}

// A label reacts to every call, even with an unchanged value. A button compares first: it starts
// at -1, so in {-1, 1, 1, 1} only the first 1 counts and gives one re-polish, while {0, 1, 0}
// changes three times and gives three.
INSTANTIATE_TEST_SUITE_P(
    StateWidgets, SetStateTest,
    ::testing::Values(SetStateCase{"LabelEmitsOnEveryCall", true, {2, 2, 2}, 3, 3},
                      SetStateCase{"LabelEmitsForNewValues", true, {0, 1}, 2, 2},
                      SetStateCase{"ButtonIgnoresTheCurrentValue", false, {-1, 1, 1, 1}, 0, 1},
                      SetStateCase{"ButtonNeverEmits", false, {0, 1, 0}, 0, 3}),
    [](const ::testing::TestParamInfo<SetStateCase>& info) { return std::string(info.param.name); });

// A window holding one widget at (20, 20), shown on the offscreen screen.
struct Window {
    QWidget top;
    Window(QWidget* child, QSize size) {
        top.resize(300, 200);
        // From here on the window owns the child, so tests create it with new and never delete it.
        child->setParent(&top);
        child->setGeometry(QRect(QPoint(20, 20), size));
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
};

TEST(StateWidgets, LabelClickIsALeftPressReleasedAnywhere) {
    auto* label = new KVLabel;
    Window window(label, QSize(100, 30));
    QSignalSpy clicked(label, &KVLabel::clicked);
    const QPoint inside(10, 10);
    // The label covers x from 20 to 119 and y from 20 to 49 of the window, so (250, 150) is
    // outside, while the release at (30, 30) is the label's own point (10, 10).
    const QPoint outsideLabel(250, 150);  // in the window, far from the label

    struct Step {
        Qt::MouseButton button;
        QPoint release;  // in the window
        // The total since the start of the test and not the clicks of this step; it stays at 1
        // over the second right click.
        int clicksAfter;
    };
    const Step steps[] = {
        {Qt::RightButton, QPoint(30, 30), 0},
        {Qt::LeftButton, outsideLabel, 1},
        {Qt::RightButton, QPoint(30, 30), 1},
        {Qt::LeftButton, QPoint(30, 30), 2},
    };
    for (const Step& s : steps) {
        QTest::mousePress(label, s.button, Qt::NoModifier, inside);
        // Sent through the window, yet the label receives it wherever it lands, because the widget
        // that took the press holds the mouse until the release.
        QTest::mouseRelease(&window.top, s.button, Qt::NoModifier, s.release);
        EXPECT_EQ(clicked.count(), s.clicksAfter);
    }
}

TEST(StateWidgets, ClickLabelEmitsOnThePressBeforeTheRelease) {
    auto* label = new CClickLabel;
    Window window(label, QSize(100, 30));
    QSignalSpy clicked(label, &CClickLabel::clicked);

    QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseRelease(label, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The count must still be 1: the press alone makes the click, and the release adds no second
    // one.
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(label, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 1);
}

void sendPreedit(QWidget* to, const QString& preedit, const QString& commit) {
    // The first argument is the text still being composed. An empty one together with a commit
    // string ends the composition and enters the committed text.
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QApplication::sendEvent(to, &event);
}

TEST(StateWidgets, TextEditHidesThePlaceholderWhileComposing) {
    struct Case {
        const char* name;
        // Sets the placeholder in one of two ways; the rest of each case is the same.
        std::function<void(KVTextEdit&)> setUp;
        QString whileComposing;
        QString afterCommit;
    };
    const Case cases[] = {
        {"remembered", [](KVTextEdit& e) { e.setPlaceholderTextEx(QStringLiteral("TYPE HERE")); }, QString(),
         QStringLiteral("TYPE HERE")},
        // The plain setter is not remembered: the first composition event replaces it.
        {"plain setter", [](KVTextEdit& e) { e.setPlaceholderText(QStringLiteral("PLAIN")); }, QString(),
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVTextEdit edit;
        c.setUp(edit);
        sendPreedit(&edit, QStringLiteral("ni"), QString());
        EXPECT_EQ(edit.placeholderText(), c.whileComposing);
        // The end of the composition puts back the remembered placeholder. With the plain setter
        // nothing was remembered, so what comes back is empty.
        sendPreedit(&edit, QString(), QStringLiteral("N"));
        EXPECT_EQ(edit.placeholderText(), c.afterCommit);
        EXPECT_EQ(edit.toPlainText(), QStringLiteral("N"));  // the event still reached the editor
    }
}

TEST(StateWidgets, ValidatorShowsItsTipBelowTheEndOfTheRefusedText) {
    auto* edit = new QLineEdit;
    Window window(edit, QSize(200, 30));
    // Away from the screen's origin, so that the tip's position is right only if the edit's
    // coordinates are mapped to the screen.
    window.top.move(100, 80);
    auto* validator = new RegExpValidatorWithTips(QRegExp(QStringLiteral("\\b[0-9]{8}\\b")), edit);
    validator->setTips(QStringLiteral("EIGHT DIGITS"));
    edit->setValidator(validator);

    QTest::keyClicks(edit, QStringLiteral("12"));
    // "12" is not yet eight digits but can still become a match, so it counts as unfinished and
    // not as refused, and no tip appears.
    EXPECT_FALSE(QToolTip::isVisible());
    QTest::keyClicks(edit, QStringLiteral("a"));
    // The refused letter never enters the text, although the tip's position below includes its
    // width.
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("EIGHT DIGITS"));

    // The tip is asked for at the edit's corner, right by the width of "12a" and down by the
    // font's height; the tool tip itself sits 2 pixels right and one cursor height (16)
    // below the point it is shown at.
    const QFontMetrics metrics(edit->font());
    // Guards the figures that follow: if the font had another width, the test would stop here
    // instead of failing with a puzzling position.
    ASSERT_EQ(metrics.horizontalAdvance(QStringLiteral("12a")), 30);  // the test font
    const QPoint asked = edit->mapToGlobal(QPoint(0, 0)) + QPoint(30, metrics.height());
    QWidget* tip = kvtest::shownToolTipWindow();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->pos(), asked + QPoint(2, 16));

    QTest::keyClicks(edit, QStringLiteral("3"));
    EXPECT_EQ(edit->text(), QStringLiteral("123"));
    // The tip does not vanish at once when an accepted key arrives, so the test waits up to three
    // seconds for it to go.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

// A tip that would pass its window's right edge ends on it instead; one wider than the window
// starts at its left edge.
TEST(StateWidgets, ValidatorKeepsItsTipOnTheWindow) {
    auto* edit = new QLineEdit;
    Window window(edit, QSize(200, 30));
    window.top.move(100, 80);
    auto* validator = new RegExpValidatorWithTips(QRegExp(QStringLiteral("[0-9]*")), edit);
    edit->setValidator(validator);
    // The outer rectangle of the window, with its frame if it has one; the tip is measured in the
    // same way below.
    const QRect bounds = window.top.frameGeometry();
    for (const QString& tips :
         {QStringLiteral("DIGITS ONLY"), QStringLiteral("ONLY DIGITS, NEVER A LETTER OR A SPACE")}) {
        SCOPED_TRACE(tips.toStdString());
        validator->setTips(tips);
        edit->clear();
        // Sixteen digits and the refused letter push the tip's starting point about 170 pixels to
        // the right, so that even a short tip would run past the edge of the 300 pixel window.
        QTest::keyClicks(edit, QStringLiteral("1234567890123456"));
        QTest::keyClicks(edit, QStringLiteral("a"));
        ASSERT_TRUE(QToolTip::isVisible());
        QWidget* tip = kvtest::shownToolTipWindow();
        ASSERT_NE(tip, nullptr);
        const QRect place = tip->frameGeometry();
        // Decided by the width the tip really has, because that depends on the font. A tip that
        // fits ends at the right edge; a wider one cannot, so its beginning is kept in view.
        if (place.width() <= bounds.width()) {
            EXPECT_EQ(place.right(), bounds.right());
        } else {
            EXPECT_EQ(place.left(), bounds.left());
        }
        QToolTip::hideText();
    }
}

TEST(StateWidgets, ValidatorWithoutLineEditShowsNoTip) {
    // The owner is not a line edit, so there is no place for a tip; the input must be refused all
    // the same.
    QObject owner;
    RegExpValidatorWithTips validator(QRegExp(QStringLiteral("[0-9]*")), &owner);
    validator.setTips(QStringLiteral("DIGITS"));
    QString input = QStringLiteral("x");
    int pos = 1;
    EXPECT_EQ(validator.validate(input, pos), QValidator::Invalid);
    // The text is checked as well, so a tip left on the screen by an earlier test does not fail
    // this one.
    EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == QLatin1String("DIGITS"));
}

TEST(StateWidgets, DialogFrameIsBlackExactlyOnTheFourBorderLines) {
    kvWidget dialog;
    dialog.resize(100, 60);
    // grab() paints the dialog into an image without showing it on the screen.
    const QImage image = dialog.grab().toImage();
    ASSERT_EQ(image.size(), QSize(100, 60));
    int wrong = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool border = x == 0 || y == 0 || x == 99 || y == 59;
            const bool black = image.pixelColor(x, y) == QColor(Qt::black);
            // Counts errors of both kinds, a border pixel that is not black and an inner pixel
            // that is. Adding them up gives one failure with a number instead of one for each of
            // the 6000 pixels.
            if (border != black) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
