/*
 * Keeps the unread count apart from the way it is drawn: the badge's state is what shows now (0
 * blank, 1 dot, 2 number), while mode_ is the form the settings ask for. A message runs through
 * onChatMsg() to countPlusOne(), which brings the state up to mode_; a click runs clearCount(),
 * which blanks the badge but leaves mode_ for the next message.
 */
#include "ui/panels/chat/ChatPushButton.h"

#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "core/config/IConfConfig.h"
#include "ui/panels/participants/PanelAccess.h"
#include "uikit/KVPushButton.h"

ChatMessageUnReadTip::ChatMessageUnReadTip(QWidget* parent) : KVLabel(parent) {
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

void ChatMessageUnReadTip::setCount(int count) {
    count_ = count;
    // In dot mode only the count grows, so a later switch to numbers shows the full total.
    if (getState() == 2) setText(count_ < 100 ? QString::number(count_) : QStringLiteral("99+"));
}

void ChatMessageUnReadTip::countPlusOne() {
    // The state has to change before the count, because setCount() writes text only in state 2.
    if (getState() != mode_) setState(mode_);
    setCount(count_ + 1);
}

void ChatMessageUnReadTip::clearCount() {
    count_ = 0;
    setState(0);
    setText(QString());
}

void ChatMessageUnReadTip::showCount() {
    // With nothing unread only the mode is stored; otherwise a settings change would show a badge
    // for zero messages.
    if (count_ > 0) {
        setState(2);
        setCount(count_);
    }
    mode_ = 2;
}

void ChatMessageUnReadTip::showPoint() {
    if (count_ > 0) {
        setState(1);
        setText(QString());
    }
    mode_ = 1;
}

class ChatPushButtonPrivate {
public:
    ChatPushButton* owner = nullptr;
    PanelRoom* room = nullptr;
    const int buttonSize = 40;
    const int badgeSize = 18;
    ChatMessageUnReadTip* badge = nullptr;
    KVPushButton* button = nullptr;
    QList<QMetaObject::Connection> connections;
    // d is released before the QWidget base, so the room can no longer call onChatMsg() once d is
    // gone.
    ~ChatPushButtonPrivate() {
        for (const auto& c : connections) QObject::disconnect(c);
    }
};

ChatPushButton::ChatPushButton(PanelRoom* room, QWidget* parent)
    : QWidget(parent), d(new ChatPushButtonPrivate) {
    d->room = room;
    Q_INIT_RESOURCE(panels);
    d->owner = this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
    GuiCommon::loadQss(this, QStringLiteral("chatpushbutton.qss"));
    d->button = new KVPushButton(this);
    d->button->setObjectName("chatBtn");
    d->button->setFixedSize(d->buttonSize, d->buttonSize);
    d->button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    d->button->move(0, 0);
    d->badge = new ChatMessageUnReadTip(this);
    d->badge->setObjectName("chatmsg_unread_tip");
    d->badge->setFixedSize(d->badgeSize, d->badgeSize);
    d->badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    d->badge->setAlignment(Qt::AlignCenter);
    // The badge straddles the button's right edge: x is 40 - 9 = 31 and it ends at 49, the fixed
    // width set below.
    d->badge->move(d->button->x() + d->button->width() - d->badgeSize / 2, d->button->y());
    msgSettingChange();
    d->badge->clearCount();
    setFixedSize(d->buttonSize + d->badgeSize / 2, d->buttonSize);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(d->button, &QPushButton::clicked, d->badge, &ChatMessageUnReadTip::clearCount);
    connect(KVSignaler::instance(), &KVSignaler::sig_setting_messageChanged, this,
            &ChatPushButton::msgSettingChange);
    if (room) d->connections << connect(room, &PanelRoom::chatMsg, this, &ChatPushButton::onChatMsg);
}

ChatPushButton::~ChatPushButton() = default;

KVPushButton* ChatPushButton::getButton() {
    return d->button;
}

ChatMessageUnReadTip* ChatPushButton::badge() const {
    return d->badge;
}

void ChatPushButton::onChatMsg() {
    // The tool bar sets 1 while the panel shows; before its first click the state is unset.
    if (d->button->getState() != 1) d->badge->countPlusOne();
}

void ChatPushButton::msgSettingChange() {
    IConfDataContainer* container = panels::container(d->room);
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    MsgNotifyParam param;
    // Numbers are the default when there is no configuration or it cannot be read.
    const bool numbers = !config || !config->ReadMsgNotifyParam(param) ? true : param.ChatMsgHotShow != 0;
    if (numbers)
        d->badge->showCount();
    else
        d->badge->showPoint();
}
