// How the shell creates the windows of the later libraries it cannot link: the program's
// main fills this table and hands it to the application object it builds; tests fill one
// with fakes. An empty entry creates nothing, and the
// shell goes on without that object. Every entry hands ownership to the caller.
// Main thread only.
#pragma once

#include <functional>

#include "app/windows/MainWindows.h"
#include "app/windows/MeetingWindows.h"
#include "app/windows/SettingsWindows.h"

struct WindowFactory {
    std::function<IMainUi*()> mainUi;
    std::function<IWelcomeContainer*()> welcomeContainer;
    std::function<IJoinMeetingDialog*()> joinMeetingDialog;
    std::function<IAboutUI*()> aboutUi;
    std::function<ILoginImpl*()> loginImpl;
    std::function<IDocImpl*()> docImpl;
    std::function<IKVThirdLoginWidget*()> thirdLoginWidget;
    std::function<IMeetingManager*()> meetingManager;
    std::function<IT5StartMeetingUI*()> t5StartMeetingUi;
    std::function<IT5ZoomDemo*()> t5ZoomDemo;
    std::function<ISystemSettingUI*()> systemSettingUi;
};
