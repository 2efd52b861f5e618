// The chat panel of a running meeting: the transcript above the receiver chooser, font and
// emoticon buttons, the input box and the send button. Sends through the conference core's
// message writer and shows every chat message the meeting manager reports. Main thread only.
#pragma once

#include <QSharedPointer>

#include "ui/meeting/MeetingSubUI.h"
#include "uikit/ITranslator.h"

class ChatUIPrivate;
class KVEmotionGrid;
class PanelRoom;
struct RoomUserInfo;

class ChatUI : public MeetingSubUI, public ITranslator {
    Q_OBJECT

public:
    // `room` (not owned) is the meeting the panel chats in; null for none.
    explicit ChatUI(PanelRoom* room, QWidget* parent = nullptr);
    ~ChatUI() override;

    void init();
    void retranslate() override;
    // The text that travels for the input box's HTML: emoticons become their keys, other
    // images and all tags go, CR and LF become spaces; entities stay as they are.
    static QString sendTextOf(const QString& html, const KVEmotionGrid& grid);
    // The chosen receiver, 0 for everyone.
    qint64 receiver() const;

public slots:
    void send();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void addUser(const RoomUserInfo& user, bool sorted);
    QSharedPointer<ChatUIPrivate> d;
};
