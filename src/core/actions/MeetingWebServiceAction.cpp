/*
 * Runs three meeting requests against the web service: schedule, delete and list one page. Excute
 * reads configuration and container on the main thread, points a command at local UTF-8 strings
 * and queues it. OnRequestResult handles the reply on the worker; adding and listing copy it into
 * structs that own their data and post a function that updates the container, while deleting only
 * reports. The result is reported right after posting, so a 0 means the update is queued, not that
 * it has been made. The container has to outlive posted work, which holds a plain pointer to it.
 */
#include "core/actions/MeetingWebServiceAction.h"

#include <time.h>

#include <cstring>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"
#include "webservice/commands/Commands.h"

namespace {

using wsaction::kResultFailed;

// Request limits, in bytes of UTF-8.
constexpr size_t kRoomNameBytes = 511;
constexpr size_t kRoomTypeBytes = 9;
constexpr size_t kTimeBytes = 31;
constexpr size_t kKeyCodeBytes = 255;
// Limits of what a reply gives a room record, in characters.
constexpr size_t kAttendUrlChars = 1024;
constexpr size_t kListRoomNameChars = 512;
constexpr size_t kListRoomTypeChars = 10;
constexpr size_t kListStatusChars = 50;
// The room application id when the configuration cannot say.
constexpr uint16_t kDefaultRoomAppId = 11;

// Copies the value out of the reply and keeps absent apart from 0, so MakeRoom can leave a field
// at its default when the service sent nothing.
std::optional<int32_t> Number(const int* value) {
    return value != nullptr ? std::optional<int32_t>(*value) : std::nullopt;
}

std::optional<std::string> Text(const char* text) {
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

uint16_t RoomAppIdOf(IConfConfig* config) {
    ClientConfig client;
    if (config != nullptr && config->ReadClientConfig(client)) return client.RoomAppID;
    return kDefaultRoomAppId;
}

// A decimal number of at most `maxChars` characters of `text`; not a number gives 0.
uint32_t DecimalPrefix(const std::string& text, size_t maxChars) {
    // The length is cut before parsing: with a limit of 10, "123456789012" is read as 1234567890.
    return static_cast<uint32_t>(wsaction::DecimalCode(text.substr(0, maxChars).c_str()));
}

// An "addRoominfo" reply, copied on the worker.
struct AddedRoom {
    uint32_t roomId = 0;
    uint32_t loginRoomNo = 0;
    std::string attendUrl;
};

// One "rooms" item of a "getRoominfo" reply, copied on the worker; absent members stay empty.
struct ListedRoom {
    std::optional<std::string> roomName, roomType, status, attendUrl;
    std::optional<std::string> hopeStart, hopeEnd, realStart, realEnd;
    std::optional<int32_t> roomId, maxUserCount, curUserCount, attendUserCount, loginRoomNo;
};

// A page in owning copies only, so it can be handed to the posted function and read after the
// reply is gone.
struct ListedPage {
    MeetingListPage page;
    bool replaces = false;  // page 1: the list starts again
    std::vector<ListedRoom> rooms;
};

ListedPage ReadPage(const ns2__ApiGetRoomsRespose& out, int requestedPage) {
    ListedPage listed;
    if (const ns4__Pager* pager = out.page) {
        // With a pager, absent numbers become 0; without one the page record keeps its defaults.
        listed.page.PageNo = Number(pager->pageNo).value_or(0);
        listed.page.PageSize = Number(pager->pageSize).value_or(0);
        listed.page.PageCount = Number(pager->pageCount).value_or(0);
        listed.page.TotalCount = Number(pager->tatolCount).value_or(0);
    }
    // A reply that does not say its page is taken as the page that was asked for.
    const int pageNo = out.page != nullptr && out.page->pageNo != nullptr ? *out.page->pageNo : requestedPage;
    // Asked for page 1, a reply without a page number replaces the list; asked for page 3, its
    // rooms are appended. A number in the reply wins over the one requested.
    listed.replaces = pageNo == 1;
    if (const ns4__ArrayOfRoominfoVO* rooms = out.rooms) {
        // The array pointer is part of the loop condition, so a count above 0 with no array gives
        // no rooms. Null items are skipped, and the result can be shorter than the count.
        for (int i = 0; i < rooms->__sizeRoominfoVO && rooms->RoominfoVO != nullptr; ++i) {
            const ns4__RoominfoVO* item = rooms->RoominfoVO[i];
            if (item == nullptr) continue;
            ListedRoom room;
            room.roomName = Text(item->roomName);
            room.roomType = Text(item->roomType);
            room.status = Text(item->status);
            room.attendUrl = Text(item->attendURL);
            room.hopeStart = Text(item->hopeStartTime);
            room.hopeEnd = Text(item->hopeEndTime);
            room.realStart = Text(item->realStartTime);
            room.realEnd = Text(item->realEndTime);
            room.roomId = Number(item->roomId);
            room.maxUserCount = Number(item->maxUserCount);
            room.curUserCount = Number(item->curUserCount);
            room.attendUserCount = Number(item->attendUserCount);
            room.loginRoomNo = Number(item->loginRoomNo);
            listed.rooms.push_back(std::move(room));
        }
    }
    return listed;
}

// Builds one list record on the main thread. Members the service left out are not assigned and
// keep RoomInfo's defaults; the application id comes from the caller and is the same for the whole
// page.
RoomInfo MakeRoom(IConfDataContainer* container, const ListedRoom& listed, uint16_t roomAppId) {
    RoomInfo room;
    if (listed.roomName) room.RoomName = wsaction::WideFromUtf8(listed.roomName->c_str(), kListRoomNameChars);
    // Has to follow the name, from which the search text is made.
    container->GetPinYinString(room.RoomName, room.SearchName);
    room.RoomUserID = 0;
    room.RoomAppID = roomAppId;
    if (listed.roomId) room.RoomID = static_cast<uint32_t>(*listed.roomId);
    if (listed.maxUserCount) room.MaxUserCount = static_cast<uint32_t>(*listed.maxUserCount);
    if (listed.curUserCount) room.CurUserCount = static_cast<uint32_t>(*listed.curUserCount);
    if (listed.attendUserCount) room.AttendeeCount = static_cast<uint32_t>(*listed.attendUserCount);
    if (listed.loginRoomNo) room.LoginRoomNo = static_cast<uint32_t>(*listed.loginRoomNo);
    if (listed.roomType) room.RoomType = DecimalPrefix(*listed.roomType, kListRoomTypeChars);
    if (listed.status) room.Status = DecimalPrefix(*listed.status, kListStatusChars);
    if (listed.hopeStart) room.PlanStartTime = CKVtimeHelpert::parse2TimeStamp(listed.hopeStart->c_str());
    if (listed.hopeEnd) room.PlanEndTime = CKVtimeHelpert::parse2TimeStamp(listed.hopeEnd->c_str());
    if (listed.realStart) room.ActualStartTime = CKVtimeHelpert::parse2TimeStamp(listed.realStart->c_str());
    if (listed.realEnd) room.ActualEndTime = CKVtimeHelpert::parse2TimeStamp(listed.realEnd->c_str());
    if (listed.attendUrl) room.AttendUrl = wsaction::WideFromUtf8(listed.attendUrl->c_str(), kAttendUrlChars);
    return room;
}

// Main thread: the page record and the rooms of one page.
void StorePage(IConfDataContainer* container, const ListedPage& listed) {
    container->SetMeetingListPage(listed.page);
    const uint16_t roomAppId = RoomAppIdOf(container->GetConfConfig());
    std::list<RoomInfo> rooms;
    for (const ListedRoom& item : listed.rooms) rooms.push_back(MakeRoom(container, item, roomAppId));
    // The new rooms are complete before the old ones go. A first page without rooms still clears
    // the list.
    if (listed.replaces) container->GetRoomList().clear();
    container->AddRoomListInfo(rooms);
}

// Main thread: the scheduled meeting becomes the processing room.
void StoreAddedRoom(IConfDataContainer* container, const AddedRoom& added) {
    const uint16_t roomAppId = RoomAppIdOf(container->GetConfConfig());
    // A reference into the container: CDelMeetingAction::Excute reads the same record, so a delete
    // after this targets the new meeting unless another room has become the processing one.
    RoomInfo& room = container->GetProcessingRoomInfo();
    room.RoomNodeID.clear();
    room.LoginRoomNo = added.loginRoomNo;
    room.RoomID = added.roomId;
    room.RoomAppID = roomAppId;
    room.AttendUrl = wsaction::WideFromUtf8(added.attendUrl.c_str(), kAttendUrlChars);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CKVtimeHelpert

int64_t CKVtimeHelpert::parse2TimeStamp(const char* text) {
    if (text == nullptr) return 0;
    struct tm fields;
    // strptime leaves fields it does not parse alone. Zeroing first makes missing seconds count as
    // 0 and keeps stray stack values out of timegm.
    std::memset(&fields, 0, sizeof fields);
    fields.tm_isdst = 0;
    // The seconds may be missing: the schedule dialog sends minutes only, and the service
    // lists the times as they were sent.
    const char* end = strptime(text, "%Y-%m-%d %H:%M", &fields);
    // Continues in the same struct behind the minutes: "1970-01-02 00:01" gives 86460 and
    // "1970-01-02 00:01:30" gives 86490. Other text behind the minutes is ignored, but a colon
    // without valid seconds makes the whole text count as unreadable.
    if (end != nullptr && *end == ':') end = strptime(end + 1, "%S", &fields);
    if (end == nullptr) return 0;
    // Read as UTC directly: local time minus the zone's present offset would be off by the
    // difference wherever a zone's offset has changed since the date in the text.
    return static_cast<int64_t>(timegm(&fields));
}

// ---------------------------------------------------------------------------------------------
// CAddMeetingAction

bool CAddMeetingAction::Excute() {
    // A false return means nothing was queued, and no result is reported for it: the caller has to
    // act on the return value itself.
    CWebService* service = m_link.WebService();
    IConfDataContainer* container = m_link.Container();
    if (service == nullptr || container == nullptr) return false;
    IConfConfig* config = container->GetConfConfig();
    AddMeetingParam meeting;
    if (config == nullptr || !config->ReadAddMeetingParam(meeting)) return false;

    // The request holds plain pointers into these strings; they must stay in scope until
    // AsyncRequest returns.
    std::string roomName = wsaction::Utf8Cut(meeting.RoomName, kRoomNameBytes);
    std::string roomType = wsaction::Utf8Cut(meeting.RoomType, kRoomTypeBytes);
    std::string startTime = wsaction::Utf8Cut(meeting.StartTime, kTimeBytes);
    std::string endTime = wsaction::Utf8Cut(meeting.EndTime, kTimeBytes);
    std::string keyCode = wsaction::Utf8Cut(meeting.KeyCode, kKeyCodeBytes);
    CCMDAddRoom cmd;
    cmd.request.roomName = roomName.data();
    cmd.request.maxUserCount = static_cast<int>(meeting.MaxUserCount);
    cmd.request.roomType = roomType.data();
    cmd.request.startTime = startTime.data();
    cmd.request.endTime = endTime.data();
    cmd.request.keyCode = keyCode.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CAddMeetingAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    if (command == nullptr || command->GetType() != CCMDAddRoom::kType) return;
    const ns2__ApiAddRoomRespose* out =
        SucceededReply(soapStatus, static_cast<CCMDAddRoom*>(command)->response.out, kActionType);
    if (out == nullptr) return;
    IConfDataContainer* container = m_link.Container();
    // A meeting without its numbers cannot be joined or invited to: not a success.
    if (container == nullptr || out->roomId == nullptr || out->loginRoomNo == nullptr) {
        m_link.Report(kResultFailed, kActionType);
        return;
    }
    // Copied here because the reply belongs to the command, which the posted function may outlive.
    AddedRoom added;
    added.roomId = static_cast<uint32_t>(*out->roomId);
    added.loginRoomNo = static_cast<uint32_t>(*out->loginRoomNo);
    if (out->attendURL != nullptr) added.attendUrl = out->attendURL;
    const bool posted = wsaction::PostToMain([container, added] { StoreAddedRoom(container, added); });
    // Posting comes first, so a receiver told of success can count on the update being queued; a
    // refused post is reported as a failure.
    m_link.Report(posted ? 0 : kResultFailed, kActionType);
}

// ---------------------------------------------------------------------------------------------
// CDelMeetingAction

bool CDelMeetingAction::Excute() {
    CWebService* service = m_link.WebService();
    IConfDataContainer* container = m_link.Container();
    if (service == nullptr || container == nullptr) return false;
    IConfConfig* config = container->GetConfConfig();
    LoginParam login;
    if (config == nullptr || !config->ReadLoginParam(login)) return false;
    // The meeting to delete is the one held as processing room, so the owner has to select it
    // before calling. The record is read on the main thread, where StoreAddedRoom writes it.
    const RoomInfo& room = container->GetProcessingRoomInfo();

    std::string keyCode = wsaction::Utf8Cut(login.KeyCode, kKeyCodeBytes);
    CCMDDelRoom cmd;
    cmd.request.loginRoomNo = static_cast<int>(room.LoginRoomNo);
    cmd.request.keyCode = keyCode.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CDelMeetingAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    if (command == nullptr || command->GetType() != CCMDDelRoom::kType) return;
    if (soapStatus != 0) {
        m_link.Report(wsaction::WebResult(soapStatus, 0), kActionType);
        return;
    }
    // The container is left alone here: a room list that holds the deleted meeting is not updated
    // by this reply. A reply without `out` confirms nothing and is a failure.
    const ns2__ApiBaseRespose* out = static_cast<CCMDDelRoom*>(command)->response.out;
    m_link.Report(out != nullptr ? wsaction::WebResult(0, wsaction::DecimalCode(out->code)) : kResultFailed,
                  kActionType);
}

// ---------------------------------------------------------------------------------------------
// CGetMeetingLstAction

bool CGetMeetingLstAction::Excute() {
    // Page 1 makes StorePage replace the list, so this call starts the list afresh.
    return Excute(1, kDefaultPageSize);
}

bool CGetMeetingLstAction::Excute(int pageNo, int pageSize) {
    CWebService* service = m_link.WebService();
    IConfDataContainer* container = m_link.Container();
    if (service == nullptr || container == nullptr) return false;
    IConfConfig* config = container->GetConfConfig();
    LoginParam login;
    if (config == nullptr || !config->ReadLoginParam(login)) return false;

    std::string keyCode = wsaction::Utf8Cut(login.KeyCode, kKeyCodeBytes);
    CCMDGetRoomInfo cmd;
    cmd.request.loginRoomNo = 0;
    // The number is also read back from the command in OnRequestResult, as the page to assume when
    // the reply names none.
    cmd.request.pageNo = pageNo;
    cmd.request.pageSize = pageSize;
    cmd.request.keyCode = keyCode.data();
    return service->AsyncRequest(&cmd, this) != 0;
}

void CGetMeetingLstAction::OnRequestResult(unsigned int /*taskId*/, int soapStatus, CCMDBase* command) {
    if (command == nullptr || command->GetType() != CCMDGetRoomInfo::kType) return;
    auto* cmd = static_cast<CCMDGetRoomInfo*>(command);
    int32_t result = wsaction::WebResult(soapStatus, 0);
    if (soapStatus == 0) {
        wsaction::LogW(L"%s success begin.\n", "OnRequestResult");
        const ns2__ApiGetRoomsRespose* out = cmd->response.out;
        const int32_t code = out != nullptr ? wsaction::DecimalCode(out->code) : 0;
        result = out != nullptr ? wsaction::WebResult(0, code) : kResultFailed;
        // `code` is 0 for a missing `out` as well, so the pointer has to be tested again here.
        if (out != nullptr && code == 0) {
            IConfDataContainer* container = m_link.Container();
            // ReadPage runs here on the worker, while the reply still exists; the posted function
            // gets the finished copy. The && keeps both from happening without a container.
            const bool posted =
                container != nullptr &&
                wsaction::PostToMain([container, listed = ReadPage(*out, cmd->request.pageNo)] {
                    StorePage(container, listed);
                });
            // Turns a service success into a failure when the page could not be handed over; the
            // list would otherwise stay unchanged behind a reported 0.
            if (!posted) result = kResultFailed;
        }
        wsaction::LogW(L"%s success end.\n", "OnRequestResult");
    }
    m_link.Report(result, kActionType);
}
