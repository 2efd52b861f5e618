/*
 * Connects the input box, the emoticon pop-up and the receiver chooser to the meeting. The
 * constructor builds the widgets; init() then wires them and fills the chooser, and must run once
 * only, since a second call would connect everything twice. An outgoing text goes from the box's
 * HTML through sendTextOf() to the message writer and is also handed straight to the transcript,
 * while incoming ones arrive by the room's chatMsg signal. d->receiver follows the chooser, whose
 * entry 0 stands for everyone, and d->cursor follows the caret of the input box.
 */
#include "ui/panels/chat/ChatUI.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDesktopWidget>
#include <QEvent>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/database/TblEmotion.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "platform/qt/WindowFlags.h"
#include "ui/panels/chat/CChatDisplayer.h"
#include "ui/panels/chat/CChatEmotion.h"
#include "ui/panels/chat/ChatText.h"
#include "ui/panels/chat/KVEmotionGrid.h"
#include "ui/panels/participants/PanelAccess.h"
#include "uikit/KVToast.h"
#include "uikit/KvTitleBar.h"
#include "uikit/OwnedStyle.h"

namespace {
// The point size the conference core gives a chat message without a font.
constexpr int kUnfontedPointSize = 12;
}  // namespace

class ChatUIPrivate {
public:
    ChatUI* owner = nullptr;
    PanelRoom* room = nullptr;
    QFont font;
    // Has no parent widget, so it is a window of its own and lives exactly as long as this object.
    CChatEmotion emotion;
    // Where the next emoticon goes; kept up to date by the input's cursorPositionChanged signal.
    QTextCursor cursor;
    // The chosen user's id as the chooser stores it, or 0 for everyone.
    qint64 receiver = 0;
    QList<QMetaObject::Connection> connections;
    KvTitleBar* title = nullptr;
    CChatDisplayer* transcript = nullptr;
    QComboBox* combo = nullptr;
    QPushButton* fontBtn = nullptr;
    QPushButton* emotionBtn = nullptr;
    QTextEdit* input = nullptr;
    QPushButton* sendBtn = nullptr;
    ChatUIPrivate() {
        emotion.loadEmotion();
        // The size a line that brings no font of its own is shown in: one's own lines and a
        // guest's read alike until the user picks a font.
        font.setPointSize(kUnfontedPointSize);
    }
    // The lambdas connected to the room reach through d, so they have to be cut before the widget
    // base is destroyed.
    ~ChatUIPrivate() {
        for (const auto& c : connections) QObject::disconnect(c);
    }
};

