// What the shell's own pieces ask of the application object: the meeting flow and service,
// the web-link handler, the message-box queue, the common helpers and the language, the tray,
// the upgrade and the shell services. The application object implements it; these pieces
// include this header instead of the application's, which includes theirs. Main thread only.
#pragma once

class CConfEventSink;
class CWebService;
class IConfDataContainer;
class ILoginImpl;
class IMeetingManager;
class KVSystemTray;
class QWidget;

class AppServices {
public:
    virtual IConfDataContainer* getContainer() = 0;
    // The meeting flow's meeting manager; null while there is none.
    virtual IMeetingManager* getMeetingManager() = 0;
    // Null until the framework has started.
    virtual CWebService* getWebService() = 0;
    virtual CConfEventSink* getEventSink() = 0;
    virtual QWidget* getAboutUI() = 0;
    virtual ILoginImpl* getLoginimpl() = 0;
    virtual KVSystemTray* getSystemTray() = 0;
    virtual bool isLogin() const = 0;
    // The number of queued message boxes, passed to the tray.
    virtual void messageBoxCountChange(int count) = 0;
    // A web link signs in by itself: the start-up check does not also log in automatically.
    virtual void resetLoginOnce() = 0;
    // The installer package was opened: the program ends its start-up or quits.
    virtual void macInstallQuit() = 0;

    // The running application object; null when the process runs another application (a
    // test's own).
    static AppServices* running();
    // Its conference container; null without the application or before there is one.
    static IConfDataContainer* runningContainer();

protected:
    ~AppServices() = default;
};
