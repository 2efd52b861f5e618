// The message-box queue on the offscreen platform: which box is shown as boxes of several
// levels arrive and are answered, the order within a level, every way of answering, where a
// box is placed, clearing the queue, the moment the reply runs, a parent that goes away while
// its box waits, the box's window read back, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTranslator>
#include <memory>

#include "BoxTestSupport.h"
#include "app/messagebox/MessageboxManage.h"

namespace {

using namespace boxtest;

// One delivered answer: the text the box was queued with, and the value its reply received. The
// yes button gives 0; the no button, Escape and the title bar's close give 1.
struct Reply {
    QString text;
    MessageBoxReply answer;
};

// Each test drives the queue through info() and ask(), looks at the box on screen through shown(),
// and answers it with answerShown(). The replies collect in the order in which the boxes were
// answered, so a test can compare both what was shown and what was delivered.
class Queue : public ::testing::Test {
protected:
    void TearDown() override {
        // The order matters: clearAll() takes the boxes off the screen, but entries leave the
        // queue when the boxes are deleted, which settle() brings about. Checking for emptiness
        // before settle() could still find entries.
        queue->clearAll();
        settle();
        EXPECT_TRUE(queue->entries().isEmpty());
    }

    // Lets closed boxes be deleted, which brings the next one up.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The text is captured by value because the reply runs long after the caller's string may be
    // gone. The fixture is captured by pointer, so a reply must not outlive the test; TearDown()
    // clears the queue for that reason too.
    std::function<void(MessageBoxReply)> record(const QString& text) {
        return [this, text](MessageBoxReply answer) { replies.push_back({text, answer}); };
    }
    // The text serves both as the box's message and as the tag on its reply, so shownText() and
    // replies can be compared with the same string. A default QPoint means that no position is
    // asked for.
    void info(EN_MESSAGEBOX_LEVEL level, const QString& text,
              MeessageBoxCell::EnterKeyButton enterKey = MeessageBoxCell::OkButton, QWidget* parent = nullptr,
              QPoint position = QPoint()) {
        queue->infomation(level, record(text), QStringLiteral("Korvani"), text, enterKey, parent,
                          KV::QUESTION, position);
    }
    void ask(EN_MESSAGEBOX_LEVEL level, const QString& text,
             MeessageBoxCell::EnterKeyButton enterKey = MeessageBoxCell::OkButton) {
        queue->question(level, record(text), QStringLiteral("Korvani"), text, enterKey, nullptr, KV::QUESTION,
                        QPoint());
    }

    // The one box on screen; null, and a failure, when there is none or more than one.
    MeessageBoxCell* shown() {
        MeessageBoxCell* found = nullptr;
        // The queue also holds boxes that wait their turn and answered boxes not yet deleted, so
        // visibility decides which one counts. The loop runs on after a hit, since stopping there
        // would miss a second visible box.
        for (const ST_MESSAGEBOX_DETAIL& entry : queue->entries()) {
            if (!entry.box->isVisible()) continue;
            EXPECT_EQ(found, nullptr) << "two boxes on screen";
            found = entry.box;
        }
        return found;
    }
    QString shownText() {
        MeessageBoxCell* box = shown();
        // Without a box this gives an empty string, so a comparison with the expected text fails
        // instead of crashing the test.
        return box ? textLabel(box)->text() : QString();
    }
    void answerShown(bool ok = true) {
        MeessageBoxCell* box = shown();
        // A fatal assertion leaves just this helper, not the test that called it. The caller goes
        // on, and its own checks on replies or on the next box then fail as well.
        ASSERT_NE(box, nullptr);
        (ok ? yesButton(box) : noButton(box))->click();
        // The click only closes the box; the next one comes up when the closed one is deleted.
        // Without this step the caller would still find nothing on screen.
        settle();
    }
    static QPoint screenCentred() {
        // QRect's right() is left + width - 1, and a 360 by 200 box has its centre pixel at (179,
        // 99). For an available area of 800 by 800 at the origin this gives 799 / 2 - 179 = 220
        // and 799 / 2 - 99 = 300.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return QPoint((area.left() + area.right()) / 2 - 179, (area.top() + area.bottom()) / 2 - 99);
    }

