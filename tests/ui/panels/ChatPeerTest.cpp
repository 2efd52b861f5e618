// The chat panel against service/servers/meeting_server.py with the real meeting manager, window and
// CConfMainAction: what the panel sends is read back from the server's record of client
// messages, what others say is pushed as room notices and read from the transcript's document.
// Offscreen Qt, on a copy of the built database (the emoticon table).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFragment>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <string>
#include <vector>

#include "NotifyRig.h"
#include "app/database/KorvaniDb.h"
#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "platform/qt/QtMainThreadPost.h"
#include "platform/qt/QtScreenViewSurface.h"
#include "platform/qt/ScreenViewSurface.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/ChatUI.h"

namespace notifypeer {
namespace {
namespace fs = std::filesystem;

constexpr milliseconds kSettle{150};
const QString kEmotionDir = QStringLiteral(":/emotion/image/expression/");

bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000)) {
    return JoinClient::spinUntil(done, limit);
}

std::string hexOf(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// 6612 as the room sends it: SrcUserID, DstUserID, Color (0x00BBGGRR), Text, one Font group.
std::string chatNotice(
    uint32_t src, uint32_t dst, const std::string& text,
    const std::string& font = "<Font Name=\"Arial\" Height=\"12\" Weight=\"400\" pointsize=\"10\" />",
    uint32_t colour = 0) {
    return "<cmd id=\"6612\">" + field("SrcUserID", src) + field("DstUserID", dst) + field("Color", colour) +
           "<Text val=\"" + xmlEscaped(text) + "\" />" + font + "</cmd>";
}

class ChatPeer : public NotifyPeer {
protected:
    void SetUp() override {
        fs::create_directories(dir_.file("database"));
        fs::copy_file(KV_BUILT_DATABASE, dir_.file("database/korvani.db"));
        platform::setExecutableDirOverride(dir_.path());
        ASSERT_TRUE(CKorvaniDb::instance()->open());
        hooks.panels = [this](MeetingWindowHooks::Panel panel) -> MadePanel {
            if (panel != MeetingWindowHooks::Chat) return MadePanel();
            const MadePanel made = panelHooks.createPanel(panel);
            chat = qobject_cast<ChatUI*>(made.widget);
            return made;
        };
    }
    void TearDown() override {
        NotifyPeer::TearDown();
        CKorvaniDb::instance()->close();
        platform::setExecutableDirOverride("");
    }
    void begin(const std::string& script = "") {
        start(script);
        ASSERT_NE(chat.data(), nullptr);
        input = chat->findChild<QTextEdit*>(QStringLiteral("ChatUI_sendText"));
        transcript = chat->findChild<CChatDisplayer*>(QStringLiteral("ChatUI_recvText"));
        combo = chat->findChild<QComboBox*>(QStringLiteral("ChatUI_comboBox"));
        sendBtn = chat->findChild<QPushButton*>(QStringLiteral("ChatUI_sendBtn"));
        ASSERT_TRUE(input && transcript && combo && sendBtn);
        chat->show();
    }
    std::vector<ServerEvent> chatWrites() {
        std::vector<ServerEvent> out;
        for (const ServerEvent& e : server->events())
            if (e.event == "recv" && e.server == "room" && e.id == 6512) out.push_back(e);
        return out;
    }
    // Sends what the input box holds and returns the 6512 that reached the room, if any; waits
    // for the write when `expectSent`, else lets the loop settle and checks none came.
    bool sendAndRead(ServerEvent* out, bool expectSent = true,
                     const std::function<void()>& trigger = nullptr) {
        const size_t before = chatWrites().size();
        if (trigger)
            trigger();
        else
            sendBtn->click();
        if (expectSent) {
            if (!spinUntil([&] { return chatWrites().size() > before; })) return false;
        } else {
            sync();
            JoinClient::spinFor(kSettle);
        }
        const std::vector<ServerEvent> all = chatWrites();
        if (all.size() != before + (expectSent ? 1 : 0)) return false;
        if (expectSent && out) *out = all.back();
        return true;
    }
    // Picks `font` in the panel's font dialog and returns the font the dialog settled on.
    QFont chooseFont(const QFont& font) {
        // The dialog runs modally: answer it from the loop once it shows.
        bool answered = false;
        QFont chosen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            EXPECT_EQ(dialog->objectName(), QStringLiteral("chat_fontdlg"));
            dialog->setCurrentFont(font);
            chosen = dialog->currentFont();
            dialog->accept();
            answered = true;
            poll.stop();
        });
        poll.start();
        chat->findChild<QPushButton*>(QStringLiteral("ChatUI_fontBtn"))->click();
        EXPECT_TRUE(answered);
        return chosen;
    }
    void enter(const std::vector<Participant>& who) {
        const int before = combo->count();
        push(enterNotice(who));
        ASSERT_TRUE(spinUntil([&] { return combo->count() == before + int(who.size()); })) << combo->count();
    }
    void roomFlags(int pub, int p2p) {
        push("<cmd id=\"6610\">" + field("EnableP2PChat", p2p) + field("EnablePubChat", pub) + "</cmd>");
        RoomInfo& room = client->container().GetCurrentRoom();
        ASSERT_TRUE(spinUntil([&] { return room.EnablePubChat == pub && room.EnableP2PChat == p2p; }));
    }
    // The transcript's last line record and the plain text of its lines.
    QString lastLineText() {
        const MsgBlockInfo& last = transcript->blocks().back();
        QTextCursor cursor(transcript->document());
        cursor.setPosition(last.start);
        cursor.setPosition(last.end, QTextCursor::KeepAnchor);
        return cursor.selection().toPlainText().trimmed();
    }
    // Every image of the transcript's document and every link target, in order.
    void markupOf(QStringList* images, QStringList* links) {
        for (QTextBlock b = transcript->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().isImageFormat()) *images << f.charFormat().toImageFormat().name();
                if (f.charFormat().isAnchor() && links) *links << f.charFormat().anchorHref();
            }
        }
    }
    static QString withoutTime(QString line) {
        static const QRegularExpression time(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\]"));
        return line.replace(time, QStringLiteral("[T]"));
    }

    PanelHooks panelHooks{panelRoom};
    QPointer<ChatUI> chat;
    QTextEdit* input = nullptr;
    CChatDisplayer* transcript = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* sendBtn = nullptr;
    kvtest::TempDir dir_;
};

