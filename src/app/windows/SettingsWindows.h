// What the application shell needs of the settings and device windows, which are built in a
// later library that links this one. Signals go through each window's QObject (string
// connections). Main thread only.
#pragma once

class QWidget;

// The device-choice dialog; its signals are requestMeeting(bool,quint64) and cancelMeeting().
class IT5StartMeetingUI {
public:
    virtual ~IT5StartMeetingUI() = default;
    virtual QWidget* widget() = 0;
    // Clears its closed-by-program mark.
    virtual void reinit() = 0;
    virtual void show() = 0;
    // Closes it from code and marks it as closed by the program.
    virtual void handClose() = 0;
    virtual bool isHandClose() = 0;
    // True when the user confirmed a choice.
    virtual bool changeDevice() = 0;
    // Runs it modally from the meeting window; with `computerOnly` it offers only this
    // computer. One that cannot run modally does nothing.
    virtual void runModal(bool computerOnly) { (void)computerOnly; }
    // True when its last showing ended with this computer confirmed.
    virtual bool changeToPC() const { return false; }
};

// The stored zoom state of the device camera.
class IT5ZoomDemo {
public:
    virtual ~IT5ZoomDemo() = default;
    virtual void reSetZoom() = 0;
};

// The settings dialog. While shown it has emitted KVSignaler::sig_systemSettingShowed(false);
// it emits true when it closes.
class ISystemSettingUI {
public:
    virtual ~ISystemSettingUI() = default;
    virtual QWidget* widget() = 0;
    // Adds the pages; with false those for use outside a meeting.
    virtual void init(bool fromMeeting) = 0;
    // Runs the dialog modally.
    virtual int exec() = 0;
};
