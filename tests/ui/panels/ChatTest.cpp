// The chat's text rules, emoticon keys on a copy of the built database, the transcript's
// escaping and the unread badge. Offscreen Qt, no meeting.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QFile>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTime>
#include <QRegularExpression>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cstdlib>
#include <filesystem>

#include "app/CapturedMessages.h"
#include "app/shell/KVLanguager.h"
#include "app/database/TblEmotion.h"
#include "core/config/ConfConfig.h"
#include "core/RecordingConf.h"
#include "core/records/UserManager.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "ui/panels/chat/CChatEmotion.h"

#include "app/database/KorvaniDb.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "t5/ConnectedRelay.h"
#include "t5/MeetingStator.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/ChatPushButton.h"
#include "ui/panels/chat/ChatText.h"
#include "uikit/KVPushButton.h"
#include "ui/panels/chat/ChatUI.h"
#include "ui/panels/chat/KVEmotionGrid.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {
namespace fs = std::filesystem;

// Each test works on its own copy of the database. The executable directory override is what makes
// the database singleton look in the temporary directory, so both are process-wide state that has
// to be put back after every test.
class Chat : public ::testing::Test {
protected:
    // The order matters: the copy has to exist and the override has to point at it before open()
    // looks for the file. A failed ASSERT here keeps the test body from running, but TearDown()
    // still runs.
    void SetUp() override {
        fs::create_directories(dir_.file("database"));
        fs::copy_file(KV_BUILT_DATABASE, dir_.file("database/korvani.db"));
        platform::setExecutableDirOverride(dir_.path());
        ASSERT_TRUE(CKorvaniDb::instance()->open());
    }
    // The singleton outlives the fixture, so it is closed while dir_ still exists and the override
    // is cleared for the next test. The member dir_ is destroyed only after this returns.
    void TearDown() override {
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }
    kvtest::TempDir dir_;
};

// Loading twice must not double the cells. The 35 emoticons fill three rows of nine and eight
// cells of the fourth, so cell (3, 7) is the last one in use (3 * 9 + 7 = index 34) and (3, 8)
// stays empty.
TEST_F(Chat, GridLoadsOnceInRowsOfNineAndKeysFollowTheName) {
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    ASSERT_TRUE(grid.load());
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(grid.columnCount(), 9);
    EXPECT_NE(grid.cellWidget(3, 7), nullptr);
    EXPECT_EQ(grid.cellWidget(3, 8), nullptr);
    // A key is "/:E", a digit, and the picture's base name in capitals between brackets. The digit
    // counts the name and both brackets: NO gives 2 + 2 = 4, QIANG gives 5 + 2 = 7. A path that is
    // not in the catalogue gives an empty key.
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/emotion/image/expression/no.gif"), "/:E4(NO)");
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/emotion/image/expression/qiang.gif"), "/:E7(QIANG)");
    EXPECT_EQ(grid.createProtocalkeyByQrcPath(":/other.gif"), "");
    const QString huaix = "<img src=\":/emotion/image/expression/huaix.gif\" />";
    const QString ok = "<img src=\":/emotion/image/expression/ok.gif\" />";
    // The name inside a key is matched without regard to case, but the marker is not: "/:e4(OK)"
    // passes through unchanged. A well-formed key with an unknown name leaves the name in small
    // letters (ZZ becomes "zz"), a marker without a digit is only lowercased, and a key cut off
    // after its bracket disappears.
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

// A database of its own, made by the sqlite3 program from the shell's schema script and the
// emoticon rows, so the catalogue is read as the shipped scripts define it.
class EmoticonDb : public ::testing::Test {
protected:
    // A skip leaves SetUp() at once and the test body does not run, but TearDown() does, so
    // close() is then called without an open() before it. The scripts are run by the external
    // program so that no code under test takes part in building the catalogue.
    void SetUp() override {
        const QString sqlite = QStandardPaths::findExecutable("sqlite3");
        if (sqlite.isEmpty()) GTEST_SKIP() << "no sqlite3 program (Debian package sqlite3)";
        fs::create_directories(dir_.file("database"));
        const QString scripts = QString::fromStdString(kvtest::sourceDir()) + "/resources/database";
        QProcess process;
        // The arguments after the database name are run in order, so the schema's tables exist
        // before the emoticon rows are inserted. With -bail the program stops at the first SQL
        // error and returns a non-zero exit code, which the check below relies on.
        process.start(sqlite, {"-bail", QString::fromStdString(dir_.file("database/korvani.db")),
                               ".read " + scripts + "/schema.sql", ".read " + scripts + "/emotion.sql"});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        platform::setExecutableDirOverride(dir_.path());
        ASSERT_TRUE(CKorvaniDb::instance()->open());
    }
    void TearDown() override {
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }
    kvtest::TempDir dir_;
};

TEST_F(EmoticonDb, EveryEmoticonRowHasItsPictureAndKey) {
    // The order is part of the test: entry i belongs to the row with id 201 + i. A new emoticon
    // has to be added here and in lengths at the same position.
    const char* const keys[] = {"NO",    "OK",    "JUS",   "TOUX", "ZAIJ", "FAD",   "KAF",  "KU",   "JIO",
                                "HUAIX", "DAX",   "QIANG", "DEY",  "WEIX", "XIND",  "XINS", "WOSH", "WUYU",
                                "YUN",   "HAN",   "DAND",  "ZHUT", "SHQI", "YIWEN", "SE",   "HUA",  "KUM",
                                "SHUAI", "TIAOP", "JIUB",  "BIZ",  "NANG", "FAN",   "KUL",  "GUZ"};
    // One digit for each entry of keys, at the same index: the length of the name plus two for the
    // brackets. The first ones are NO 4, OK 4, JUS 5, TOUX 6.
    const char* const lengths = "44566554575756666655666745577656555";
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    QVector<CDtaEmotion> rows;
    ASSERT_TRUE(CTblEmotion::instance()->getEmotionsBy("default", &rows, false));
    ASSERT_EQ(rows.size(), 35);
    QSet<QByteArray> pictures;
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, 201 + i);
        const QString key = QStringLiteral("/:E") + lengths[i] + "(" + keys[i] + ")";
        EXPECT_EQ(grid.createProtocalkeyByQrcPath(rows[i].qrc_path), key);
        // The way back from the key has to give the same picture path, so what one side sends is
        // what the other side shows.
        EXPECT_EQ(grid.translateMessage(key), "<img src=\"" + rows[i].qrc_path + "\" />");
        EXPECT_FALSE(KVEmotionGrid::tipOf(rows[i].id).isEmpty());
        // An image that cannot be loaded is null and has size 0 x 0, so the size check also
        // catches a row whose picture is missing from the resources.
        const QImage picture(rows[i].qrc_path);
        EXPECT_EQ(picture.size(), QSize(24, 24)) << rows[i].qrc_path.toStdString();
        // The raw pixels serve as the set's element, so equal pictures collapse into one.
        // Converting to one format first makes the bytes comparable: 24 * 24 pixels of 4 bytes are
        // 2304 bytes, without padding between the lines.
        pictures.insert(QByteArray(
            reinterpret_cast<const char*>(picture.convertToFormat(QImage::Format_ARGB32).constBits()),
            24 * 24 * 4));
    }
    EXPECT_EQ(pictures.size(), 35);  // no two emoticons look alike
    // 200 and 236 lie just outside the range 201 to 235, so they have no tip.
    EXPECT_TRUE(KVEmotionGrid::tipOf(200).isEmpty());
    EXPECT_TRUE(KVEmotionGrid::tipOf(236).isEmpty());
}