// --- sending --------------------------------------------------------------------------------------

TEST_F(ChatPeer, WhatIsTypedReachesTheRoomByteForByteAndShowsOnceLocally) {
    begin();
    const QFont font = chooseFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    ASSERT_FALSE(font.family().isEmpty());
    ASSERT_EQ(font.pointSize(), 14);
    const QString huaix = QStringLiteral("<img src=\"") + kEmotionDir + QStringLiteral("huaix.gif\" />");
    struct Case {
        const char* name;
        std::function<void()> fill;
        std::function<void()> trigger;  // null: the send button
        // The Text attribute as it stands in the bytes (TinyXML's escaping of the sent text).
        std::string wireText;
        QString shown;  // the local copy's text line
    };
    auto typed = [this](const char* keys) {
        return [this, keys] {
            input->setFocus();
            QTest::keyClicks(input, QString::fromUtf8(keys));
        };
    };
    auto key = [this](Qt::Key k, Qt::KeyboardModifiers m) {
        return [this, k, m] { QTest::keyClick(input, k, m); };
    };
    // Each paragraph's line break in the box's HTML travels as a space in front of its text.
    const Case cases[] = {
        {"plain", typed("hello"), nullptr, " hello", "hello"},
        {"a typed < travels as an entity", typed("a<b & c"), nullptr, " a&amp;lt;b &amp;amp; c", "a<b & c"},
        {"return sends", typed("ret"), key(Qt::Key_Return, Qt::NoModifier), " ret", "ret"},
        {"shift+return sends", typed("shift"), key(Qt::Key_Return, Qt::ShiftModifier), " shift", "shift"},
        {"keypad enter sends", typed("kp"), key(Qt::Key_Enter, Qt::KeypadModifier), " kp", "kp"},
        {"emoticon becomes its key",
         [&] {
             input->insertPlainText(QStringLiteral("x"));
             input->insertHtml(huaix);
         },
         nullptr, " x/:E7(HUAIX)", QStringLiteral("x") + QChar(QChar::ObjectReplacementCharacter)},
        {"foreign image dropped",
         [&] {
             input->insertPlainText(QStringLiteral("y"));
             input->insertHtml(QStringLiteral("<img src=\":/other/pic.png\" />"));
         },
         nullptr, " y", "y"},
        {"paragraphs join with spaces", [&] { input->setPlainText(QStringLiteral("one\ntwo")); }, nullptr,
         " one two", "one two"},
        {"CJK",
         [&] {
             // Typed through the input method: one key event carrying the text.
             QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("你好"));
             QApplication::sendEvent(input, &press);
         },
         nullptr, " 你好", "你好"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->clear();
        c.fill();
        // The receivers read the colour word as 0x00BBGGRR.
        input->setTextColor(QColor(0x11, 0x22, 0x33));
        const int linesBefore = transcript->blocks().size();
        ServerEvent sent;
        ASSERT_TRUE(sendAndRead(&sent, true, c.trigger));
        // <cmd id="6512"> SrcUserID, DstUserID, Color, Text, then the Font group with the
        // face, Width 0, Height 12, Weight 400, the style flags, CharSet and the point size.
        const std::string xml =
            "<cmd id=\"6512\"><SrcUserID val=\"77\" /><DstUserID val=\"0\" />"
            "<Color val=\"3351057\" /><Text val=\"" +
            c.wireText + "\" /><Font Name=\"" + font.family().toStdString() +
            "\" Width=\"0\" Height=\"12\" Weight=\"400\" Underline=\"0\" StrikeOut=\"0\" "
            "CharSet=\"0\" Italic=\"" +
            (font.italic() ? "1" : "0") + "\" pointsize=\"14\" /></cmd>";
        EXPECT_EQ(sent.text, xml);
        // Flag byte 0 and the UTF-8 text; over 256 bytes flag 1 and the text deflated.
        if (xml.size() <= 256) {
            EXPECT_EQ(sent.hex, "00" + hexOf(xml));
        } else {
            EXPECT_EQ(sent.flag, 1);
        }
        EXPECT_TRUE(input->toPlainText().isEmpty());
        EXPECT_TRUE(input->hasFocus() || !QApplication::focusWidget());
        ASSERT_EQ(transcript->blocks().size(), linesBefore + 1);
        EXPECT_TRUE(lastLineText().endsWith(c.shown)) << lastLineText().toStdString();
    }
    // The local copy shows the emoticon's picture, nothing of the foreign one.
    QStringList images;
    markupOf(&images, nullptr);
    EXPECT_EQ(images, QStringList{kEmotionDir + QStringLiteral("huaix.gif")});
    // An empty box sends nothing.
    input->clear();
    EXPECT_TRUE(sendAndRead(nullptr, false));
}

