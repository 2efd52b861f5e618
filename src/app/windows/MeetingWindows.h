// What the application shell needs of the meeting window's classes, which are built in a
// later library that links this one: the meeting manager, the meeting window and the
// floating share window. Signals go through each object's QObject (string connections).
// Main thread only, unless a method says otherwise.
#pragma once

#include <cstdint>
#include <functional>

class IConfDataContainer;
class IConfMainAction;
class IConfMainNotify;
class IFloatingWindow;
class KVSystemTray;
class MsgHandler;
class QObject;
class QWidget;
struct CMsgMpNode;
class IT5StartMeetingUI;
class IMeetingUI;

// The meeting manager: it owns the meeting window and the in-meeting objects.
class IMeetingManager {
public:
    // Deletes its meeting window and in-meeting objects.
    virtual ~IMeetingManager() = default;

    virtual QObject* qobject() = 0;
    // The manager as the running meeting's notify target.
    virtual IConfMainNotify* notify() = 0;
    // The container its handlers use (its CConfObject pointer).
    virtual void setContainer(IConfDataContainer* container) = 0;
    virtual void createMeetingUi() = 0;
    virtual void releaseMeetingUi() = 0;
    virtual void initMeeting() = 0;
    virtual void releaseMeeting() = 0;
    // Null when no meeting window exists.
    virtual IMeetingUI* getMeetingUi() = 0;
    // Null while the user does not share.
    virtual IFloatingWindow* getShareUi() = 0;
    virtual void SetAction(IConfMainAction* action) = 0;
    virtual IConfMainAction* getMainAction() = 0;
    virtual void setIsCreateMeeting(bool creating) = 0;
    // True while the meeting being started is one the local user creates.
    virtual bool isCreateMeeting() const = 0;
    virtual void setCloseFlag(bool closing) = 0;
    virtual void appCallClose(bool called) = 0;
    virtual bool isAppCallClose() = 0;
    // 0 not in share mode, 1 share mode for a screen, 2 for other content.
    virtual int currentMeetingType() = 0;
    virtual void switchToShareMode(bool share, bool screen) = 0;
    virtual void setSystemTray(KVSystemTray* tray) = 0;
    virtual void setT5StartMeetingUI(IT5StartMeetingUI* dialog) = 0;
    virtual IT5StartMeetingUI* getT5StartMeetingUI() = 0;
    virtual void OnUserVideoState(unsigned int userId, unsigned char state, unsigned char channel) = 0;
};

// The in-meeting window. Every implementation is the current one from its construction to
// its destruction (share()).
class IMeetingUI {
public:
    enum LoadType { Start = 0, Join = 1, Reconnect = 2, T5Join = 4, Unknown = 5 };

    // With publishNow false the derived window calls publish() once it is whole, so that no
    // other thread reaches it half built.
    explicit IMeetingUI(bool publishNow = true);
    virtual ~IMeetingUI();
    IMeetingUI(const IMeetingUI&) = delete;
    IMeetingUI& operator=(const IMeetingUI&) = delete;

    // The current meeting window, null when none exists. Main thread.
    static IMeetingUI* share();
    // Any thread: runs fn with the current window (or null) under the lock that publishing
    // and withdraw() take, so that no call reaches a window being destroyed.
    static void withCurrent(const std::function<void(IMeetingUI*)>& fn);

    virtual QWidget* widget() = 0;
    virtual void setLoadType(LoadType type) = 0;
    virtual void fakeShow() = 0;
    virtual void loadingForbidClick() = 0;
    virtual void stopLoading() = 0;
    virtual void onClickOnDock() = 0;
    // Runs the handler's handleMsg with the node later on the main thread.
    virtual void postMsgToUIThread(MsgHandler* handler, CMsgMpNode* node) = 0;

protected:
    // Becomes the current window.
    void publish();
    // Stops being the current window; a derived destructor calls it first, before its own
    // parts go.
    void withdraw();
};

// The floating window shown while the user shares.
class IFloatingWindow {
public:
    virtual ~IFloatingWindow() = default;
    virtual QWidget* widget() = 0;
    // Stops the user's own sharing and returns the layout from share mode.
    virtual void stopBtnClicked() = 0;
};