// Entities are decoded exactly once and the result is then escaped as a whole. "&lt;b&gt;" becomes
// "<b>" and goes back to "&lt;b&gt;", while markup that arrives unescaped ends up as text too. An
// unknown or malformed entity stays as it was typed, so its ampersand is escaped.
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

// Slashes, backslashes and control characters each become an underscore. Names that would be empty
// or mean a directory ("", "." and "..") become a single underscore, so the result never leaves
// the log folder or lacks a base name.
TEST(ChatText, RoomNameStaysOneFileName) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"a/b", "a_b.txt"},           {"..", "_.txt"},     {".", "_.txt"}, {"", "_.txt"},
        {QString("\x01x"), "_x.txt"}, {"a\\b", "a_b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(chattext::logFileName(c.in), c.out);
    // The limit is 255 bytes of UTF-8 including the extension, cut at a whole character. 83
    // characters of 3 bytes are 249, plus 4 for ".txt" makes 253; one more character would make
    // 256.
    const QString cjk = QString::fromUtf8("会").repeated(100);  // 300 bytes
    const QString cut = chattext::logFileName(cjk);
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_EQ(cut, QString::fromUtf8("会").repeated(83) + ".txt");
}

TEST_F(Chat, TranscriptShowsPeerMarkupAsTextAndOnlyEmoticonImages) {
    // The view's translater holds a reference to the grid, so the grid is declared first and is
    // destroyed after the view.
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    CChatDisplayer view(nullptr);
    view.setEmotionTranslater([&grid](QString t) { return grid.translateMessage(t); });
    // Sender 0 is shown as the system rather than as a user. The text mixes markup with a real
    // key, so the checks below can tell the two apart: the markup has to come back as plain text
    // and only the key may turn into an image.
    view.recvMessage(0, 0, Qt::black, "<img src=file:///etc/passwd width=9999>/:E4(OK)", QFont());
    EXPECT_TRUE(view.toPlainText().startsWith(QString::fromUtf8("系统消息")));
    EXPECT_TRUE(view.toPlainText().contains("<img src=file:///etc/passwd width=9999>"));
    const QString html = view.toHtml();
    EXPECT_EQ(html.count("<img"), 1);
    EXPECT_TRUE(html.contains("ok.gif"));
    // An empty message adds no block, so the transcript still holds the one line from above.
    view.recvMessage(0, 0, Qt::black, "", QFont());
    EXPECT_EQ(view.blocks().size(), 1);
}

TEST(ChatBadge, CountsShowNinetyNinePlusAndDotMode) {
    // Without a room there are no signals to follow, so the test calls onChatMsg() itself for each
    // message.
    ChatPushButton button(nullptr);
    ChatMessageUnReadTip* badge = button.badge();
    // 99 is the last number shown as it is; the message after it switches the text to "99+".
    for (int i = 0; i < 99; ++i) button.onChatMsg();
    EXPECT_EQ(badge->text(), "99");
    button.onChatMsg();
    EXPECT_EQ(badge->text(), "99+");
    button.getButton()->click();
    EXPECT_EQ(badge->getState(), 0);
    EXPECT_EQ(badge->count(), 0);
    // In dot mode the state is 1 and the messages are still counted behind the dot. Going back to
    // showCount() therefore shows "2" without another message arriving.
    badge->showPoint();
    button.onChatMsg();
    button.onChatMsg();
    EXPECT_EQ(badge->getState(), 1);
    EXPECT_EQ(badge->count(), 2);
    badge->showCount();
    EXPECT_EQ(badge->text(), "2");
    // State 1 stands for an open panel: a message that arrives then is already visible, so the
    // count stays at 2.
    button.getButton()->setState(1);
    button.onChatMsg();
    EXPECT_EQ(badge->count(), 2);
}

TEST_F(Chat, SentTextTurnsEmoticonsToKeysAndDropsOtherMarkup) {
    KVEmotionGrid grid;
    ASSERT_TRUE(grid.load());
    // Each CR and each LF becomes one space: the LF before the paragraph gives the leading space,
    // and the CR LF before "c" gives two. The emoticon image turns into its key, the other image
    // vanishes, and "&lt;" stays encoded for the receiver to decode.
    const QString html =
        "<html><body style=\"x\">\n<p>a&lt;b <img src=\":/emotion/image/expression/ok.gif\" /><img "
        "src=\"file:///x.png\" />\r\nc</p></body></html>";
    EXPECT_EQ(ChatUI::sendTextOf(html, grid), " a&lt;b /:E4(OK)  c");
}

