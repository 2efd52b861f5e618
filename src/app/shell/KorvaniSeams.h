// The points where tests replace what the application object calls outside itself. Every
// empty member means the real call; the program leaves them all empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "keystone/framework/ComponentFactory.h"

class CWebService;
class MeetingCore;
namespace platform {
class CredentialStore;
}

struct KorvaniSeams {
    // FWInitFrameWorkFromPath.
    std::function<HRESULT(int8_t runServer, const wchar_t* componentPath, const wchar_t* logPath,
                          IComponentFactory** factory)>
        initFrameWork;
    // CWebService::Init.
    std::function<bool(CWebService& service, const std::string& endpoint)> initWebService;
    // Where the configuration keeps passwords; null: the Secret Service.
    platform::CredentialStore* credentials = nullptr;
    // QCoreApplication::quit.
    std::function<void()> quit;
    // QApplication::exec, run by korvaniMain when init succeeds.
    std::function<int()> exec;
    // NetworkChecker::instance()->currentState(), read once by the start-up.
    std::function<int()> networkState;
    // The conference core's actions the meeting flow drives; null: the core's own.
    std::function<MeetingCore*()> meetingCore;
    // Told the name of each start-up step as it begins (for tests that check the order).
    std::function<void(const char* step)> trace;
};
