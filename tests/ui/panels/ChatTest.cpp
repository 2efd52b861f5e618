// The chat's text rules, emoticon keys on a copy of the built database, the transcript's
// escaping and the unread badge. Offscreen Qt, no meeting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>
#include <filesystem>

#include "app/KorvaniDb.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/ChatPushButton.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/common/KVPushButton.h"
#include "ui/panels/chat/ChatUI.h"
#include "ui/panels/chat/KVEmotionGrid.h"

namespace {
namespace fs = std::filesystem;

class Chat : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.file("database"));
        fs::copy_file(KV_BUILT_DATABASE, dir_.file("database/korvani.db"));
        platform::setExecutableDirOverride(dir_.path());
        ASSERT_TRUE(CKorvaniDb::instance()->open());
    }
    void TearDown() override {
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }
    kvtest::TempDir dir_;
};

TEST_F(Chat, GridLoadsOnceInRowsOfNineAndKeysFollowTheName) {
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    ASSERT_TRUE(grid.load());
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.columnCount(), 9);
    EXPECT_NE(grid.cellWidget(3, 7), nullptr);
    EXPECT_EQ(grid.cellWidget(3, 8), nullptr);
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/emotion/image/expression/no.gif"), "/:E4(NO)");
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/emotion/image/expression/qiang.gif"), "/:E7(QIANG)");
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/other.gif"), "");
    const QString huaix = "<img src=\":/emotion/image/expression/huaix.gif\" />";
    const QString ok = "<img src=\":/emotion/image/expression/ok.gif\" />";
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"/:E7(HUAIX)", huaix},   {"/:E7(huaix)", huaix},
        {"/:E4(ZZ)", "zz"},       {"/:E7(HUAIX)/:E4(OK)", huaix + ok},
        {"a/:Ex b", "a/:ex b"},   {"/:E9(", ""},
        {"/:e4(OK)", "/:e4(OK)"},
    };
    for (const auto& c : cases) EXPECT_EQ(grid.translateMessage(QString::fromUtf8(c.in)), c.out) << c.in;
}

TEST(ChatText, ReceivedTextIsDecodedThenEscaped) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&lt;b&gt;", "&lt;b&gt;"},
        {"<img src=file:///etc/passwd width=9999>", "&lt;img src=file:///etc/passwd width=9999&gt;"},
        {"&#20320;&amp;&quot;", "你&amp;&quot;"},
        {"&bogus; &#xyz;", "&amp;bogus; &amp;#xyz;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chattext::receivedToHtml(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
}

TEST(ChatText, RoomNameStaysOneFileName) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a/b", "a_b.txt"},           {"..", "_.txt"},     {".", "_.txt"}, {"", "_.txt"},
        {QString("\x01x"), "_x.txt"}, {"a\\b", "a_b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(chattext::logFileName(c.in), c.out);
    const QString cjk = QString::fromUtf8("会").repeated(100);  // 300 bytes
    const QString cut = chattext::logFileName(cjk);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_EQ(cut, QString::fromUtf8("会").repeated(83) + ".txt");
}

TEST_F(Chat, TranscriptShowsPeerMarkupAsTextAndOnlyEmoticonImages) {
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    CChatDisplayer view;
    view.setEmotionTranslater([&grid](QString t) { return grid.translateMessage(t); });
    view.recvMessage(0, 0, Qt::black, "<img src=file:///etc/passwd width=9999>/:E4(OK)", QFont());
    EXPECT_TRUE(view.toPlainText().startsWith(QString::fromUtf8("系统消息")));
    EXPECT_TRUE(view.toPlainText().contains("<img src=file:///etc/passwd width=9999>"));
    const QString html = view.toHtml();
    EXPECT_EQ(html.count("<img"), 1);
    EXPECT_TRUE(html.contains("ok.gif"));
    view.recvMessage(0, 0, Qt::black, "", QFont());
    EXPECT_EQ(view.blocks().size(), 1);
}

TEST(ChatBadge, CountsShowNinetyNinePlusAndDotMode) {
    ChatPushButton button;
    ChatMessageUnReadTip* badge = button.badge();
    for (int i = 0; i < 99; ++i) button.onChatMsg();
    EXPECT_EQ(badge->text(), "99");
    button.onChatMsg();
    EXPECT_EQ(badge->text(), "99+");
    button.getButton()->click();
    EXPECT_EQ(badge->getState(), 0);
    EXPECT_EQ(badge->count(), 0);
    badge->showPoint();
    button.onChatMsg();
    button.onChatMsg();
    EXPECT_EQ(badge->getState(), 1);
    EXPECT_EQ(badge->count(), 2);
    badge->showCount();
    EXPECT_EQ(badge->text(), "2");
    button.getButton()->setState(1);
    button.onChatMsg();
    EXPECT_EQ(badge->count(), 2);
}

TEST_F(Chat, SentTextTurnsEmoticonsToKeysAndDropsOtherMarkup) {
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    const QString html =
        "<html><body style=\"x\">\n<p>a&lt;b <img src=\":/emotion/image/expression/ok.gif\" /><img "
        "src=\"file:///x.png\" />\r\nc</p></body></html>";
    EXPECT_EQ(ChatUI::sendTextOf(html, grid), " a&lt;b /:E4(OK)  c");
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