TEST_F(ChatPeer, FiveThousandBytesGoOutWholeAndOneMoreIsRefused) {
    begin();
    ToastSpy toasts;
    struct Case {
        const char* name;
        QString typed;  // the sent text is a space and this
        bool sent;
    };
    const Case cases[] = {
        {"4999 ASCII + space = 5000", QString(4999, 'a'), true},
        {"5000 ASCII + space = 5001", QString(5000, 'a'), false},
        {"1666 CJK + ASCII = 5000", QString(1666, QChar(0x4F60)) + QStringLiteral("b"), true},
        {"1667 CJK + space = 5002", QString(1667, QChar(0x4F60)), false},
        {"3000 ASCII", QString(3000, 'z'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->setPlainText(c.typed);
        const size_t toastsBefore = toasts.shown.size();
        ServerEvent sent;
        ASSERT_TRUE(sendAndRead(&sent, c.sent));
        if (c.sent) {
            const std::string text = " " + c.typed.toStdString();
            EXPECT_EQ(valueOf(sent.text, "Text"), text);
            EXPECT_EQ(sent.flag, 1);  // long texts travel compressed
            EXPECT_TRUE(lastLineText().endsWith(c.typed));
        } else {
            ASSERT_TRUE(spinUntil([&] { return toasts.shown.size() > toastsBefore; }));
            EXPECT_EQ(toasts.shown.back(), QStringLiteral("聊天消息最多只能输入5000个字节。"));
            EXPECT_EQ(input->toPlainText(), c.typed);
        }
    }
}

TEST_F(ChatPeer, TheRoomsChatFlagsDecideWhichReceiversMayBeSentTo) {
    begin();
    enter({Participant{240, "Cy"}});
    struct Case {
        int pub, p2p;
        bool toAll, toCy;
    };
    const Case cases[] = {
        {1, 1, true, true},
        {0, 1, false, true},
        {1, 0, true, false},
        {0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("pub " + std::to_string(c.pub) + " p2p " + std::to_string(c.p2p));
        roomFlags(c.pub, c.p2p);
        for (int to : {0, 240}) {
            SCOPED_TRACE(to);
            combo->setCurrentIndex(combo->findData(to, Qt::UserRole));
            ASSERT_EQ(chat->receiver(), to);
            input->setPlainText(QStringLiteral("m"));
            const bool allowed = to == 0 ? c.toAll : c.toCy;
            const int lines = transcript->blocks().size();
            ServerEvent sent;
            ASSERT_TRUE(sendAndRead(&sent, allowed));
            if (allowed) {
                EXPECT_EQ(valueOf(sent.text, "DstUserID"), std::to_string(to));
                EXPECT_EQ(transcript->blocks().size(), lines + 1);
            } else {
                // Refused quietly: the box keeps the text and nothing is shown.
                EXPECT_EQ(input->toPlainText(), QStringLiteral("m"));
                EXPECT_EQ(transcript->blocks().size(), lines);
            }
        }
    }
}

TEST_F(ChatPeer, TheJoinsRoomRecordSetsTheFirstChatRights) {
    // The room record of the join turns public chat off and leaves private chat on.
    begin(R"({"rules": [{"server": "room", "on": 6501, "do": [{"send":
        "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\" /><RoomInfo><Name val=\"Weekly\" /><Mode val=\"1\" /><Lock val=\"0\" /><EnablePubChat val=\"0\" /><EnableP2PChat val=\"1\" /></RoomInfo><UserInfo><Right val=\"3\" /><DisplayName val=\"Ann\" /></UserInfo></cmd>"}]}]})");
    ASSERT_EQ(client->container().GetCurrentRoom().EnablePubChat, 0);
    enter({Participant{240, "Cy"}});
    input->setPlainText(QStringLiteral("all"));
    EXPECT_TRUE(sendAndRead(nullptr, false));
    combo->setCurrentIndex(combo->findData(240, Qt::UserRole));
    ServerEvent sent;
    ASSERT_TRUE(sendAndRead(&sent, true));
    EXPECT_EQ(valueOf(sent.text, "DstUserID"), "240");
    EXPECT_EQ(valueOf(sent.text, "Text"), " all");
}

