// The web-service actions read what a reply brings (codes, the key code and user id of a
// sign-in, service addresses and application ids, rooms and pages, texts converted from
// UTF-8) and store it through a hand-off to the main thread. Whatever the answer to the
// call, each action must report at most one result per reply (exactly one, but for a
// successful account look-up, whose sign-in goes on), and what it hands to the main thread
// must still be valid there after the call's objects are gone.
//
// Input: action(1) answer. The action byte picks one of the (action, command) pairs below;
// the rest is the HTTP answer the command's call reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <sstream>
#include <string>
#include <type_traits>

#include "core/NullConfDataContainer.h"
#include "core/actions/LoginWebServiceAction.h"
#include "core/actions/MailWebServiceAction.h"
#include "core/actions/MeetingWebServiceAction.h"
#include "core/config/ConfConfig.h"
#include "core/records/RoomRecords.h"
#include "core/records/UserManager.h"
#include "platform/MainThreadPost.h"
#include "webservice/commands/Commands.h"

#include "../StreamProxy.h"

namespace {

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

// What the actions store into, kept in memory.
class Container final : public kvtest::NullConfDataContainer {
public:
    IConfConfig* GetConfConfig() override { return &config_; }
    IUserManager* GetUserManager() override { return &users_; }
    RoomSrvInfo* GetRoomSrvInfo() override { return &servers_; }
    std::list<RoomInfo>& GetRoomList() override { return rooms_; }
    void AddRoomListInfo(std::list<RoomInfo>& rooms) override { rooms_.splice(rooms_.end(), rooms); }
    void GetKeyCode(std::string& out) override { out = key_; }
    void SetKeyCode(const char* code) override { key_ = code ? code : ""; }
    RoomInfo& GetProcessingRoomInfo() override { return processing_; }
    MeetingListPage GetMeetingListPage() override { return page_; }
    void SetMeetingListPage(const MeetingListPage& page) override { page_ = page; }
    bool InitFileManagerComponent() override { return true; }
    bool LoginFileServer(uint32_t) override { return true; }
    void GetPinYinString(std::wstring& in, std::wstring& out) override { out = in; }

private:
    CConfConfig config_;
    CUserManager users_;
    RoomSrvInfo servers_;
    std::list<RoomInfo> rooms_;
    RoomInfo processing_;
    std::string key_;
    MeetingListPage page_;
};

// Counts every result any action reports.
struct Results final : IActionNotify,
                       IMailActionCallBack,
                       ISendGeneralEmailCallback,
                       IGetUserInviteContentV2Callback,
                       IGetClientVersionCallback {
    void OnActionResult(int, uint32_t) override { ++count; }
    void OnSendEmailResult(long) override { ++count; }
    void OnSendGeneralEmailResult(long, std::string text) override { Seen(text); }
    void OnGetUserInviteContentV2Result(long, std::string content) override { Seen(content); }
    void OnGetClientVersionResult(long, CCMDGetClientVersion&) override { ++count; }
    // Reads every byte of a text handed over, so a bad one shows under the sanitizers.
    void Seen(const std::string& text) {
        ++count;
        for (char c : text) sum += uint8_t(c);
    }
    int count = 0;
    uint32_t sum = 0;
};

template <class Action>
void Link(Action& action, Container& container, Results& results) {
    action.SetDataContainer(&container);
    if constexpr (std::is_base_of_v<wsaction::CWebServiceAction, Action>)
        action.SetNotify(&results);
    else
        action.SetCallback(&results);
}

// One reply to `Command`, handed to a fresh `Action`; true when the action may go on without
// reporting (a successful account look-up).
template <class Action, class Command>
bool Reply(std::istream& in, Container& container, Results& results,
           platform::SyntheticMainThreadPost& main) {
    Action action;
    Link(action, container, results);
    Command command;
    if constexpr (std::is_same_v<Command, CCMDGetRoomInfo>) command.request.pageNo = 1;
    std::ostringstream out;
    kvServiceHttpBindingProxy* proxy = fuzzws::StreamProxy(in, out);
    const int status = command.SendReq(proxy);
    action.OnRequestResult(1, status, &command);
    bool goesOn = false;
    if constexpr (std::is_same_v<Command, CCMDThirdLoginUser>)
        goesOn = status == 0 && command.response.out != nullptr && command.response.out->userName != nullptr;
    // The runner frees the call's objects before the main thread runs what was posted.
    proxy->destroy();
    delete proxy;
    main.runPending();
    return goesOn;
}

using ReplyFn = bool (*)(std::istream&, Container&, Results&, platform::SyntheticMainThreadPost&);

constexpr ReplyFn kReplies[] = {
    &Reply<CLoginWebServiceAction, CCMDLoginUser>,
    &Reply<CThirdLoginWebServiceAction, CCMDThirdLoginUser>,
    &Reply<CThirdLoginWebServiceAction, CCMDLoginUser>,
    &Reply<CAddMeetingAction, CCMDAddRoom>,
    &Reply<CDelMeetingAction, CCMDDelRoom>,
    &Reply<CGetMeetingLstAction, CCMDGetRoomInfo>,
    &Reply<CMailAction, CCMDInviteMeeting>,
    &Reply<CSendGeneralAction, CCMDSendGeneralEmail>,
    &Reply<CGetUserInviteContentV2Action, CCMDGetUserInviteContentV2>,
    &Reply<CGetClientVersion, CCMDGetClientVersion>,
};

platform::SyntheticMainThreadPost* Main() {
    auto* main = new platform::SyntheticMainThreadPost();
    platform::setMainThreadPost(main);
    return main;
}

}  // namespace

// The runtime's soap_id_enter copies an element's id onto itself with strncpy (source and
// destination are the same buffer) when an unexpected child with an id is passed over:
// harmless, and inside the Debian library, not in the generated or our own code.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_fun:soap_id_enter\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::SyntheticMainThreadPost* main = Main();
    if (size == 0) return 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Container container;
    Results results;
    const bool goesOn =
        kReplies[data[0] % (sizeof kReplies / sizeof kReplies[0])](in, container, results, *main);
    if (results.count > 1) Fail("one reply reported more than one result");
    if (results.count == 0 && !goesOn) Fail("a reply reported no result");
    return 0;
}