    MessageboxManage* queue = MessageboxManage::instance();
    std::vector<Reply> replies;
};

TEST_F(Queue, ASmallerLevelGoesFirstAndTheOtherComesBackCentred) {
    info(5, "five");
    MeessageBoxCell* five = shown();
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->pos(), screenCentred());
    // Moves the box off centre, so that the later position check can tell a box placed anew from
    // one merely shown again.
    five->move(5, 5);

    info(4, "four");
    EXPECT_EQ(shownText(), "four");
    EXPECT_FALSE(five->isVisible());
    // The box pushed aside is hidden, not dropped: both entries stay, with the smaller level at
    // the front.
    ASSERT_EQ(queue->entries().size(), 2);
    EXPECT_EQ(queue->entries().front().level, 4);

    answerShown();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].text, "four");
    EXPECT_EQ(replies[0].answer, 0);
    EXPECT_EQ(shown(), five);
    EXPECT_EQ(five->pos(), screenCentred()) << "placed anew";
    // An information box hides its no button, yet click() works on a hidden button as long as it
    // is enabled, so answer 1 can be given here too.
    answerShown(false);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1].text, "five");
    EXPECT_EQ(replies[1].answer, 1);
    EXPECT_EQ(shown(), nullptr);
    EXPECT_TRUE(queue->entries().isEmpty());
}