// The room a chat panel sees: a real user list and configuration, a writer that keeps the
// chat writes, and the meeting manager whose signals the panel follows.
struct ChatWrite {
    // The strings are converted and copied during the call, so a test can look at a write long
    // after the arguments are gone.
    uint32_t src, dst, color;
    QString text;
    QString face;
    long height, weight;
    int pointSize;
};

class ChatWriter : public kvtest::RecordingMsgWriter {
public:
    // Nothing is sent. Each call is appended to writes, so back() is the latest message and the
    // size tells whether a key press sent anything.
    void WriteChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text,
                      const tagLOGFONTW& font, int pointSize) override {
        writes.push_back({src, dst, color, QString::fromWCharArray(text),
                          QString::fromWCharArray(font.lfFaceName), long(font.lfHeight), long(font.lfWeight),
                          pointSize});
    }
    std::vector<ChatWrite> writes;
};

// The getters hand out pointers to the container's own members. Nothing is transferred to the
// caller, and the container has to outlive whatever keeps these pointers.
class RoomContainer : public kvtest::NullConfDataContainer {
public:
    IUserManager* GetUserManager() override { return &users; }
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    IConfConfig* GetConfConfig() override { return &config; }
    CUserManager users;
    ChatWriter writer;
    CConfConfig config;
};

// The members are declared in the order they depend on each other: the manager is given the
// container and the panel room is built on the manager. Destruction runs the other way, so neither
// is left with a pointer to something already gone.
class ChatRoom : public Chat {
protected:
    // User 1 is the local user in all the tests on this fixture. Carol is 2 and Alice is 3, and
    // both kinds of chat are allowed until a test turns one off.
    void SetUp() override {
        Chat::SetUp();
        room_.users.SetLocalUserID(1);
        // The first element names the pair type in full, and the bare braces after it take that
        // type.
        for (auto [id, name] : {std::pair<uint32_t, const char*>{1, "Me"}, {2, "Carol"}, {3, "Alice"}})
            add(id, name);
        room_.room.EnablePubChat = 1;
        room_.room.EnableP2PChat = 1;
        room_.room.RoomName = L"weekly";
        manager_.setContainer(&room_);
        KVLanguager::instance()->setConfConfig(&room_.config);
    }
    void TearDown() override {
        // The language singleton keeps a pointer to a member of this fixture, so it has to be
        // reset before the fixture is destroyed.
        KVLanguager::instance()->setConfConfig(nullptr);
        Chat::TearDown();
    }
    // This only puts the user into the room's list. No signal is sent, so a test that wants the
    // panel to notice emits userEnter with the returned record.
    RoomUserInfo add(uint32_t id, const char* name) {
        RoomUserInfo user;
        user.UserID = id;
        user.DisplayName = QString::fromUtf8(name).toStdWString();
        room_.users.AddUser(user);
        return user;
    }
    void setSaving(bool on, const QString& folder) {
        MsgNotifyParam param;
        // The parameters are read first and written back whole, so the fields not set here keep
        // their values. A view that exists already is told of the change through
        // msgSettingChange().
        room_.config.ReadMsgNotifyParam(param);
        param.SaveChatMsg = on;
        param.ChatMsgSavePath = folder.toStdWString();
        room_.config.WriteMsgNotifyParam(param);
    }
    static QStringList items(QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    RoomContainer room_;
    CMeetingManager manager_;
    MeetingPanelRoom panelRoom_{&manager_};
};

// The chooser keeps the user id as the item's data, with 0 for everyone at the top. At the start
// it holds three entries: everyone, Carol and Alice.
TEST_F(ChatRoom, ChooserFollowsEntersLeavesAndNameLinks) {
    ChatUI ui(&panelRoom_);
    ui.init();
    auto* combo = ui.findChild<QComboBox*>("ChatUI_comboBox");
    auto* transcript = ui.findChild<CChatDisplayer*>("ChatUI_recvText");
    ASSERT_TRUE(combo && transcript);
    EXPECT_EQ(combo->itemData(0).toInt(), 0);
    EXPECT_EQ(combo->count(), 3) << items(combo).join(",").toStdString();  // the local user is not listed
    RoomUserInfo bob = add(4, "Bob");
    emit manager_.userEnter(bob);
    emit manager_.userEnter(bob);  // listed once
    // The expected order comes from the user manager's own sorting and not from a list written
    // down here, so the chooser has to agree with the user list whatever the sorting rule is.
    std::vector<RoomUserInfo> sorted;
    room_.users.GetUserList(sorted, 0);
    room_.users.SortUserList(sorted);
    QStringList expected{QCoreApplication::translate("ChatUI", "所有人")};
    for (const RoomUserInfo& u : sorted)
        if (u.UserID != 1) expected << QString::fromStdWString(u.DisplayName);
    EXPECT_EQ(items(combo), expected);

    // A name link selects exactly that name; an unknown or differently cased one changes nothing.
    emit transcript->clickUserName("Bob");
    EXPECT_EQ(ui.receiver(), 4);
    emit transcript->clickUserName("bob");
    emit transcript->clickUserName("Nobody");
    EXPECT_EQ(ui.receiver(), 4);
    // Any participant leaving sets the chooser back to everyone.
    emit manager_.userLeave(2);
    // Carol left while Bob was chosen and Bob is still in the room, yet the receiver falls back to
    // 0.
    EXPECT_EQ(ui.receiver(), 0);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->findText("Carol"), -1);
    // A leave for an id that is not listed removes nothing: expected holds four entries, and three
    // remain after Carol's leave.
    emit manager_.userLeave(99);
    EXPECT_EQ(combo->count(), expected.size() - 1);
}