ChatUI::ChatUI(PanelRoom* room, QWidget* parent) : MeetingSubUI(parent), d(new ChatUIPrivate) {
    d->owner = this;
    d->room = room;
    setObjectName("ChatUI");
    resize(300, 480);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                                         Qt::WindowStaysOnTopHint));
    setAutoFillBackground(false);
    setStyleSheet(QString());
    const char* lines[] = {"line", "line_2"};
    // The two lines take the pixel columns 0 and 299 of the 300 wide panel; the body fills the 298
    // between them.
    for (int i = 0; i < 2; ++i) {
        auto* line = new QFrame(this);
        line->setObjectName(QLatin1String(lines[i]));
        line->setGeometry(i == 0 ? 0 : 299, 0, 1, 480);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setStyleSheet(QStringLiteral("background-color: #000000;"));
    }
    auto* body = new QWidget(this);
    body->setObjectName("widget");
    body->setGeometry(1, 0, 298, 480);
    auto* layout = new QVBoxLayout(body);
    layout->setObjectName("verticalLayout");
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    d->title = new KvTitleBar(body);
    d->title->setObjectName("titleWidget");
    d->title->setFixedHeight(40);
    layout->addWidget(d->title);
    d->transcript = new CChatDisplayer(room, body);
    d->transcript->setObjectName("ChatUI_recvText");
    d->transcript->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(d->transcript);
    auto* tools = new QWidget(body);
    tools->setObjectName("ChatUI_toolWidget");
    tools->setFixedHeight(35);
    auto* row = new QHBoxLayout(tools);
    row->setObjectName("horizontalLayout");
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    d->combo = new QComboBox(tools);
    d->combo->setObjectName("ChatUI_comboBox");
    d->combo->setFixedHeight(30);
    d->combo->setView(new QListView(d->combo));
    kvuicommon::setOwnedStyle(d->combo, QStringLiteral("Windows"));
    d->fontBtn = new QPushButton(tools);
    d->fontBtn->setObjectName("ChatUI_fontBtn");
    d->fontBtn->setFixedSize(30, 30);
    d->emotionBtn = new QPushButton(tools);
    d->emotionBtn->setObjectName("ChatUI_emotionBtn");
    d->emotionBtn->setFixedSize(30, 30);
    // The buttons carry no text: their pictures come from their own style sheet, which leaves
    // the panel's own sheet empty and the chooser's style untouched.
    GuiCommon::loadQss(d->fontBtn, QStringLiteral("chat.qss"));
    GuiCommon::loadQss(d->emotionBtn, QStringLiteral("chat.qss"));
    row->addWidget(d->combo);
    row->addWidget(d->fontBtn);
    row->addWidget(d->emotionBtn);
    layout->addWidget(tools);
    d->input = new QTextEdit(body);
    d->input->setObjectName("ChatUI_sendText");
    d->input->setFixedHeight(80);
    d->input->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(d->input);
    d->sendBtn = new QPushButton(body);
    d->sendBtn->setObjectName("ChatUI_sendBtn");
    d->sendBtn->setFixedHeight(30);
    d->sendBtn->setProperty("type", "right");
    layout->addWidget(d->sendBtn);
    d->title->setFlags(0x13);
    d->title->dontMoveButtons();
    d->title->setMoveBy(this);
    d->title->clearAllFunc();
    d->title->resetClosefunc([this] { return close(); });
    // The entry for everyone must exist before retranslate() runs, which gives item 0 its text.
    // Its data 0 is the receiver value that send() treats as public.
    d->combo->addItem(QString(), 0);
    // A default QTextCursor belongs to no document; this one gives an emoticon picked before any
    // typing a valid place.
    d->cursor = d->input->textCursor();
    connect(d->combo, QOverload<int>::of(&QComboBox::activated), this, [this] { d->combo->clearFocus(); });
    // A hidden panel gets no change event; the languager's signal reaches it either way.
    connect(KVLanguager::instance(), &KVLanguager::languageChanged, this, &ChatUI::retranslate);
    retranslate();
}

ChatUI::~ChatUI() = default;

qint64 ChatUI::receiver() const {
    return d->receiver;
}