// --- receiving ------------------------------------------------------------------------------------

TEST_F(ChatPeer, ReceivedTextsAndNamesShowAsPlainTextWithOnlyTheEmoticonsAsPictures) {
    begin();
    const std::string evil = "<a href=x>Z</a>";
    enter({Participant{240, "Cy"}, Participant{241, evil}});
    // The room's "First/Last" form of names turns the slash into a space.
    const QString evilName = QString::fromStdWString(user(241).DisplayName);
    ASSERT_EQ(evilName, QStringLiteral("<a href=x>Z< a>"));
    const QString huaix = kEmotionDir + QStringLiteral("huaix.gif");
    const QString ok = kEmotionDir + QStringLiteral("ok.gif");
    const QChar pic = QChar::ObjectReplacementCharacter;
    struct Case {
        const char* name;
        uint32_t src, dst;
        std::string text;  // as the peer sent it
        QString header;    // the line before the time
        QString shown;     // a picture stands as U+FFFC, the no-break space as a space
        QStringList images;
    };
    const QString toAll = QStringLiteral("Cy said to 所有人 ");
    const Case cases[] = {
        {"tags stay text", 240, 0, "<b>bold</b>", toAll, "<b>bold</b>", {}},
        {"entities of our senders decode",
         240,
         0,
         "&lt;i&gt; &amp;amp; &#20320;&nbsp;x",
         toAll,
         QStringLiteral("<i> &amp; 你 x"),
         {}},
        {"a forged system line stays in the body",
         240,
         0,
         "系统消息[10:00:00] :<br>pwned",
         toAll,
         "系统消息[T] :<br>pwned",
         {}},
        {"a file image stays text",
         240,
         0,
         "<img src=file:///etc/passwd width=9999>",
         toAll,
         "<img src=file:///etc/passwd width=9999>",
         {}},
        {"a name of markup stays text", 241, 0, "hi", evilName + " said to 所有人 ", "hi", {}},
        {"private to me", 240, kLocal, "psst", "Cy said to 你 ", "psst", {}},
        {"the system speaks", 0, 0, "notice", "系统消息", "notice", {}},
        {"upper-case key", 240, 0, "/:E7(HUAIX)", toAll, QString(pic), {huaix}},
        {"lower-case key", 240, 0, "/:E7(huaix)", toAll, QString(pic), {huaix}},
        {"unknown key shows its name", 240, 0, "/:E4(ZZ)", toAll, "zz", {}},
        {"two keys side by side",
         240,
         0,
         "a/:E7(HUAIX)/:E4(OK)b",
         toAll,
         QStringLiteral("a") + pic + pic + "b",
         {huaix, ok}},
        {"a key cut short reads no further", 240, 0, "/:E9(HU", toAll, "hu", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int lines = transcript->blocks().size();
        QStringList imagesBefore;
        markupOf(&imagesBefore, nullptr);
        push(chatNotice(c.src, c.dst, c.text));
        ASSERT_TRUE(spinUntil([&] { return transcript->blocks().size() == lines + 1; }));
        // Header, time, " :", then the text behind a no-break space.
        const QString expected = c.header + "[T] :\n " + c.shown;
        EXPECT_EQ(withoutTime(lastLineText()), expected) << lastLineText().toStdString();
        QStringList images;
        markupOf(&images, nullptr);
        EXPECT_EQ(images.mid(imagesBefore.size()), c.images);
    }
    // The whole document holds the emoticons' pictures and the name links, nothing else.
    QStringList images, links;
    markupOf(&images, &links);
    for (const QString& image : images) EXPECT_TRUE(image.startsWith(kEmotionDir)) << image.toStdString();
    for (const QString& link : links) {
        const QString name = QUrl::fromPercentEncoding(link.toUtf8());
        EXPECT_TRUE(name == "Cy" || name == evilName || name == "所有人") << name.toStdString();
    }
    EXPECT_FALSE(transcript->toHtml().contains(QStringLiteral("<a href=x>")));
}

TEST_F(ChatPeer, NameLinksChooseTheirExactParticipantAndLeavesResetToEveryone) {
    begin();
    const std::vector<Participant> people = {Participant{240, "Cy"}, Participant{241, "Bo&x"},
                                             Participant{242, "名 字%20"}, Participant{243, "Cy "}};
    enter(people);
    for (const Participant& p : people) push(chatNotice(p.id, 0, "hello"));
    ASSERT_TRUE(spinUntil([&] { return transcript->blocks().size() == int(people.size()); }));
    QStringList links;
    QStringList images;
    markupOf(&images, &links);
    for (const Participant& p : people) {
        SCOPED_TRACE(p.name);
        const QString name = QString::fromStdString(p.name);
        // The sender's link of its own line: the first link whose text decodes to the name.
        QString href;
        for (const QString& l : links)
            if (QUrl::fromPercentEncoding(l.toUtf8()) == name) href = l;
        ASSERT_FALSE(href.isEmpty());
        emit transcript->anchorClicked(QUrl(href));
        EXPECT_EQ(combo->currentText(), name);
        EXPECT_EQ(chat->receiver(), qint64(p.id));
    }
    // A participant other than the chosen one leaves: the choice goes back to everyone.
    ASSERT_EQ(chat->receiver(), 243);
    push("<cmd id=\"6605\">" + field("UserID", 241) + "</cmd>");
    ASSERT_TRUE(spinUntil([&] { return combo->findData(241, Qt::UserRole) < 0; }));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(chat->receiver(), 0);
    input->setPlainText(QStringLiteral("after"));
    ServerEvent sent;
    ASSERT_TRUE(sendAndRead(&sent, true));
    EXPECT_EQ(valueOf(sent.text, "DstUserID"), "0");
}

}  // namespace
}  // namespace notifypeer