TEST_F(Queue, BoxesOfOneLevelKeepTheirArrivalOrderHoweverMany) {
    // Enough boxes that a sort which is not stable would mix them up.
    std::vector<int> mixed;
    // The multiples of 3 from 0 to 39 get level 4, which makes 14 boxes; the other 26 get level 5.
    for (int i = 0; i < 40; ++i) mixed.push_back(i % 3 == 0 ? 4 : 5);
    const struct {
        const char* what;
        std::vector<int> levels;
    } rows[] = {
        {"eight of one level", {5, 5, 5, 5, 5, 5, 5, 5}},
        {"forty of two levels", mixed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        replies.clear();
        std::vector<QString> expected;
        // Builds the order a stable sort must give: one pass per level, each in arrival order. For
        // the mixed row that is 0, 3, 6 up to 39, then 1, 2, 4, 5 up to 38. In the first row the
        // pass for level 4 adds nothing.
        for (const int wanted : {4, 5})
            for (size_t i = 0; i < row.levels.size(); ++i)
                if (row.levels[i] == wanted) expected.push_back(QString::number(i));
        for (size_t i = 0; i < row.levels.size(); ++i) ask(row.levels[i], QString::number(i));
        for (const QString& text : expected) {
            EXPECT_EQ(shownText(), text);
            answerShown();
        }
        // Fatal, because the loop below indexes replies by the size of expected.
        ASSERT_EQ(replies.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(replies[i].text, expected[i]);
    }
}

TEST_F(Queue, KeysAndTheTitleBarAnswerAsTheEnterKeyButtonSays) {
    const struct {
        const char* what;
        bool question;
        // Kept as an int so that the table can also hold 2, a value for which neither Return nor
        // Enter answers the box.
        int enterKey;
        Act act;
        int answer;  // -1: no answer, the box stays
    } rows[] = {
        {"information, Escape", false, 0, Escape, 1},    {"question, Escape", true, 0, Escape, 1},
        {"information, Return", false, 0, Return, 0},    {"question, Return", true, 0, Return, 0},
        {"question, keypad Enter", true, 0, Enter, 0},   {"question, Return on Cancel", true, 1, Return, 1},
        {"question, Enter-key 2", true, 2, Return, -1},  {"information, Enter-key 2", false, 2, Enter, -1},
        {"question, title bar", true, 0, TitleClose, 1}, {"information, title bar", false, 0, TitleClose, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        replies.clear();
        const auto key = MeessageBoxCell::EnterKeyButton(row.enterKey);
        if (row.question) {
            ask(5, row.what, key);
        } else {
            info(5, row.what, key);
        }
        MeessageBoxCell* box = shown();
        ASSERT_NE(box, nullptr);
        // focusWidget() names the child that holds the focus within the box, whether or not the
        // window is active. For value 2 no focus is checked.
        if (row.enterKey == 0) {
            EXPECT_EQ(box->focusWidget(), yesButton(box));
        } else if (row.enterKey == 1) {
            EXPECT_EQ(box->focusWidget(), noButton(box));
        }
        perform(box, row.act);
        settle();
        if (row.answer < 0) {
            EXPECT_TRUE(replies.empty());
            EXPECT_EQ(shown(), box);
            // The unanswered box has to go before the next row, or that row's box would queue up
            // behind it and shown() would return the wrong one.
            queue->clearAll();
            settle();
            EXPECT_TRUE(replies.empty()) << "clearing runs no reply";
        } else {
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0].answer, row.answer);
            EXPECT_TRUE(queue->entries().isEmpty());
        }
    }
}

TEST_F(Queue, ABoxIsPlacedOverItsParentAtItsPositionOrOnTheScreen) {
    QWidget parent;
    parent.setGeometry(100, 80, 401, 301);
    parent.show();
    // The odd size gives the parent an exact centre pixel: (0 + 400) / 2 = 200 and (0 + 300) / 2 =
    // 150. mapToGlobal() takes the place where the window really is.
    const QPoint parentCentre = parent.mapToGlobal(QPoint(200, 150));
    const struct {
        const char* what;
        QWidget* parent;
        QPoint position;
        // The two offsets differ by a pixel. Over a parent the box goes half its size, (180, 100),
        // up and left of the centre; for a position or the screen it is (179, 99), so the position
        // (500, 400) puts the corner at (321, 301).
        QPoint topLeft;
    } rows[] = {
        {"over the parent's centre", &parent, QPoint(), parentCentre - QPoint(180, 100)},
        {"the parent wins over a position", &parent, QPoint(500, 400), parentCentre - QPoint(180, 100)},
        {"centred on a position", nullptr, QPoint(500, 400), QPoint(500 - 179, 400 - 99)},
        {"the primary screen's available area", nullptr, QPoint(), screenCentred()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        info(5, row.what, MeessageBoxCell::OkButton, row.parent, row.position);
        MeessageBoxCell* box = shown();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size(), QSize(360, 200));
        EXPECT_EQ(box->pos(), row.topLeft);
        EXPECT_EQ(box->parent(), nullptr) << "the parent only places the box";
        // Empties the queue, so that the next row's box is shown and placed at once.
        answerShown();
    }
}

TEST_F(Queue, ClearingRunsNoReplyAndEmptiesTheQueue) {
    info(5, "one");
    ask(4, "two");
    queue->questionDIY(2, record("three"), "Korvani", "three", "留下", "离开", MeessageBoxCell::OkButton);
    // Each arrival has a smaller level than the one before and takes its place on screen, so
    // clearing meets one visible box and two hidden ones.
    ASSERT_EQ(queue->entries().size(), 3);
    queue->clearAll();
    EXPECT_EQ(shown(), nullptr);
    settle();
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(queue->entries().isEmpty());
}

TEST_F(Queue, TheReplyRunsAfterHideAndCloseAndBeforeTheEntryLeaves) {
    struct Seen {
        // The starting values are the opposite of what is expected. A reply that does not run, or
        // finds no entry, therefore fails the checks below.
        bool visible = true;
        bool closed = false;
        bool queued = false;
    } seen;
    int calls = 0;
    queue->question(
        5,
        [&](MessageBoxReply) {
            ++calls;
            const MeessageBoxCell* box = queue->entries().isEmpty() ? nullptr : queue->entries().front().box;
            seen.queued = box != nullptr;
            if (!box) return;
            seen.visible = box->isVisible();
            // Qt drops the attribute when it schedules the deletion of a closed box.
            seen.closed = !box->testAttribute(Qt::WA_DeleteOnClose);
        },
        "Korvani", "once", MeessageBoxCell::OkButton);
    MeessageBoxCell* box = shown();
    ASSERT_NE(box, nullptr);
    yesButton(box)->click();
    // A second answer before the box is gone is not delivered.
    noButton(box)->click();
    // The box was closed by the first click, but its deletion is deferred, so the pointer stays
    // valid up to settle().
    type(box, Qt::Key_Escape);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen.queued);
    EXPECT_FALSE(seen.visible);
    EXPECT_TRUE(seen.closed);
    settle();
    EXPECT_TRUE(queue->entries().isEmpty());
    EXPECT_EQ(calls, 1);
}

