// What the meeting service and the meeting flow ask of the conference core beyond the data
// container: the actions that create, list and delete meetings, send the invitation mail and
// enter a room, and the close-room command. The program uses the core's own (realMeetingCore);
// tests put fakes in their place. Main thread, except where an action reports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CConfEventSink;
class CWebService;
class IActionNotify;
class IConfDataContainer;
class IMailActionCallBack;
class IStartupRoomNotify;

class MeetingCore {
public:
    virtual ~MeetingCore() = default;

    // The start-up action: opens the front-server login first when frontLogin is set; its
    // results come on the main thread.
    virtual void setupStartup(bool frontLogin, IConfDataContainer* container, CConfEventSink* sink,
                              IStartupRoomNotify* notify) = 0;
    virtual void setStartupEmail(const std::string& email) = 0;
    virtual bool startupExcute() = 0;
    // Leaves the room when entered, closes the action's sessions and ends its routing.
    virtual void startupCancel() = 0;
    // The same, keeping the event routing.
    virtual void startupCancelKeepRouting() = 0;

    // The web-service actions; their results may come on another thread.
    virtual void setupWeb(IConfDataContainer* container, CWebService* service, IActionNotify* addNotify,
                          IActionNotify* listAndDeleteNotify, IMailActionCallBack* mailCallback) = 0;
    virtual bool addExcute() = 0;
    virtual bool listExcute(int pageNo, int pageSize) = 0;
    virtual void listDone() = 0;
    virtual bool deleteExcute() = 0;
    virtual bool sendMail(const std::wstring& to, const std::wstring& subject, const std::wstring& content,
                          uint32_t roomId, int standardOffset, int daylightOffset,
                          const std::wstring& timeZoneText) = 0;

    // The close-room command of the room the container is in.
    virtual void writeCloseRoom(IConfDataContainer* container, int reason, const char* description) = 0;
};

// The core's own actions.
std::unique_ptr<MeetingCore> realMeetingCore();