void ChatUI::init() {
    connect(d->fontBtn, &QPushButton::clicked, this, [this] {
        QFontDialog dialog(d->input->currentFont());
        dialog.setObjectName("chat_fontdlg");
        dialog.setWindowTitle(QCoreApplication::translate("QObject", "选择字体"));
        dialog.setWindowFlags(Qt::WindowStaysOnTopHint);
        // The dialog opens above the button with left edges aligned. If it would cross the
        // desktop's right edge, it ends at the button's middle instead: with the button at 1800 on
        // a 1920 wide desktop, a 500 wide dialog goes to 1800 + 15 - 500 = 1315.
        const QPoint at = d->fontBtn->mapToGlobal(QPoint(0, 0));
        int x = at.x();
        if (x + dialog.width() > QApplication::desktop()->width())
            x = at.x() + d->fontBtn->width() / 2 - dialog.width();
        dialog.move(x, at.y() - dialog.height());
        if (dialog.exec() != QDialog::Accepted) return;
        d->font = dialog.selectedFont();
        // A font sized in pixels reports a point size of -1, and send() passes the point size on,
        // so a 12 pixel font is given 12 points here.
        if (d->font.pointSize() <= 0 && d->font.pixelSize() == 12) d->font.setPointSize(12);
        d->input->setCurrentFont(d->font);
    });
    connect(d->emotionBtn, &QPushButton::clicked, this, [this] {
        if (d->emotion.isVisible()) {
            d->emotion.hide();
            return;
        }
        // Same placement as the font dialog, except that near the right edge the right sides are
        // aligned: a button at 1700 on a 1920 wide desktop puts the 344 wide pop-up at 1700 + 30 -
        // 344 = 1386.
        const QPoint at = d->emotionBtn->mapToGlobal(QPoint(0, 0));
        int x = at.x();
        if (x + d->emotion.width() > QApplication::desktop()->width())
            x = at.x() + d->emotionBtn->width() - d->emotion.width();
        d->emotion.move(x, at.y() - d->emotion.height());
        d->emotion.showIt();
        d->emotion.setFocus();
    });
    connect(&d->emotion, &CChatEmotion::selected, this, [this](int id, const QString& group) {
        CDtaEmotion row;
        // An id that the table does not know inserts nothing.
        if (!CTblEmotion::instance()->getEmotionBy(group, id, &row, false)) return;
        // Inserts at the remembered caret and stores the place behind the picture, so several
        // emoticons picked in a row keep their order.
        d->input->setTextCursor(d->cursor);
        d->input->insertHtml(QStringLiteral("<img src=\"") + row.qrc_path + QStringLiteral("\" />"));
        d->cursor = d->input->textCursor();
    });
    connect(d->input, &QTextEdit::cursorPositionChanged, this,
            [this] { d->cursor = d->input->textCursor(); });
    connect(d->combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { d->receiver = d->combo->currentData(Qt::UserRole).toInt(); });
    connect(d->transcript, &CChatDisplayer::clickUserName, this, [this](const QString& name) {
        // With two users of the same name the first one in the chooser is taken.
        const int i = d->combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i < 0) return;
        d->combo->setCurrentIndex(i);
        d->receiver = d->combo->itemData(i, Qt::UserRole).toInt();
    });
    connect(d->sendBtn, &QPushButton::clicked, this, &ChatUI::send);
    if (PanelRoom* room = d->room) {
        d->connections << connect(room, &PanelRoom::userEnter, this,
                                  [this](RoomUserInfo& user) { addUser(user, true); });
        d->connections << connect(room, &PanelRoom::userLeave, this, [this](DWORD id) {
            const int i = d->combo->findData(int(id), Qt::UserRole, Qt::MatchExactly);
            // -1 means the user was not listed. Entry 0 must never be removed, since addUser() and
            // retranslate() both count on it being the one for everyone.
            if (i <= 0) return;
            d->combo->removeItem(i);
            d->combo->setCurrentIndex(0);
            d->receiver = 0;
        });
        d->connections << connect(room, &PanelRoom::chatMsg, d->transcript, &CChatDisplayer::recvMessage);
    }
    if (IUserManager* users = panels::userManager(d->room)) {
        std::vector<RoomUserInfo> list;
        users->GetUserList(list, IUserManager::kWithLocal);
        // The first users keep the order the user manager gives them; only those who enter later
        // are placed by comparison.
        for (const RoomUserInfo& user : list) addUser(user, false);
    }
    d->input->installEventFilter(this);
    KVEmotionGrid* grid = d->emotion.getEmotionTable();
    // The grid goes away with d, before the base destructor deletes the transcript, so the
    // transcript must not translate anything while it is being destroyed.
    d->transcript->setEmotionTranslater([grid](QString text) { return grid->translateMessage(text); });
}

void ChatUI::addUser(const RoomUserInfo& user, bool sorted) {
    IUserManager* users = panels::userManager(d->room);
    // The local user is in the list that init() fetches and is dropped here, as nobody chats with
    // himself.
    if (!users || user.Offline || user.GroupState == 2 || user.UserID == users->GetLocalUserID()) return;
    // A user reported twice gets one entry only.
    if (d->combo->findData(int(user.UserID), Qt::UserRole, Qt::MatchExactly) >= 0) return;
    int at = d->combo->count();
    if (sorted) {
        // Puts the user before the first listed one that sorts after him, or at the end. With A at
        // 1 and C at 2, an entering B gets index 2. Entry 0 is skipped because it is no user, and
        // listed users the manager no longer finds are passed over.
        for (int i = 1; i < d->combo->count(); ++i) {
            RoomUserInfo listed;
            if (users->GetUser(uint32_t(d->combo->itemData(i).toInt()), listed) &&
                users->CompareUser(user, listed) < 0) {
                at = i;
                break;
            }
        }
    }
    d->combo->insertItem(at, QString::fromStdWString(user.DisplayName));
    // Ids from 0x80000000 on turn negative as int; the casts back to uint32_t restore them.
    d->combo->setItemData(at, int(user.UserID), Qt::UserRole);
}

void ChatUI::retranslate() {
    setWindowTitle(QString());
    d->title->setTitle(tr("聊天"));
    d->combo->setItemText(0, tr("所有人"));
    d->fontBtn->setToolTip(tr("字体"));
    d->emotionBtn->setToolTip(tr("表情"));
    d->sendBtn->setText(tr("发送"));
}