TEST_F(Queue, AnAnsweredBoxDoesNotComeBackWhenItsReplyQueuesAnother) {
    // The reply queues a box from inside the answer to the first. Level 1 sorts ahead of level 4,
    // so the queue must pass over the answered entry, or it would show that box again.
    queue->infomation(
        1, [this](MessageBoxReply) { info(4, "follow-up"); }, "Korvani", "first", MeessageBoxCell::OkButton);
    MeessageBoxCell* first = shown();
    ASSERT_NE(first, nullptr);
    yesButton(first)->click();
    // The answered box waits for its deletion; the new one is up already.
    EXPECT_EQ(shownText(), "follow-up");
    EXPECT_FALSE(first->isVisible());
    settle();
    EXPECT_EQ(shownText(), "follow-up");
}

TEST_F(Queue, AParentDestroyedWhileItsBoxWaitsLeavesTheBoxOnTheScreen) {
    info(4, "first");
    auto parent = std::make_unique<QWidget>();
    parent->setGeometry(10, 10, 200, 100);
    parent->show();
    // Level 5 waits behind level 4, so this box is not placed until the first one is answered. By
    // then its parent is gone, and the placement must fall back to the screen instead of using the
    // dead pointer.
    info(5, "over a parent", MeessageBoxCell::OkButton, parent.get());
    parent.reset();
    answerShown();
    MeessageBoxCell* waiting = shown();
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(textLabel(waiting)->text(), "over a parent");
    EXPECT_EQ(waiting->pos(), screenCentred());
}

// A change of language while boxes wait: the notice's own OK is translated again, and a caller's
// button texts stay as they were given, never the form's defaults.
TEST_F(Queue, ALanguageChangeKeepsWhatTheButtonsWereGiven) {
    QTranslator english;
    ASSERT_TRUE(english.load(QString::fromLatin1(KV_LANGUAGES_DIR) + "/korvani_en.qm"));
    info(5, QStringLiteral("notice"));
    queue->questionDIY(5, record(QStringLiteral("offer")), QStringLiteral("Korvani"), QStringLiteral("offer"),
                       QStringLiteral("Enter"), QStringLiteral("Later"), MeessageBoxCell::OkButton, nullptr,
                       KV::QUESTION, QPoint());
    // Qt hands the language change to top-level widgets as posted events, so processEvents() is
    // needed to deliver it, to the hidden waiting box as well.
    QCoreApplication::installTranslator(&english);
    QCoreApplication::processEvents();
    // The translator is a local object and is taken out before the checks can end the test early.
    // The removal posts another language change, but settle() delivers deferred deletions alone,
    // so the boxes are still read with their English texts.
    QCoreApplication::removeTranslator(&english);
    const struct {
        const char* text;
        const char* ok;
        // Null for the notice, whose second button is not shown and so is not compared.
        const char* cancel;
    } rows[] = {{"notice", "OK", nullptr}, {"offer", "Enter", "Later"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        MeessageBoxCell* box = shown();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(textLabel(box)->text(), QLatin1String(row.text));
        EXPECT_EQ(yesButton(box)->text(), QLatin1String(row.ok));
        if (row.cancel) {
            EXPECT_EQ(noButton(box)->text(), QLatin1String(row.cancel));
        }
        answerShown();
    }
}

TEST_F(Queue, TheBoxWindowReadsBackAsBuilt) {
    queue->infomation(5, record("i"), "窗口标题", "一个通知", MeessageBoxCell::OkButton, nullptr, KV::WORONG);
    MeessageBoxCell* box = shown();
    ASSERT_NE(box, nullptr);
    // A tool window, frameless, on top; the window manager is not bypassed here (it would
    // keep the keyboard away).
    EXPECT_EQ(box->windowFlags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Still set because the box has not been closed; closing it is what leads to the deletion that
    // moves the queue on.
    EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->objectName(), "MessageBox");
    EXPECT_EQ(box->windowTitle(), "窗口标题");
    // Equal minimum and maximum sizes fix the size, on which the placement offsets in the other
    // tests rely.
    EXPECT_EQ(box->minimumSize(), QSize(360, 200));
    EXPECT_EQ(box->maximumSize(), QSize(360, 200));
    EXPECT_EQ(box->layout()->objectName(), "verticalLayout");
    EXPECT_EQ(box->layout()->contentsMargins(), QMargins(1, 1, 1, 1));
    // The box's width of 360 less the layout's margin of 1 on both sides leaves 358.
    EXPECT_EQ(titleBar(box)->size(), QSize(358, 40));
    // Logo and close; the caption is hidden.
    EXPECT_EQ(titleBar(box)->flags(), 0x11);
    EXPECT_EQ(pictureLabel(box)->size(), QSize(46, 46));
    EXPECT_EQ(pictureLabel(box)->getState(), int(KV::WORONG));
    EXPECT_TRUE(textLabel(box)->wordWrap());
    EXPECT_EQ(textLabel(box)->textFormat(), Qt::PlainText) << "texts from servers are never markup";
    EXPECT_EQ(textLabel(box)->text(), "一个通知");
    EXPECT_EQ(textLabel(box)->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(yesButton(box)->text(), "确定");
    EXPECT_EQ(yesButton(box)->width(), 120);
    EXPECT_EQ(yesButton(box)->property("type").toString(), "left");
    EXPECT_FALSE(noButton(box)->isVisible());
    EXPECT_EQ(noButton(box)->property("type").toString(), "right");
    EXPECT_TRUE(keepScreenshot(box, "messagebox_information"));
    answerShown();

    queue->questionDIY(5, record("q"), "Korvani", "是否结束当前会议，加入新的会议？", "结束", "取消",
                       MeessageBoxCell::OkButton);
    box = shown();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(yesButton(box)->text(), "结束");
    EXPECT_EQ(noButton(box)->text(), "取消");
    EXPECT_EQ(yesButton(box)->size(), QSize(80, 30));
    EXPECT_EQ(noButton(box)->size(), QSize(80, 30));
    EXPECT_TRUE(noButton(box)->isVisible());
    // right() is the last pixel inside the button, hence the extra 1. With the no button at x =
    // 259 and the yes button ending at 248, the gap is 259 - 248 - 1 = 10.
    EXPECT_EQ(noButton(box)->x() - yesButton(box)->geometry().right() - 1, 10);
    // The no button then ends at 259 + 79 = 338, and 360 - 338 - 1 = 21: a space of 20 plus the
    // layout's margin of 1.
    EXPECT_EQ(box->width() - noButton(box)->geometry().right() - 1, 20 + 1);
    EXPECT_EQ(pictureLabel(box)->getState(), int(KV::QUESTION));
    EXPECT_TRUE(keepScreenshot(box, "messagebox_question"));
}

}  // namespace

// Counts the raises a widget gets (each raise() sends it one ZOrderChange).
struct RaiseCounter : QObject {
    int raises = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ZOrderChange) ++raises;
        // Lets the event go on to the box; the filter counts and does not interfere.
        return false;
    }
};

