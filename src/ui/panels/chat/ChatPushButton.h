// The tool bar's chat button with its unread badge: the badge counts chat messages that
// arrive while the chat panel is hidden, as a number ("99+" from 100 on) or as a dot, as the
// message settings say; any click on the button clears it. Main thread only.
#pragma once

#include <QSharedPointer>
#include <QWidget>

#include "ui/meeting/PanelInterfaces.h"
#include "uikit/KVLabel.h"

class ChatMessageUnReadTip : public KVLabel {
    Q_OBJECT

public:
    explicit ChatMessageUnReadTip(QWidget* parent = nullptr);

    void clearCount();
    void countPlusOne();
    void showCount();
    void showPoint();
    int count() const { return count_; }

private:
    void setCount(int count);

    int count_ = 0;
    int mode_ = 0;  // 0 none applied yet, 1 dot, 2 number
};

class ChatPushButtonPrivate;
class PanelRoom;

class ChatPushButton : public QWidget, public IChatPushButton {
    Q_OBJECT

public:
    // The badge counts the chat messages of `room` (not owned; null for none).
    explicit ChatPushButton(PanelRoom* room, QWidget* parent = nullptr);
    ~ChatPushButton() override;

    QWidget* widget() override { return this; }
    KVPushButton* getButton() override;
    ChatMessageUnReadTip* badge() const;

public slots:
    void msgSettingChange();
    // One chat message of the meeting: counted while the chat panel is hidden.
    void onChatMsg();

private:
    QSharedPointer<ChatPushButtonPrivate> d;
};