QString ChatUI::sendTextOf(const QString& html, const KVEmotionGrid& grid) {
    QString text = html;
    // toHtml() puts a style sheet into the head, and its text would survive the removal of the
    // tags, so only the body is kept.
    const int open = text.indexOf(QStringLiteral("<body"));
    const int close = text.lastIndexOf(QStringLiteral("</body>"));
    if (open >= 0 && close > open) text = text.mid(open, close - open);
    const QString tag = QStringLiteral("<img src=\"");
    int from = 0;
    for (;;) {
        const int at = text.indexOf(tag, from);
        if (at < 0) break;
        const int pathAt = at + tag.size();
        const int quote = text.indexOf('"', pathAt);
        if (quote < 0) break;
        // An image that is no emoticon gets an empty key and so vanishes with its tag.
        const QString key = grid.createProtocalkeyByQrcPath(text.mid(pathAt, quote - pathAt));
        // The key goes in front of its tag, which is removed later. The insertion shifts the
        // closing quote by the key's length: with the quote at 40 and the 11 characters of
        // "/:E7(HUAIX)", the search goes on at 52.
        text.insert(at, key);
        from = quote + key.size() + 1;
    }
    // The inverted greediness makes ".*" stop at the nearest ">"; otherwise one match would
    // swallow the text between two tags. A "<" the user typed is "&lt;" in the HTML and is not
    // touched.
    static const QRegularExpression tags(QStringLiteral("<.*>"),
                                         QRegularExpression::InvertedGreedinessOption);
    text.remove(tags);
    text.replace('\r', ' ').replace('\n', ' ');
    return text;
}

void ChatUI::send() {
    // A picture counts as one character in the plain text, so a message of emoticons alone is
    // sent.
    if (d->input->toPlainText().isEmpty()) return;
    const QString text = sendTextOf(d->input->toHtml(), *d->emotion.getEmotionTable());
    // The limit applies to the text that travels: "<" counts four bytes as "&lt;", and an emoticon
    // counts its whole key. A refused text stays in the box.
    if (text.toUtf8().size() > chattext::kMaxSendBytes) {
        KVToast::instance()->showInWidget(
            this, QCoreApplication::translate("QObject", "聊天消息最多只能输入5000个字节。"), 1500);
        return;
    }
    IConfDataContainer* container = panels::container(d->room);
    IUserManager* users = panels::userManager(d->room);
    IConfMsgWriter* writer = panels::msgWriter(d->room);
    if (!container || !users || !writer) return;
    const RoomInfo& room = container->GetCurrentRoom();
    // Public and private chat are allowed separately by the room: receiver 0 needs the first, any
    // other the second. The value -1 is refused in either case.
    if (d->receiver == -1 || (d->receiver == 0 && !room.EnablePubChat) ||
        (d->receiver != 0 && !room.EnableP2PChat)) {
        qDebug() << QCoreApplication::translate("QObject", "禁止向该用户发送消息！");
        return;
    }
    const QColor colour = d->input->textColor();
    // The receivers read the word as 0x00BBGGRR.
    const uint32_t word =
        uint32_t(colour.red()) | uint32_t(colour.green()) << 8 | uint32_t(colour.blue()) << 16;
    const std::wstring wide = text.toStdWString();
    writer->WriteChatMsg(users->GetLocalUserID(), uint32_t(d->receiver), word, wide.c_str(),
                         GuiCommon::defaultChatFont(d->font), d->font.pointSize());
    d->input->clear();
    // One's own line is shown from here, in the same encoded form that the others receive.
    d->transcript->recvMessage(int(users->GetLocalUserID()), int(d->receiver), d->input->textColor(), text,
                               d->font);
    d->input->setFocus();
}

bool ChatUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == d->input) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Goes through the button, so Enter and a click share one path. Modifiers are not
                // looked at, so Shift+Enter sends too.
                d->sendBtn->click();
                // Consuming the key keeps a line break out of the input box.
                return true;
            }
            d->transcript->clearSelect();
        } else if (event->type() == QEvent::FocusIn) {
            d->transcript->clearSelect();
        }
    }
    return MeetingSubUI::eventFilter(watched, event);
}

void ChatUI::changeEvent(QEvent* event) {
    // The languager's signal may have run this already; it only sets texts, so a second run
    // changes nothing.
    if (event->type() == QEvent::LanguageChange) retranslate();
    MeetingSubUI::changeEvent(event);
}
