// The blocking message box: each way of answering a question and a notice, the Enter-key
// button that names neither button, a language change while a notice is shown (the caller's
// button text stays), the window
// read back, and a screenshot. The box runs its own modal loop; the test acts from inside it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "BoxTestSupport.h"
#include "app/messagebox/KVMessageBox.h"

namespace {

using namespace boxtest;

// Runs `act` on the box once its modal loop runs; a box still open after five seconds is
// closed, so that a test that fails never hangs.
void whenShown(std::function<void(KVMessageBox*)> act) {
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<KVMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no modal box";
            return;
        }
        act(box);
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget()) {
            ADD_FAILURE() << "the box was still open";
            stuck->close();
        }
    });
}

TEST(KVMessageBox, AQuestionAnswersZeroOnlyForItsFirstButton) {
    // The column enterKey is the number of the button that Enter presses, counted from 0. Only the
    // first button gives 0; Escape and the title bar answer like the second one.
    const struct {
        const char* what;
        int enterKey;
        Act act;
        int answer;
    } rows[] = {
        {"first button", 0, Yes, 0},
        {"second button", 0, No, 1},
        {"Escape", 0, Escape, 1},
        {"title bar", 0, TitleClose, 1},
        {"Return on the first", 0, Return, 0},
        {"Return on the second", 1, Return, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Capturing by reference is fine here: question() returns only after the callback has
        // closed the box, so row is still in scope.
        whenShown([&](KVMessageBox* box) {
            EXPECT_TRUE(noButton(box)->isVisible());
            // The Enter-key button also gets the keyboard focus at the start.
            EXPECT_EQ(box->focusWidget(), row.enterKey == 0 ? yesButton(box) : noButton(box));
            perform(box, row.act);
        });
        EXPECT_EQ(KVMessageBox::question("Korvani", row.what, KVMessageBox::EnterKeyButton(row.enterKey),
                                         nullptr, KV::QUESTION),
                  row.answer);
    }
}

TEST(KVMessageBox, ANoticeAnswersZeroWhicheverWayItCloses) {
    for (const Act act : {Yes, Escape, Return, TitleClose}) {
        SCOPED_TRACE(int(act));
        whenShown([act](KVMessageBox* box) {
            // With the second button hidden there is nothing to decline, so the ways of closing
            // that gave 1 for a question give 0 here.
            EXPECT_FALSE(noButton(box)->isVisible());
            perform(box, act);
        });
        EXPECT_EQ(KVMessageBox::infomation("Korvani", "notice", KVMessageBox::OkButton, nullptr,
                                           KV::INFOMATIO, QStringLiteral("知道了")),
                  0);
    }
}

TEST(KVMessageBox, AnEnterKeyButtonOfTwoSwallowsReturn) {
    // Set only inside the callback, so it stays false if the box was never shown.
    bool stayed = false;
    // The value 2 matches neither button, so Return and Enter must not close the box. The reply
    // stands at 1 before any button is pressed, and that is what closing by the title bar then
    // returns.
    whenShown([&](KVMessageBox* box) {
        type(box, Qt::Key_Return);
        type(box, Qt::Key_Enter);
        // Lets anything the two key presses have queued take effect before the state is read; a
        // box that closes late would otherwise seem to have stayed.
        QCoreApplication::processEvents();
        stayed = box->isVisible() && box->getReply() == 1;
        titleBar(box)->closeButton()->click();
    });
    EXPECT_EQ(
        KVMessageBox::question("Korvani", "two", KVMessageBox::EnterKeyButton(2), nullptr, KV::QUESTION), 1);
    EXPECT_TRUE(stayed);
}

TEST(KVMessageBox, ALanguageChangeWhileShownKeepsTheCallersButtonText) {
    QTranslator english;
    // Checked before the box opens, since without the translation file there would be no language
    // change to test.
    ASSERT_TRUE(english.load(QString::fromLatin1(KV_LANGUAGES_DIR) + "/korvani_en.qm"));
    QString before;
    int width = 0;
    QString after;
    QString text;
    QString title;
    // The values are copied out while the box exists and compared after infomation() has returned.
    whenShown([&](KVMessageBox* box) {
        before = yesButton(box)->text();
        width = yesButton(box)->width();
        QCoreApplication::installTranslator(&english);
        // The toolkit posts the language change to every window.
        QCoreApplication::processEvents();
        after = yesButton(box)->text();
        text = textLabel(box)->text();
        title = titleBar(box)->title()->text();
        // The translator is taken out again while the box is still open, so later tests see the
        // source texts.
        QCoreApplication::removeTranslator(&english);
        QCoreApplication::processEvents();
        yesButton(box)->click();
    });
    KVMessageBox::infomation("Korvani", "会议已结束", KVMessageBox::OkButton, nullptr, KV::RIGHT,
                             QStringLiteral("好的"));
    EXPECT_EQ(before, "好的");
    EXPECT_EQ(width, 120);
    EXPECT_EQ(after, "好的") << "the caller's text, not the form's own";
    EXPECT_EQ(text, "会议已结束") << "the stored text comes back";
    EXPECT_EQ(title, "Korvani");
}

TEST(KVMessageBox, TheWindowReadsBackAsBuiltAndCentred) {
    whenShown([](KVMessageBox* box) {
        EXPECT_EQ(box->windowFlags(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(box->testAttribute(Qt::WA_AlwaysShowToolTips));
        EXPECT_FALSE(box->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(box->parent(), nullptr);
        EXPECT_EQ(box->size(), QSize(360, 200));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect's right() is left + width - 1, so the offsets are (360 - 1) / 2 = 179 and (200 -
        // 1) / 2 = 99 in whole numbers. On a free area of 1920 by 1080 at the origin this gives
        // 959 - 179 = 780 and 539 - 99 = 440, with equal margins on both sides.
        EXPECT_EQ(box->pos(),
                  QPoint((area.left() + area.right()) / 2 - 179, (area.top() + area.bottom()) / 2 - 99));
        EXPECT_EQ(box->windowTitle(), "标题");
        // Logo, caption and close.
        EXPECT_EQ(titleBar(box)->flags(), 0x13);
        // The caption reads "Korvani" although the call below passes another title.
        EXPECT_EQ(titleBar(box)->title()->text(), "Korvani");
        EXPECT_EQ(pictureLabel(box)->getState(), int(KV::RIGHT));
        // Plain text means that markup in a message is shown as typed and not rendered.
        EXPECT_EQ(textLabel(box)->textFormat(), Qt::PlainText);
        EXPECT_EQ(yesButton(box)->text(), "是");
        EXPECT_EQ(noButton(box)->text(), "否");
        // Taken while the box is still open, before the click that ends the modal loop.
        EXPECT_TRUE(keepScreenshot(box, "kvmessagebox_question"));
        noButton(box)->click();
    });
    // An owner is passed, yet the box has no parent, as checked above.
    QWidget owner;
    EXPECT_EQ(KVMessageBox::question("标题", "设备已添加，是否现在使用？", KVMessageBox::OkButton, &owner,
                                     KV::RIGHT),
              1);
}

}  // namespace
