// What a meeting panel uses of the running meeting: the room's data container (and through it
// the users and the message writer), the whiteboard components, a few acts of the meeting
// window, and the room's notices as signals. The program hands one to the panel hooks, which
// give it to every panel they build; tests hand their own. Each getter is null (and each act
// does nothing) while the part is missing. Main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>

#include "app/hub/HubRecords.h"
#include "core/records/RoomRecords.h"

class IConfDataContainer;
class IConfMsgWriter;
class IScreenPaint;
class IUserManager;
class IWMultiWhiteBoard;
class QWidget;

class PanelRoom : public QObject {
    Q_OBJECT

public:
    // How the meeting window stands, for the whiteboard tab window's maximise and restore.
    enum class WindowState { None, Normal, Maximised, FullScreen };

    explicit PanelRoom(QObject* parent = nullptr) : QObject(parent) {}

    virtual IConfDataContainer* container() const = 0;
    IUserManager* userManager() const;
    IConfMsgWriter* msgWriter() const;
    // The container's whiteboard and screen-annotation components.
    virtual IWMultiWhiteBoard* whiteBoard() const;
    virtual IScreenPaint* screenPaint() const;
    // Creates the whiteboard's surface inside `parent`; the component, or null.
    virtual IWMultiWhiteBoard* createWhiteBoard(QWidget* parent);

    // The meeting window, where the participants panel shows its notices; null without one.
    virtual QWidget* meetingWindow() const = 0;
    virtual WindowState meetingWindowState() const = 0;
    // The meeting window keeps its video layout before a presenter change rearranges it.
    virtual void saveVideoLayout() = 0;
    // Ends the local user's sharing (the floating share window's stop); false without one.
    virtual bool stopSharing() = 0;
    // True while the participants panel is shown.
    virtual bool participantsShown() const = 0;
    // `action` runs, in `context`, each time the meeting window puts the annotation pen back.
    virtual QMetaObject::Connection onMarkToolReset(QObject* context, std::function<void()> action) = 0;

signals:
    void userEnter(RoomUserInfo& user);
    void userOnline(RoomUserInfo& user);
    void userLeave(DWORD userId);
    void userAudioState(DWORD userId, BYTE state);
    void userDataState(DWORD userId, BYTE state);
    void userVideoState(DWORD userId, BYTE state, BYTE channel);
    void userWBMarkState(DWORD userId, BYTE state);
    void hostNotifySignal(DWORD userId);
    void chatMsg(int srcUserID, int dstUserID, QColor color, QString text, QFont font);
};