TEST_F(ChatRoom, SendHonoursSizeLimitKeysAndChatRights) {
    ChatUI ui(&panelRoom_);
    ui.init();
    auto* input = ui.findChild<QTextEdit*>("ChatUI_sendText");
    auto* combo = ui.findChild<QComboBox*>("ChatUI_comboBox");
    auto* transcript = ui.findChild<CChatDisplayer*>("ChatUI_recvText");
    ASSERT_TRUE(input && combo && transcript);
    // Each row is one key press. The fields pub and p2p are the room's chat rights at that moment,
    // toCarol picks a private message instead of a public one, and sent is the expected outcome.
    struct Case {
        const char* what;
        QString typed;
        int key;
        Qt::KeyboardModifiers mods;
        bool pub, p2p;
        bool toCarol;
        bool sent;
    };
    // The paragraph's line break travels as a leading space: 4999 typed bytes are 5000 sent.
    const Case cases[] = {
        {"5000 bytes", QString(4999, 'a'), Qt::Key_Return, Qt::NoModifier, true, true, false, true},
        {"5001 bytes", QString(5000, 'a'), Qt::Key_Return, Qt::NoModifier, true, true, false, false},
        {"CJK over", QString::fromUtf8("会").repeated(1667), Qt::Key_Return, Qt::NoModifier, true, true,
         false, false},
        {"shift return", "x", Qt::Key_Return, Qt::ShiftModifier, true, true, false, true},
        {"keypad enter", "x", Qt::Key_Enter, Qt::KeypadModifier, true, true, false, true},
        {"other key", "x", Qt::Key_A, Qt::NoModifier, true, true, false, false},
        {"public off", "x", Qt::Key_Return, Qt::NoModifier, false, true, false, false},
        {"public off, private", "x", Qt::Key_Return, Qt::NoModifier, false, true, true, true},
        {"private off", "x", Qt::Key_Return, Qt::NoModifier, true, false, true, false},
        {"private off, public", "x", Qt::Key_Return, Qt::NoModifier, true, false, false, true},
        {"empty", "", Qt::Key_Return, Qt::NoModifier, true, true, false, false},
    };
    for (const Case& c : cases) {
        room_.room.EnablePubChat = c.pub;
        room_.room.EnableP2PChat = c.p2p;
        combo->setCurrentIndex(c.toCarol ? combo->findText("Carol") : 0);
        input->setPlainText(c.typed);
        // The panel, the transcript and the writer are shared by all rows, so each row compares
        // with the sizes from just before its key press.
        const size_t writes = room_.writer.writes.size();
        const int lines = transcript->blocks().size();
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, c.key == Qt::Key_A ? "a" : "");
        // sendEvent() delivers the key before it returns, so the results can be checked at once
        // without running the event loop.
        QApplication::sendEvent(input, &press);
        EXPECT_EQ(room_.writer.writes.size(), writes + (c.sent ? 1 : 0)) << c.what;
        EXPECT_EQ(transcript->blocks().size(), lines + (c.sent ? 1 : 0)) << c.what;  // local copy once
        if (c.sent) {
            const ChatWrite& w = room_.writer.writes.back();
            EXPECT_EQ(w.src, 1u) << c.what;
            // The receiver travels as a user id: 2 for Carol, 0 for everyone.
            EXPECT_EQ(w.dst, c.toCarol ? 2u : 0u) << c.what;
            EXPECT_EQ(w.text, " " + c.typed) << c.what;
            EXPECT_EQ(w.height, 12) << c.what;
            EXPECT_EQ(w.weight, 400) << c.what;
            EXPECT_TRUE(input->toPlainText().isEmpty()) << c.what;
        } else if (!c.typed.isEmpty()) {
            EXPECT_FALSE(input->toPlainText().isEmpty()) << c.what;  // the input is kept
        }
        // Whether the message went out or was refused, the key that sends must not leave a line
        // break in the input.
        EXPECT_FALSE(input->toPlainText().contains('\n')) << c.what;
    }
    // The first write comes from the first row: one leading space and 4999 letters, exactly at the
    // limit.
    EXPECT_EQ(room_.writer.writes.front().text.toUtf8().size(), 5000);
}

// Until the user picks a font, one's own lines go out and show at the size of a line that
// brings no font of its own, a guest's: one size for both in the transcript.
TEST_F(ChatRoom, OwnLinesAndAGuestsUnfontedLinesShowAtOneSize) {
    // The desktop's usual 9 points for the program's own font, not the offscreen platform's.
    const QFont desktop = QApplication::font();
    QFont nine = desktop;
    nine.setPointSize(9);
    // The font is set before the panel is built, so the panel starts from 9 points and a sent size
    // of 12 cannot simply be the program's font.
    QApplication::setFont(nine);
    ChatUI ui(&panelRoom_);
    ui.init();
    auto* input = ui.findChild<QTextEdit*>("ChatUI_sendText");
    auto* transcript = ui.findChild<CChatDisplayer*>("ChatUI_recvText");
    ASSERT_TRUE(input && transcript);
    input->setPlainText("mine");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "");
    QApplication::sendEvent(input, &press);
    ASSERT_FALSE(room_.writer.writes.empty());
    EXPECT_EQ(room_.writer.writes.back().pointSize, 12);
    // The core's font of a message without one: 12 points.
    QFont unfonted;
    unfonted.setPointSize(12);
    emit manager_.chatMsg(2, 0, Qt::black, "theirs", unfonted);
    const QString html = transcript->toHtml();
    // Exactly two sizes are expected in the whole transcript, one for each line's text: the own
    // line first, then the guest's. Reading them with value() gives an empty string instead of an
    // invalid access when one is missing.
    const QRegularExpression size(QStringLiteral("font-size:(\\d+)px"));
    QStringList sizes;
    for (auto it = size.globalMatch(html); it.hasNext();) sizes << it.next().captured(1);
    EXPECT_EQ(sizes.size(), 2) << html.toStdString();
    EXPECT_EQ(sizes.value(0), sizes.value(1));
    // The application font is shared by all tests in this program, so it is put back.
    QApplication::setFont(desktop);
}