// Another window of the program shown or raised while a box is up raises the box again,
// once that window is on screen; a menu, a tool tip or a later modal window does not.
TEST_F(Queue, TheShownBoxIsRaisedAgainAboveAWindowShownOrRaisedAfterIt) {
    info(5, "on top");
    MeessageBoxCell* box = shown();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), nullptr) << "the box keeps no Qt parent";
    RaiseCounter counter;
    // Installed once the box is up, so the raise that may come with its own showing is not
    // counted.
    box->installEventFilter(&counter);

    struct Case {
        const char* name;
        Qt::WindowFlags flags;
        bool modal;
        bool raisesTheBox;
    } cases[] = {
        {"a window", Qt::Window, false, true},
        {"a frameless tool window", Qt::Tool | Qt::FramelessWindowHint, false, true},
        {"a menu", Qt::Popup, false, false},
        {"a tool tip", Qt::ToolTip, false, false},
        {"a modal dialog", Qt::Dialog, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget other(nullptr, c.flags);
        // Set before show(), since a change of modality has no effect on a window that is already
        // visible.
        if (c.modal) other.setWindowModality(Qt::ApplicationModal);
        other.resize(100, 80);
        counter.raises = 0;
        other.show();
        // The raise must come from the event loop, not from within show(). Raised too early, the
        // box would end up below the window that appears after it.
        EXPECT_EQ(counter.raises, 0) << "raised before the window reached the screen";
        QCoreApplication::processEvents();
        // Exactly one raise is expected, so a box that keeps raising itself fails here as well.
        EXPECT_EQ(counter.raises, c.raisesTheBox ? 1 : 0);
        counter.raises = 0;
        other.raise();
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.raises, c.raisesTheBox ? 1 : 0) << "after the window was raised";
    }

    // Once the box is answered, nothing is raised any more.
    box->removeEventFilter(&counter);
    // This deletes the box, so its pointer must not be used from here on. The window shown next
    // checks that the queue copes with having no box to raise.
    answerShown();
    QWidget later;
    later.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(), nullptr);
}