TEST_F(ChatRoom, EmoticonGoesInAtTheCursorAndTravelsAsItsKey) {
    ChatUI ui(&panelRoom_);
    ui.init();
    auto* input = ui.findChild<QTextEdit*>("ChatUI_sendText");
    CChatEmotion* popup = nullptr;
    // The popup is a window of its own, so it is looked up by name among the application's
    // top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "CChatEmotion") popup = qobject_cast<CChatEmotion*>(w);
    ASSERT_TRUE(input && popup);
    input->setPlainText("ab");
    QTextCursor at = input->textCursor();
    // Position 1 is between the two letters. Inserting at the end would also pass for a plain
    // append, so the cursor is moved there on purpose.
    at.setPosition(1);
    input->setTextCursor(at);
    // The ids count up from 201 in catalogue order: 210 is HUAIX (index 9), 201 is NO and 235 is
    // GUZ, the last one. 999 and -1 belong to no emoticon.
    const int cases[] = {210, 201, 999, 235, -1};
    for (int id : cases) emit popup->selected(id, "default");
    // Each emoticon went in behind the one before, between "a" and "b"; unknown ids add nothing.
    EXPECT_EQ(ChatUI::sendTextOf(input->toHtml(), *popup->getEmotionTable()),
              " a/:E7(HUAIX)/:E4(NO)/:E5(GUZ)b");
}

// The file's bytes as hex pairs separated by single spaces, printed by od.
QString odBytes(const QString& path) {
    const QString od = QStandardPaths::findExecutable("od");
    if (od.isEmpty()) return "no od";
    QProcess process;
    // -An leaves out the offsets, -v keeps repeated lines from being shortened to a star, and -tx1
    // prints single bytes. The line breaks od adds are folded into single spaces by simplified().
    // The error texts match no hex dump, so a comparison fails and shows the reason.
    process.start(od, {"-An", "-v", "-tx1", path});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return "od failed";
    return QString::fromLatin1(process.readAllStandardOutput()).simplified();
}

// "Carol said to 所有人 [hh:mm:ss] :" CR LF, space, "hi <x> zz", CR LF, LF.
QString logEntryHex(const QTime& time) {
    QStringList clock;  // digits are 0x30 + the digit
    // "09:05" becomes "30 39 3a 30 35".
    for (QChar c : time.toString("hh:mm:ss")) clock << (c == ':' ? QString("3a") : "3" + QString(c));
    return "43 61 72 6f 6c 20 73 61 69 64 20 74 6f 20 e6 89 80 e6 9c 89 e4 ba ba 20 5b " + clock.join(' ') +
           " 5d 20 3a 0d 0a 20 68 69 20 3c 78 3e 20 7a 7a 0d 0a 0a";
}

// The controlled device's chat window follows the transcript: each line reaches it as it
// travelled, and a scroll tells it the time of the line now at the top of the view.
TEST_F(ChatRoom, TheDeviceMirrorsEachLineAndTheLineAtTheTopOfTheView) {
    // The relay is one shared instance, so packets from other tests may be in its lists already.
    // All checks below count from the sizes taken before the first action.
    t5test::ConnectedRelay<>& relay = t5test::ConnectedRelay<>::instance();
    ASSERT_TRUE(relay.ok) << "the scripted relay did not start or the client did not connect";
    MeetingStator::instance()->t5Control(4242);
    CChatDisplayer view(&panelRoom_);
    view.resize(300, 120);
    view.show();
    const size_t linesBefore = relay.peer.packets(312).size();
    const size_t viewsBefore = relay.peer.packets(314).size();
    // An empty transcript has no line at the top: nothing goes out.
    view.onScroll(0);
    // Waiting a while gives a packet that should not be sent the time to arrive; checking at once
    // would prove nothing.
    t5test::pumpFor(200);
    EXPECT_EQ(relay.peer.packets(314).size(), viewsBefore);
    constexpr int kLines = 30;
    // No translater is set on this view, so the key stays in the document as text and find() can
    // look for the whole line further down.
    auto text = [](int i) { return QStringLiteral("line %1 /:E4(OK)").arg(i); };
    for (int i = 0; i < kLines; ++i) {
        view.recvMessage(i % 2 ? 2 : 3, i % 3 ? 0 : 1, Qt::black, text(i), QFont());
        QTest::qWait(2);  // each line its own millisecond
    }
    ASSERT_TRUE(relay.peer.waitPackets(312, linesBefore + kLines));
    const std::vector<QJsonObject> lines = relay.peer.packets(312);
    std::vector<qint64> times;
    for (int i = 0; i < kLines; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject body = lines[linesBefore + i].value("body").toObject();
        EXPECT_EQ(body.value("content").toString(), text(i)) << "keys go as they travelled";
        EXPECT_EQ(body.value("fromuser").toString(), i % 2 ? "Carol" : "Alice");
        EXPECT_EQ(body.value("touser").toString(), i % 3 ? "all" : "Me");
        // JSON numbers are doubles, which hold millisecond times exactly. The times have to rise
        // strictly, because a time is all the device gets to know which line is meant.
        times.push_back(qint64(body.value("time").toDouble()));
        if (i > 0) {
            EXPECT_GT(times[i], times[i - 1]);
        }
    }
    // The view follows the new lines down, telling the device each time; once that is over,
    // scroll so that line 12, then line 0, is at the top.
    t5test::pumpFor(300);
    const size_t viewsAfterLines = relay.peer.packets(314).size();
    EXPECT_GT(viewsAfterLines, viewsBefore);
    const std::vector<int> tops = {12, 0};
    std::vector<qint64> told;
    for (size_t n = 0; n < tops.size(); ++n) {
        const QTextCursor found = view.document()->find(text(tops[n]));
        ASSERT_FALSE(found.isNull());
        // The scroll bar counts in the pixels of the document, so the top of the line's block is
        // the value that puts this line at the upper edge of the view.
        const QRectF block = view.document()->documentLayout()->blockBoundingRect(found.block());
        view.verticalScrollBar()->setValue(int(block.top()));
        ASSERT_TRUE(relay.peer.waitPackets(314, viewsAfterLines + n + 1)) << tops[n];
    }
    const std::vector<QJsonObject> views = relay.peer.packets(314);
    // Every view packet since the marker is collected, not just the last two, so a scroll reported
    // twice or a wrong line in between fails the comparison.
    for (size_t n = viewsAfterLines; n < views.size(); ++n)
        told.push_back(qint64(views[n].value("body").toObject().value("time").toDouble()));
    EXPECT_EQ(told, (std::vector<qint64>{times[12], times[0]}));
    MeetingStator::instance()->clear();
}

// A chat log that cannot be opened is said once with its path and why, and the transcript
// goes on without it.
TEST_F(ChatRoom, AChatLogThatCannotBeOpenedIsLoggedOnce) {
    // A plain file where the log's folder would go: no folder can be made below it.
    const QString blocker = QString::fromStdString(dir_.file("not-a-folder"));
    {
        // The inner scope closes the file, leaving a plain file on disk before the view tries to
        // make a folder below it.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    setSaving(true, blocker + "/logs");
    // Capturing starts before the view is built, so a message from its constructor would be
    // counted too.
    apptest::CapturedMessages messages;
    CChatDisplayer view(&panelRoom_);
    // Two setting changes and one message each give the view a reason to try the log again, yet
    // only one report may come out of them.
    view.msgSettingChange();
    view.msgSettingChange();
    view.recvMessage(2, 0, Qt::black, "hi", QFont());
    const QStringList said = messages.messages.filter(QStringLiteral("chat log cannot be opened:"));
    ASSERT_EQ(said.size(), 1) << messages.messages.join('\n').toStdString();
    EXPECT_TRUE(said[0].contains(blocker + "/logs/")) << said[0].toStdString();
    EXPECT_TRUE(view.toPlainText().contains("hi"));
}

TEST_F(ChatRoom, ChatLogEntryBytesAndOneFilePerRoomName) {
    const QString base = QString::fromStdString(dir_.file("logs"));
    const QString day = QDate::currentDate().toString("yyyy-MM-dd");
    const QString cjk = QString::fromUtf8("会").repeated(100);
    const QString names[] = {"a/b", "..", ".", QString("\x01x"), cjk};
    for (const QString& name : names) {
        room_.room.RoomName = name.toStdWString();
        // Each room name gets a folder of its own, named by its hash because the name itself may
        // hold slashes. That way, exactly one file has to appear in it.
        const QString folder = base + "/" + QString::number(qHash(name));
        setSaving(true, folder);
        KVEmotionGrid grid;
        ASSERT_TRUE(grid.load());
        CChatDisplayer view(&panelRoom_);
        view.setEmotionTranslater([&grid](QString t) { return grid.translateMessage(t); });
        const QTime before = QTime::currentTime();
        // The text shows that the log gets the decoded form: the entities become "<x>" and the
        // unknown emoticon name becomes "zz".
        view.recvMessage(2, 0, Qt::black, "hi &lt;x&gt; /:E4(ZZ)", QFont());
        const QTime after = QTime::currentTime();
        const QStringList files = QDir(folder + "/" + day).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1) << name.toStdString();
        // The day is the only entry in the folder, so a name such as "a/b" or ".." has made no
        // folder beside it or below it.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{day});
        EXPECT_EQ(files[0], chattext::logFileName(name));
        QFile f(folder + "/" + day + "/" + files[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The view is still alive here, so an entry has to be in the file by the time
        // recvMessage() returns and may not wait for the log to be closed.
        const QByteArray bytes = f.readAll();
        static const QRegularExpression entry(QString::fromUtf8(
            "^Carol said to 所有人 \\[\\d\\d:\\d\\d:\\d\\d\\] :\\r\\n hi <x> zz\\r\\n\\n$"));
        EXPECT_TRUE(entry.match(QString::fromUtf8(bytes)).hasMatch()) << bytes.toStdString();
        // The same entry byte for byte, as od prints it; the clock may tick during the call.
        const QString dumped = odBytes(f.fileName());
        EXPECT_TRUE(dumped == logEntryHex(before) || dumped == logEntryHex(after))
            << dumped.toStdString() << "\nwanted\n"
            << logEntryHex(before).toStdString();
    }
    // Off stops entries, on again appends to the same file, a new folder switches files.
    room_.room.RoomName = L"weekly";
    const QString first = base + "/first", second = base + "/second";
    setSaving(true, first);
    // Saving is already on when the view is built, and "one" is expected in the log without a call
    // to msgSettingChange(). Every later change of the setting has to be announced by that call.
    CChatDisplayer view(&panelRoom_);
    view.recvMessage(2, 0, Qt::black, "one", QFont());
    setSaving(false, first);
    view.msgSettingChange();
    view.recvMessage(2, 0, Qt::black, "two", QFont());
    setSaving(true, first);
    view.msgSettingChange();
    view.recvMessage(2, 0, Qt::black, "three", QFont());
    setSaving(true, second);
    view.msgSettingChange();
    view.recvMessage(2, 0, Qt::black, "four", QFont());
    // A file that cannot be opened reads as "missing", so the checks fail with a clear text
    // instead of an empty one.
    auto read = [&](const QString& folder) {
        QFile f(folder + "/" + day + "/weekly.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("missing");
    };
    const QString a = read(first), b = read(second);
    EXPECT_TRUE(a.contains(" one\r\n") && a.contains(" three\r\n") && !a.contains("two") &&
                !a.contains("four"))
        << a.toStdString();
    EXPECT_TRUE(b.contains(" four\r\n") && !b.contains("three")) << b.toStdString();
    EXPECT_EQ(view.logPath(), second + "/" + day + "/weekly.txt");
}

// The header of a received line follows the configured language (2 Chinese, 1 English, any
// other none); the local user is named without a link; weight 58 is bold and 57 is not.
TEST_F(ChatRoom, HeaderFollowsTheLanguageAndWeightFiftyEightIsBold) {
    struct Case {
        uint16_t language;
        int to;
        int weight;
        const char* header;  // the plain text before the time
        bool bold;
    };
    // Only the configuration changes here and setCurLanguage() is not called, so the English
    // header still names everyone in Chinese. The weights are on the scale where 50 is normal and
    // 75 is bold.
    const Case cases[] = {
        {KVLanguager::SimplifiedChinese, 0, 57, "Carol 对 所有人 说 ", false},
        {KVLanguager::English, 0, 58, "Carol said to 所有人 ", true},
        {KVLanguager::SimplifiedChinese, 1, 75, "Carol 对 你 说 ", true},
        {KVLanguager::NoLanguage, 0, 50, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        SysParam sys;
        room_.config.ReadSysParam(sys);
        sys.Language = c.language;
        room_.config.WriteSysParam(sys);
        CChatDisplayer view(&panelRoom_);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setWeight(c.weight);
        view.recvMessage(2, c.to, Qt::black, QStringLiteral("body"), font);
        const QString plain = view.toPlainText();
        // The time opens with the first bracket, so everything before it is the header. Without a
        // language the line starts with the bracket, which gives index 0 and an empty header.
        const int time = plain.indexOf('[');
        ASSERT_GE(time, 0) << plain.toStdString();
        EXPECT_EQ(plain.left(time), QString::fromUtf8(c.header));
        // Links: the sender and "所有人"; never the local user.
        const QString html = view.toHtml();
        // A public line has two links, the sender and everyone. A private line to the local user
        // has one, and a line without a header has none.
        EXPECT_EQ(html.count(QStringLiteral("<a href")), c.header[0] == '\0' ? 0 : (c.to == 0 ? 2 : 1));
        EXPECT_FALSE(html.contains(QString::fromUtf8(">你</a>")));
        QTextCursor cursor = view.document()->find(QStringLiteral("body"));
        ASSERT_FALSE(cursor.isNull());
        // The font that arrives with weight 58 is below bold itself, so the transcript has to
        // raise it; 57 must stay below.
        EXPECT_EQ(cursor.charFormat().fontWeight() >= QFont::Bold, c.bold)
            << cursor.charFormat().fontWeight();
    }
}

TEST_F(ChatRoom, LanguageSwitchRelabelsTranscriptAndChooser) {
    // The translation file goes into the languages folder below the overridden executable
    // directory, which has to happen before the switch to English.
    fs::create_directories(dir_.file("languages"));
    fs::copy_file(std::string(KV_LANGUAGES_DIR) + "/korvani_en.qm", dir_.file("languages/korvani_en.qm"));
    SysParam sys;
    room_.config.ReadSysParam(sys);
    // Starting from Chinese makes the later call a real change of language, and the first header
    // can be checked against it.
    sys.Language = KVLanguager::SimplifiedChinese;
    room_.config.WriteSysParam(sys);
    ChatUI ui(&panelRoom_);
    ui.init();
    auto* combo = ui.findChild<QComboBox*>("ChatUI_comboBox");
    auto* transcript = ui.findChild<CChatDisplayer*>("ChatUI_recvText");
    // The word for everyone stands in the message text itself here. The switch replaces it there
    // as well as in the header, which is why "给Everyone" is expected below.
    transcript->recvMessage(2, 0, Qt::black, QString::fromUtf8("给所有人"), QFont());
    transcript->recvMessage(2, 1, Qt::black, "hello", QFont());
    EXPECT_TRUE(transcript->toPlainText().startsWith(QString::fromUtf8("Carol 对 所有人 说 ")));
    KVLanguager::instance()->setCurLanguage(KVLanguager::English);
    ASSERT_EQ(KVLanguager::instance()->curLanguage(), KVLanguager::English);
    // The transcript may be rebuilt through the event loop, so the test waits until the new
    // wording appears.
    EXPECT_TRUE(kvtest::waitFor([&] { return transcript->toPlainText().contains("said to"); }));
    const QString text = transcript->toPlainText();
    EXPECT_TRUE(text.startsWith("Carol said to Everyone ")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("给Everyone"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Carol said to You ")) << text.toStdString();
    // The windows get the toolkit's change event later, through the event queue.
    EXPECT_TRUE(kvtest::waitFor([&] { return combo->itemText(0) == "Everyone"; }))
        << combo->itemText(0).toStdString();
    EXPECT_EQ(ui.findChild<QPushButton*>("ChatUI_sendBtn")->text(), "Send");
    // Back to Chinese: the English catalogue goes even when the toolkit's Chinese one is missing.
    KVLanguager::instance()->setCurLanguage(KVLanguager::SimplifiedChinese);
}

TEST_F(ChatRoom, BadgeCountsMessagesOnlyWhileThePanelIsHidden) {
    ChatPushButton button(&panelRoom_);
    ChatMessageUnReadTip* badge = button.badge();
    // The tool bar opens the panel with a click and state 1, and closes it with state 0.
    enum Step { Message, Open, Close };
    const struct {
        const char* what;
        Step step;
        int count;
        const char* text;
    } steps[] = {
        {"before any click", Message, 1, "1"},
        {"opening clears", Open, 0, ""},
        {"shown", Message, 0, ""},
        {"still shown", Message, 0, ""},
        {"closing keeps it clear", Close, 0, ""},
        {"hidden again", Message, 1, "1"},
        {"hidden, second", Message, 2, "2"},
        {"reopened", Open, 0, ""},
        {"shown after reopening", Message, 0, ""},
    };
    for (const auto& s : steps) {
        if (s.step == Message) {
            // The message takes the real path here, from the manager's signal to the button,
            // instead of a direct call of onChatMsg().
            emit manager_.chatMsg(2, 0, Qt::black, "x", QFont());
        } else if (s.step == Open) {
            // The click clears the count and state 1 keeps it clear while the panel is open.
            // Closing sets state 0 without a click, and counting starts again from zero with the
            // next message.
            button.getButton()->click();
            button.getButton()->setState(1);
        } else {
            button.getButton()->setState(0);
        }
        EXPECT_EQ(badge->count(), s.count) << s.what;
        EXPECT_EQ(badge->text(), s.text) << s.what;
        // State 2 is a visible count and 0 is no badge.
        EXPECT_EQ(badge->getState(), s.count ? 2 : 0) << s.what;
    }
}

// Pictures of the chat for a person to look at: build/screenshots/ui/panels/.
QString shotPath(const QString& name) {
    const QString folder = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/panels";
    QDir().mkpath(folder);
    return folder + "/" + name + ".png";
}

TEST_F(ChatRoom, ScreenshotsOfTranscriptPopupAndBadge) {
    // The application's style sheet draws the windows in English, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    ChatUI ui(&panelRoom_);
    ui.init();
    ui.show();
    auto* transcript = ui.findChild<CChatDisplayer*>("ChatUI_recvText");
    ASSERT_TRUE(transcript);
    // A guest's line as the core reports one that brings no font: 12 points.
    QFont unfonted;
    unfonted.setPointSize(12);
    transcript->recvMessage(2, 0, Qt::black,
                            QString::fromUtf8("大家好，今天的会议开始了 /:E7(HUAIX)/:E4(OK)"), unfonted);
    // The markup has to show up in the picture as typed, next to a real emoticon. This line goes
    // to the local user, who gets no link, and the system line below has none either, so three
    // links remain.
    transcript->recvMessage(3, 1, Qt::blue, QString::fromUtf8("收到 /:E7(QIANG) <b>not bold</b>"), QFont());
    transcript->recvMessage(0, 0, Qt::red, QString::fromUtf8("会议将在五分钟后结束"), QFont());
    EXPECT_EQ(transcript->toHtml().count("<a href"), 3);  // Carol, everyone, Alice
    // One's own line, as the panel sends it.
    auto* input = ui.findChild<QTextEdit*>("ChatUI_sendText");
    ASSERT_TRUE(input);
    input->setPlainText(QStringLiteral("Good morning, everyone"));
    QKeyEvent send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "");
    QApplication::sendEvent(input, &send);
    // The picture is taken after the key event, so the own line is in it too.
    const QImage chat = ui.grab().toImage();
    EXPECT_TRUE(chat.save(shotPath("chat_transcript")));
    EXPECT_EQ(kvtest::screenshotFaults(&ui), "");
    // The text-less tool buttons show their pictures: the grey of the resting look fills a
    // good part of each button, which a plain or blank button never draws.
    for (const char* name : {"ChatUI_fontBtn", "ChatUI_emotionBtn"}) {
        auto* button = ui.findChild<QPushButton*>(name);
        ASSERT_TRUE(button) << name;
        EXPECT_TRUE(button->text().isEmpty()) << name;
        // The grabbed image is measured in device pixels and the widget in logical ones, so
        // position and size are both scaled before they are used as pixel coordinates.
        const QRect area(button->mapTo(&ui, QPoint(0, 0)) * chat.devicePixelRatio(),
                         button->size() * chat.devicePixelRatio());
        int picture = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = chat.pixelColor(x, y);
                // A pixel counts when all three channels lie between 94 and 126, which leaves room
                // for smoothed edges around the grey 110.
                if (std::abs(c.red() - 110) <= 16 && std::abs(c.green() - 110) <= 16 &&
                    std::abs(c.blue() - 110) <= 16)
                    ++picture;
            }
        EXPECT_GE(picture, 25) << name;
    }

    CChatEmotion popup;
    ASSERT_TRUE(popup.loadEmotion());
    popup.show();
    const QImage emoticons = popup.grab().toImage();
    EXPECT_TRUE(emoticons.save(shotPath("chat_emoticon_popup")));
    EXPECT_EQ(kvtest::screenshotFaults(&popup), "");

    // The badge states side by side: none, a count, "99+" and the dot.
    const struct {
        int messages;
        bool dot;
        const char* text;
    } badges[] = {{0, false, ""}, {3, false, "3"}, {120, false, "99+"}, {5, true, ""}};
    // Four cells of 60 x 40 pixels; a button of 49 x 40 fits into each with a gap beside it.
    QImage strip(4 * 60, 40, QImage::Format_ARGB32);
    strip.fill(Qt::darkGray);
    QPainter painter(&strip);
    for (int i = 0; i < 4; ++i) {
        ChatPushButton button(&panelRoom_);
        // State 0 means a closed panel, without which the messages below would not be counted.
        button.getButton()->setState(0);
        if (badges[i].dot) button.badge()->showPoint();
        for (int n = 0; n < badges[i].messages; ++n) button.onChatMsg();
        EXPECT_EQ(button.badge()->text(), badges[i].text);
        // Without messages there is no badge in either mode; otherwise the state is 1 for the dot
        // and 2 for a count.
        EXPECT_EQ(button.badge()->getState(), badges[i].messages ? (badges[i].dot ? 1 : 2) : 0);
        button.show();
        painter.drawImage(i * 60, 0, button.grab().toImage());
        EXPECT_EQ(kvtest::screenshotFaults(&button, "chat_badge_states"), "");
    }
    // Painting has to be finished before the image is saved.
    painter.end();
    EXPECT_TRUE(strip.save(shotPath("chat_badge_states")));
}

TEST(ChatBadge, ClickClearsAndModesSwitchWhileUnread) {
    ChatPushButton button(nullptr);
    ChatMessageUnReadTip* badge = button.badge();
    EXPECT_EQ(button.size(), QSize(49, 40));
    EXPECT_EQ(badge->pos(), QPoint(31, 0));
    // The rows cover both sides of the limit: 99 is shown as it is and 100 as "99+". Dot mode
    // alone shows nothing, since the dot needs at least one message.
    const struct {
        int messages;
        bool dot;
        int state;
        const char* text;
    } cases[] = {{0, false, 0, ""},      {1, false, 2, "1"}, {99, false, 2, "99"}, {100, false, 2, "99+"},
                 {250, false, 2, "99+"}, {0, true, 0, ""},   {3, true, 1, ""}};
    for (const auto& c : cases) {
        button.getButton()->setState(0);
        button.getButton()->click();  // any click clears
        EXPECT_EQ(badge->getState(), 0);
        // The mode stays with the button from one row to the next, so each row sets it explicitly,
        // before its messages arrive.
        if (c.dot)
            badge->showPoint();
        else
            badge->showCount();
        for (int i = 0; i < c.messages; ++i) button.onChatMsg();
        EXPECT_EQ(badge->getState(), c.state) << c.messages;
        EXPECT_EQ(badge->text(), c.text) << c.messages;
        // Only the text is capped: after 250 messages it reads "99+" while the count is still 250.
        EXPECT_EQ(badge->count(), c.messages);
    }
}
}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform while the application object is built, so the variable has to be set
    // before that. With it the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets, fonts and the event loop need the application object, so it is built before any
    // test runs and lives until all of them are done.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
