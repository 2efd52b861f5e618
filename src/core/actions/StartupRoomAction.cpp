/*
 * Takes the user from sign-in to a running meeting room through a chain of session events and
 * server replies. With front login, Excute opens a login session, over which first the user and
 * then the room is logged in; without it, Excute starts at the room login and needs a login
 * session already open. The room reply names the servers; the login session then gives way to the
 * main one, EnterRoom signs in there and OnEnterRoomRep sets up records and devices. The steps
 * pass data through the container's current room and the configuration.
 */
#include "core/actions/StartupRoomAction.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "core/MeetingCoreLog.h"
#include "core/config/IConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/IConfMsgWriter.h"
#include "core/records/IUserManager.h"
#include "interfaces/IFileManager.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoDevice.h"
#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace {

// Wide text (32-bit characters) as UTF-8; characters outside Unicode become '?'.
std::string toUtf8(const std::wstring& text) {
    // Example with three bytes: the euro sign, 0x20AC, gives 0xE2 (0xE0 | 2), 0x82 (0x80 | 2) and
    // 0xAC (0x80 | 0x2C).
    std::string out;
    for (wchar_t wc : text) {
        const uint32_t c = static_cast<uint32_t>(wc);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x110000) {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += '?';
        }
    }
    return out;
}

std::wstring fromUtf8(const char* text) {
    if (!text || !*text) return std::wstring();
    // UTF-8 needs at least one byte per character, so byte length plus terminator is enough room
    // for the wide text.
    std::wstring out(std::strlen(text) + 1, L'\0');
    const int n = WBASELIB::ConvertUtf8ToUnicode(text, &out[0], int(out.size()));
    // A failed conversion gives an empty text. The loop then drops trailing NULs, whether or not
    // the returned count included the terminator.
    out.resize(n > 0 ? size_t(n) : 0);
    while (!out.empty() && out.back() == L'\0') out.pop_back();
    return out;
}

// An e-mail address from the server as one safe folder name: separators, "..", NUL and
// control characters never reach the path.
std::wstring safeFolderName(const std::wstring& email) {
    std::wstring out;
    for (wchar_t c : email) {
        // Replaced one for one, so "a/b" becomes "a_b" and the length stays the same. Dots pass
        // here; a name of dots alone, such as "..", is turned into "__" afterwards, while "a..b"
        // is kept.
        const bool bad = c < 0x20 || c == 0x7F || c == L'/' || c == L'\\' || c == L':' || c == L'*' ||
                         c == L'?' || c == L'"' || c == L'<' || c == L'>' || c == L'|';
        out += bad ? L'_' : c;
    }
    // A name made only of dots would climb out of the folder.
    if (out.find_first_not_of(L'.') == std::wstring::npos) out.assign(out.size(), L'_');
    return out.substr(0, 255);
}

}  // namespace

CStartupRoomAction::~CStartupRoomAction() = default;

bool CStartupRoomAction::Excute() {
    MeetingCoreLog(L"CStartupRoomAction::Excute.\n");
    // Later steps such as CreateMainSession use the sink without testing it and rely on this
    // check.
    if (!m_pSink || !m_pNotify || !m_pContainer) return false;
    m_pSink->SetEventCallback(this);
    m_bResultReported = false;
    // The retries belong to one join: a new join may be asked again.
    m_nPasswordRetries = 0;
    m_nPendingLogins = 0;
    // True means only that the first request is under way; the outcome comes later through the
    // notify target. FrontRoomLogin refuses when no login session is open, so without front login
    // one has to exist already.
    const bool ok = m_bFrontLogin ? CreateLoginSession() : FrontRoomLogin(m_bByRoomId);
    m_bRoomInitialised = false;
    return ok;
}

bool CStartupRoomAction::CreateLoginSession() {
    IConfConfig* config = m_pContainer->GetConfConfig();
    ISessionManager2* sessions = m_pContainer->GetSessionManager();
    if (!config || !sessions) {
        MeetingCoreLog(L"%ls, session create failed!\n", L"CStartupRoomAction::CreateLoginSession");
        // Here a false return comes with OnSessionCreateFailed already sent, unlike the other ways
        // Excute can return false, which do not notify.
        m_pNotify->OnSessionCreateFailed();
        return false;
    }
    // A front session an earlier run left open (a refused login or room) is of no use to
    // this one; left alone it would stay connected for the life of the application.
    if (m_pContainer->GetLoginSessionID() != 0) m_pContainer->CloseLoginSession();
    ClientConfig client;
    LoginParam login;
    NetworkParam net;
    config->ReadClientConfig(client);
    config->ReadLoginParam(login);
    config->ReadNetParam(net);
    // The stored proxy record can still hold a type while its use is switched off. The type is
    // cleared and SetProxy still called, so the network is told of that too.
    if (!net.UseProxy) net.Proxy.type = WNET_PROXY_NONE;
    if (IWNetwork* network = m_pContainer->GetNetwork()) network->SetProxy(&net.Proxy);
    if (login.LoginAddrLink.empty()) {
        config->MakeLoginAddrLink(login, net);
        config->WriteLoginParam(login);
    }
    config->ReadLoginParam(login);
    MeetingCoreLog(L"%ls\xFF0C addrLink=%ls \n", L"CStartupRoomAction::CreateLoginSession",
                   fromUtf8(login.LoginAddrLink.c_str()).c_str());
    WBASE_NOTIFY notify{};
    m_pSink->GetSessionNotify(notify);
    const uint16_t id = sessions->CreateSession(login.LoginAddrLink.c_str(), SESSIONTYPE_CONTROL,
                                                client.FrontSrvAppID, &notify);
    if (id == 0) {
        MeetingCoreLog(L"%ls, session create failed!\n", L"CStartupRoomAction::CreateLoginSession");
        m_pNotify->OnSessionCreateFailed();
        return false;
    }
    // OnSessionCreated recognises its session by comparing with this id; without it the created
    // event would be ignored.
    m_pContainer->SetLoginSessionID(id);
    return true;
}

void CStartupRoomAction::OnSessionCreated(uint16_t session) {
    if (!m_pContainer) return;
    // The test against 0 matters: the container holds 0 while there is no session, and an event
    // for 0 would match it.
    if (session != 0 && session == m_pContainer->GetMainSessionID()) {
        MeetingCoreLog(L"%ls, mainSession created sessionID=%d.\n", L"CStartupRoomAction::OnSessionCreated",
                       int(session));
        // Both sessions share one message writer, so it is pointed at the right one before
        // anything is written.
        if (IConfMsgWriter* writer = m_pContainer->GetMsgWriter()) writer->SetSessionID(session);
        if (m_pNotify) m_pNotify->OnState(3);
        EnterRoom();
    }
    if (session != 0 && session == m_pContainer->GetLoginSessionID() && m_bFrontLogin) {
        MeetingCoreLog(L"%ls, loginSession created sessionID=%d.\n", L"CStartupRoomAction::OnSessionCreated",
                       int(session));
        FrontUserLogin(session);
    }
}

void CStartupRoomAction::FrontUserLogin(uint16_t session) {
    MeetingCoreLog(L"%ls, sessionid=%d\n", L"CStartupRoomAction::FrontUserLogin", int(session));
    if (m_pNotify) m_pNotify->OnState(257);
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    IConfConfig* config = m_pContainer->GetConfConfig();
    if (!writer || !config) return;
    writer->SetSessionID(session);
    LoginParam login;
    ClientConfig client;
    config->ReadLoginParam(login);
    config->ReadClientConfig(client);
    writer->WriteFrontUserLoginReq(client, login);
}

void CStartupRoomAction::OnFrontUserLoginRep(int result, LocalDoMainInfo& info) {
    MeetingCoreLog(L"%ls,result = %d,userid = %d.\n", L"CStartupRoomAction::OnFrontUserLoginRep", result,
                   int(info.LocalUserID));
    if (!m_bFrontLogin || !m_pContainer) return;
    // A refusal ends the run but leaves the login session open; the next CreateLoginSession closes
    // it.
    if (result != 0) {
        LeaveRoomIfInitialised();
        ReportResult(result);
        return;
    }
    // Stored before the room login, which takes LocalNodeID from here when the room has no node id
    // of its own.
    m_pContainer->GetLocalDomainInfo() = info;
    FrontRoomLogin(m_bByRoomId);
}

bool CStartupRoomAction::FrontRoomLogin(bool byRoomId) {
    if (!m_pContainer || m_pContainer->GetLoginSessionID() == 0) return false;
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    IConfConfig* config = m_pContainer->GetConfConfig();
    if (!writer || !config) return false;
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    if (room.RoomNodeID.empty()) room.RoomNodeID = m_pContainer->GetLocalDomainInfo().LocalNodeID;
    // Without a room id two passes are needed: LoginRoomNo, say 5001, goes out for transfer,
    // OnTransferRoomIDRep stores the returned id, say 42, and calls this again with true, which
    // sends 42.
    if (byRoomId) {
        MeetingCoreLog(L"%ls front room login, RoomId=%d.\n", L"CStartupRoomAction::FrontRoomLogin",
                       int(room.RoomID));
        ClientConfig client;
        config->ReadClientConfig(client);
        writer->WriteFrontRoomLoginReq(room.RoomNodeID.c_str(), room.RoomID, client.RoomAppID);
    } else {
        MeetingCoreLog(L"%ls transform LoginRoomNum to RoomId, LoginRoomNum=%d.\n",
                       L"CStartupRoomAction::FrontRoomLogin", int(room.LoginRoomNo));
        writer->WriteTransferRoomIDReq(int(room.LoginRoomNo));
    }
    return true;
}

void CStartupRoomAction::OnTransferRoomIDRep(int result, uint32_t roomId) {
    if (!m_pContainer) return;
    if (result != 0) {
        MeetingCoreLog(L"%ls, trans failed! \n", L"CStartupRoomAction::OnTransferRoomIDRep");
        ReportResult(result);
        return;
    }
    MeetingCoreLog(L"%ls, trans success RoomId=%d. \n", L"CStartupRoomAction::OnTransferRoomIDRep",
                   int(roomId));
    m_pContainer->GetCurrentRoom().RoomID = roomId;
    FrontRoomLogin(true);
}

void CStartupRoomAction::OnFrontRoomLoginRep(int result, RoomInfo& reply) {
    if (!m_pContainer) return;
    // CreateMainSession only logs and returns when the server list is empty, so such a reply is
    // turned into an error here; otherwise the join would stall without a result.
    if (result == 0 && reply.SrvList.empty()) {
        result = kNoServiceList;
        MeetingCoreLog(L"OnFrontRoom Login Response,Result = %d,Not Found Service List.\n", result);
    } else {
        MeetingCoreLog(L"OnFrontRoom Login Response,Result = %d.\n", result);
    }
    if (result != 0) {
        ReportResult(result);
        return;
    }
    // Copied field by field rather than as a whole: LoginRoomNo and RoomAppID keep the values of
    // the join, as EnterRoom and CreateMainSession still read them.
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    room.RoomID = reply.RoomID;
    room.RoomNodeID = reply.RoomNodeID;
    room.RoomVerifyMode = reply.RoomVerifyMode;
    room.UserRight = reply.UserRight;
    room.RoomUserID = reply.RoomUserID;
    room.RoomSrvNodeID = reply.RoomSrvNodeID;
    room.Token = reply.Token;
    room.SrvList = reply.SrvList;
    if (IConfConfig* config = m_pContainer->GetConfConfig()) {
        NetworkParam net;
        config->ReadNetParam(net);
        m_pContainer->ApplyNetParam(net);
    }
    m_pContainer->CloseLoginSession();
    CreateMainSession();
}

void CStartupRoomAction::CreateMainSession() {
    MeetingCoreLog(L"CreateMainSession.\n");
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    if (room.SrvList.empty()) {
        MeetingCoreLog(L"CreateMainSession RoomList null.\n");
        return;
    }
    WBASE_NOTIFY notify{};
    m_pSink->GetSessionNotify(notify);
    std::string addrLink;
    for (const RoomServiceInfo& server : room.SrvList) {
        // Ends each address with ";" and does not double one already there: "a" and "b;" give
        // "a;b;".
        addrLink += server.SrvAddr;
        if (addrLink.empty() || addrLink.back() != ';') addrLink += ';';
    }
    const uint16_t existing = m_pContainer->GetMainSessionID();
    // A main session that is still registered is kept and no new one is created, so no created
    // event follows from here.
    if (existing != 0) {
        m_pContainer->SetMainSessionID(existing);
        MeetingCoreLog(L"CreateMainSession end \n");
        return;
    }
    MeetingCoreLog(L"MainSessionID = 0 , Create a new.\n");
    ISessionManager2* sessions = m_pContainer->GetSessionManager();
    // A room of the room list names its application; one joined by number has 0 and runs
    // under the configured one.
    uint16_t appId = uint16_t(room.RoomAppID);
    if (appId == 0) {
        ClientConfig client;
        if (IConfConfig* config = m_pContainer->GetConfConfig()) config->ReadClientConfig(client);
        appId = uint16_t(client.RoomAppID);
    }
    const uint16_t id =
        sessions ? sessions->CreateSession(addrLink.c_str(), SESSIONTYPE_CONTROL, appId, &notify) : 0;
    if (id == 0) {
        // Passing 0 leaves the stored main session id alone, while the room is left and the owner
        // is told as for a failed event.
        OnSessionCreateFailed(0);
        return;
    }
    m_pContainer->SetMainSessionID(id);
    MeetingCoreLog(L"CreateMainSession end \n");
}

void CStartupRoomAction::EnterRoom() {
    MeetingCoreLog(L"%ls.\n", L"CStartupRoomAction::EnterRoom");
    IConfConfig* config = m_pContainer->GetConfConfig();
    IConfMsgWriter* writer = m_pContainer->GetMsgWriter();
    if (!config || !writer) return;
    ClientConfig client;
    LoginParam login;
    SysParam sys;
    config->ReadClientConfig(client);
    config->ReadLoginParam(login);
    config->ReadSysParam(sys);
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    // Mode 3 is stored as 2, and a password entered earlier is overwritten, in the configuration
    // too. A LoginRoomNo of 5001 gives the password "5001".
    if (room.RoomVerifyMode == 2 || room.RoomVerifyMode == 3) {
        // These rooms take their own number as the password.
        room.RoomVerifyMode = 2;
        login.RoomPassword = std::to_string(room.LoginRoomNo);
        config->WriteLoginParam(login);
    }
    ClientCapability capability;
    capability.Mode = client.ClientMode;
    capability.DownBitrate = client.DownloadBitrate;
    // Room id, user id, token and server node come from the reply stored by OnFrontRoomLoginRep,
    // so this needs a successful room login first. The reconnect path relies on them staying in
    // the current room.
    writer->WriteLoginReq(CLIENTTYPE(client.ClientType), TERMINALTYPE(client.TerminalType),
                          room.RoomSrvNodeID.c_str(), room.RoomID, room.RoomUserID,
                          login.LastUserName.c_str(), login.UnRegister ? 0 : 1, room.Token.c_str(),
                          int(room.RoomVerifyMode), login.RoomPassword, capability, int(sys.Language),
                          toUtf8(client.ProductID), toUtf8(client.Version), m_strEmail);
}

void CStartupRoomAction::OnEnterRoomRep(int result, std::list<DeptNodeInfo>& nodes,
                                        std::list<DeptNodeInfo>& depts, RoomInfo& reply,
                                        RoomConfig& roomConfig, RoomUserInfo& self, VideoParam& video,
                                        RoomSrvInfo& servers) {
    MeetingCoreLog(L"%ls, result=%d.\n", L"CStartupRoomAction::OnEnterRoomRep", result);
    if (!m_pContainer) return;
    if (result != 0) {
        OnEnterRoomFailed(result);
        return;
    }
    IConfConfig* config = m_pContainer->GetConfConfig();
    IUserManager* users = m_pContainer->GetUserManager();
    if (!config || !users) {
        ReportResult(-1);
        return;
    }
    RoomInfo& room = m_pContainer->GetCurrentRoom();
    // Ids, token and server node are left as the front reply set them: a reconnect sends them
    // again.
    room.RoomName = reply.RoomName;
    room.Mode = reply.Mode;
    room.Lock = reply.Lock;
    room.EnableRecord = reply.EnableRecord;
    room.EnableChat = reply.EnableChat;
    room.EnableP2PChat = reply.EnableP2PChat;
    room.EnablePubChat = reply.EnablePubChat;
    room.EnableSendFile = reply.EnableSendFile;
    room.ActualStartTime = reply.ActualStartTime;
    room.UseSetting = reply.UseSetting;
    room.AttendUrl = reply.AttendUrl;

    if (RoomConfig* stored = m_pContainer->GetRoomConfig()) *stored = roomConfig;
    // Adjusting comes before the read below, so `client` is read after the room's configuration
    // was taken into account.
    config->AdjustByRoomConfig(roomConfig);
    ClientConfig client;
    LoginParam login;
    config->ReadClientConfig(client);
    config->ReadLoginParam(login);

    RoomUserInfo local;
    local.UserID = room.RoomUserID;
    local.Right = self.Right;
    local.UserLevel = self.UserLevel;
    local.SeatList = self.SeatList;
    local.Sex = self.Sex;
    local.DeptID = self.DeptID;
    local.UserNodeID = self.UserNodeID;
    local.UserIP = self.UserIP;
    local.Tel = self.Tel;
    local.Mobile = self.Mobile;
    local.EMail = self.EMail;
    local.DisplayName = self.DisplayName;
    local.Name = login.LastUserName;
    local.UserType = login.UnRegister ? 0 : 1;
    local.TerminalType = uint32_t(client.TerminalType);
    local.Offline = 0;
    local.EnableChat = 1;
    local.Audio.Operation = 1;

    users->SetNodeList(nodes);
    users->SetDeptList(depts);
    users->SetLocalUserID(local.UserID);
    users->AddUser(local);

    // InitRoom takes no arguments, so servers, room and users are put into the container before it
    // runs.
    if (RoomSrvInfo* stored = m_pContainer->GetRoomSrvInfo()) *stored = servers;
    if (m_pNotify) m_pNotify->OnState(5);

    m_nPendingLogins = 0;
    if (!m_pContainer->InitRoom()) {
        // The room was entered but could not be set up: leave it again (logout, sessions
        // closed, what was made destroyed) and report the step as failed.
        MeetingCoreLog(L"%ls, InitRoom failed.\n", L"CStartupRoomAction::OnEnterRoomRep");
        m_pContainer->ExitRoom();
        ReportResult(kInitRoomFailed);
        return;
    }
    // From here on LeaveRoomIfInitialised calls ExitRoom, so the error and cancel paths take the
    // room down again.
    m_bRoomInitialised = true;
    // Counted after InitRoom, when it is known which of the two exist. With both, the count is 2,
    // and each login result takes one off.
    if (m_pContainer->GetMultiAVMP()) ++m_nPendingLogins;
    if (m_pContainer->GetFileManager()) ++m_nPendingLogins;

    const int deviceCount = std::max(0, m_pContainer->GetVideoDeviceCount());
    // The room's encoder, quality, size and bit rate replace those stored for the capture devices;
    // fields not assigned here are read first and written back as they were.
    if (room.UseSetting) {
        for (int i = 0; i < deviceCount; ++i) {
            VideoParam param;
            config->ReadVideoParam(param, uint8_t(i));
            param.VideoEncoder = video.VideoEncoder;
            param.VBRQuality = video.VBRQuality;
            param.EncoderMode = 2;
            param.VideoWidth = std::min(video.VideoWidth, client.MaxVideoWidth);
            param.VideoHeight = std::min(video.VideoHeight, client.MaxVideoHeight);
            // Raised to 0 before the unsigned comparison, where -1 would turn into a huge number
            // and pick the maximum. Example: 2000 asked with a limit of 1500 is stored as 1500000.
            param.Bitrate = int32_t(
                std::min<uint32_t>(uint32_t(std::max(0, video.Bitrate)), client.MaxVideoBitrate) * 1000);
            config->WriteVideoParam(param, uint8_t(i));
        }
    }
    if (client.EnableAudio) {
        if (m_pNotify) m_pNotify->OnState(6);
        MeetingCoreLog(L"Starting initialize audio device.\n");
        local.Audio.Present = m_pContainer->StartAudioDevices() ? 1 : 0;
        MeetingCoreLog(L"Finished initialize audio device.\n");
    }
    if (client.EnableVideo) {
        if (m_pNotify) m_pNotify->OnState(7);
        MeetingCoreLog(L"Starting initialize video device.\n");
        if (IVideoDevice* device = m_pContainer->GetVideoDevice(0)) {
            for (int i = 0; i < deviceCount; ++i) {
                VideoChannel channel;
                channel.ID = uint8_t(i);
                channel.DevIndex = i;
                channel.State = 0;
                channel.Operation = 1;
                // One element more than the size passed, so the terminator written at 256 stays
                // inside the array. A device whose name cannot be read still gets a channel.
                wchar_t name[257] = {};
                if (SUCCEEDED(device->GetCapDeviceInfo(i, name, 256))) {
                    name[256] = L'\0';
                    channel.Name = name;
                }
                m_pContainer->SetVideoDeviceParam(uint8_t(i));
                local.VideoChannels.AddChannel(channel);
            }
        }
        MeetingCoreLog(L"Finished initialize video device.\n");
    }
    if (m_pNotify) m_pNotify->OnState(8);
    MeetingCoreLog(L"Starting initialize room.\n");
    // The user was added before the devices were started, so the record is stored again once it
    // has gained audio or a channel.
    if (local.Audio.Present || local.VideoChannels.GetChannelCount() > 0)
        users->ModifyUser(local.UserID, local);

    if (!self.EMail.empty()) {
        RecordParam record;
        config->ReadRecordParam(record);
        // A path already stored is kept. Otherwise the recording folder is named after the address
        // in the reply.
        if (record.RecordPath.empty()) {
            // The data folder ends with "/".
            record.RecordPath = fromUtf8(WBASELIB::GetModulePath()) + L"Korvani/" +
                                safeFolderName(self.EMail) + L"/Recording";
            config->WriteRecordParam(record);
        }
    }
    // This reports at once when no media login is pending. The line after it reports success in
    // any case, so the result does not wait for those logins, and ReportResult drops the second
    // call.
    OnInitCompleteNotifyServer();
    ReportResult(0);
}

void CStartupRoomAction::OnInitCompleteNotifyServer() {
    if (m_nPendingLogins == 0 && m_pContainer && m_pContainer->GetMainSessionID() != 0) {
        MeetingCoreLog(L"Finished to startup room.\n");
        ReportResult(0);
    }
}

void CStartupRoomAction::OnAVMPLoginResult(int result) {
    // The test keeps a result that was not counted from taking the number below 0. A failed login
    // counts as finished too, and the join goes on without it.
    if (m_nPendingLogins > 0) --m_nPendingLogins;
    MeetingCoreLog(L"Login AV Server result = %d.\n", result);
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnFileServerLoginResult(int result) {
    if (m_nPendingLogins > 0) --m_nPendingLogins;
    MeetingCoreLog(L"Login File Server Result = %d.\n", result);
    if (result != 0 && m_pContainer) {
        if (IFileManager* files = m_pContainer->GetFileManager()) files->Logout();
    }
    OnInitCompleteNotifyServer();
}

void CStartupRoomAction::OnEnterRoomFailed(int result) {
    MeetingCoreLog(L"%ls, result=%d.\n", L"CStartupRoomAction::OnEnterRoomFailed", result);
    // Closed first because CreateMainSession keeps a main session that is still registered, and a
    // retry needs a new one.
    m_pContainer->CloseMainSession();
    if (result == kPasswordRequired && m_pNotify) {
        std::string password;
        // Cancelling ends the run through OnRoomPasswordCanceled alone; OnActionResult is not
        // called for it.
        if (!m_pNotify->InputRoomPassword(password)) {
            m_pNotify->OnRoomPasswordCanceled();
            return;
        }
        if (m_nPasswordRetries < kMaxPasswordRetries) {
            ++m_nPasswordRetries;
            if (IConfConfig* config = m_pContainer->GetConfConfig()) {
                LoginParam login;
                config->ReadLoginParam(login);
                // EnterRoom reads the password from the configuration, so this is how the new one
                // reaches the next attempt, which starts when the session made below reports that
                // it was created.
                login.RoomPassword = password;
                config->WriteLoginParam(login);
            }
            CreateMainSession();
            return;
        }
    }
    FrontRoomLogout();
    ReportResult(result);
}

void CStartupRoomAction::OnRoomLockedWaiting() {
    if (m_pNotify) m_pNotify->OnState(4);
}

void CStartupRoomAction::OnSessionReconnected(uint16_t session) {
    if (!m_pContainer || session == 0) return;
    if (session == m_pContainer->GetMainSessionID()) {
        RoomInfo& room = m_pContainer->GetCurrentRoom();
        MeetingCoreLog(L"%ls, MainSessionId=%d.\n", L"CStartupRoomAction::OnSessionReconnected",
                       int(session));
        MeetingCoreLog(L"%ls, UserId=%u, RoomId=%u, RoomSrvNodeId=%ls. \n",
                       L"CStartupRoomAction::OnSessionReconnected", room.RoomUserID, room.RoomID,
                       fromUtf8(room.RoomSrvNodeID.c_str()).c_str());
        // The earlier entry is logged out over the renewed session before EnterRoom signs in again
        // with the same ids; the answer runs through OnEnterRoomRep once more.
        if (IConfMsgWriter* writer = m_pContainer->GetMsgWriter()) {
            writer->SetSessionID(session);
            writer->WriteLogoutReq(room.RoomUserID, room.RoomID, room.RoomSrvNodeID.c_str());
        }
        EnterRoom();
    } else if (session == m_pContainer->GetLoginSessionID() && m_bFrontLogin) {
        MeetingCoreLog(L"%ls, LoginSessionId=%d.\n", L"CStartupRoomAction::OnSessionReconnected",
                       int(session));
        FrontUserLogin(session);
    }
}

void CStartupRoomAction::OnSessionReconnecting(uint16_t session) {
    // A join whose connection drops ends at once with a failure instead of waiting for the
    // owner's timer; once the result is out, the session layer's reconnection is awaited.
    if (m_bResultReported || !m_pContainer || session == 0) return;
    if (session != m_pContainer->GetLoginSessionID() && session != m_pContainer->GetMainSessionID()) return;
    MeetingCoreLog(L"%ls, sessionID=%d.\n", L"CStartupRoomAction::OnSessionReconnecting", int(session));
    // Detached before the closing below, so events raised by it do not come back into this object.
    if (m_pSink) m_pSink->SetEventCallback(nullptr);
    LeaveRoomIfInitialised();
    // The ids are read after leaving the room, since ExitRoom closes sessions itself and may have
    // left nothing to close.
    if (m_pContainer->GetLoginSessionID() != 0) m_pContainer->CloseLoginSession();
    if (m_pContainer->GetMainSessionID() != 0) m_pContainer->CloseMainSession();
    m_bResultReported = true;
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

void CStartupRoomAction::OnSessionCreateFailed(uint16_t session) {
    MeetingCoreLog(L"%ls, session created failed sessionID=%d.\n",
                   L"CStartupRoomAction::OnSessionCreateFailed", int(session));
    LeaveRoomIfInitialised();
    // Forgetting the dead id matters: CreateMainSession would otherwise take it for a usable
    // session. The comparison keeps an event for another session from changing it.
    if (m_pContainer && session != 0 && session == m_pContainer->GetMainSessionID())
        m_pContainer->SetMainSessionID(0);
    if (m_pNotify) m_pNotify->OnSessionCreateFailed();
}

void CStartupRoomAction::OnSessionClosed(uint16_t session) {
    MeetingCoreLog(L"%ls, sessionID=%d.\n", L"CStartupRoomAction::OnSessionClosed", int(session));
    if (m_pSink) m_pSink->SetEventCallback(nullptr);
    LeaveRoomIfInitialised();
    if (m_pContainer && session != 0 && session == m_pContainer->GetMainSessionID())
        m_pContainer->SetMainSessionID(0);
    if (m_pNotify) m_pNotify->OnSessionClosed();
}

// The flag lets ExitRoom run once for a room that was set up, so the failure and cancel paths can
// call this even for a join that never got that far.
void CStartupRoomAction::LeaveRoomIfInitialised() {
    if (m_bRoomInitialised && m_pContainer) m_pContainer->ExitRoom();
    m_bRoomInitialised = false;
}

// Points the shared writer at the login session, writes the logout and then closes the session.
// Does nothing when that session is already gone, as after a successful room login. Callers have
// to make sure of the container.
void CStartupRoomAction::FrontRoomLogout() {
    const uint16_t login = m_pContainer->GetLoginSessionID();
    if (login == 0) return;
    if (IConfMsgWriter* writer = m_pContainer->GetMsgWriter()) {
        RoomInfo& room = m_pContainer->GetCurrentRoom();
        writer->SetSessionID(login);
        writer->WriteFrontRoomLoginOutReq(room.RoomNodeID.c_str(), room.RoomID);
    }
    m_pContainer->CloseLoginSession();
}

void CStartupRoomAction::RoomLogout() {
    const uint16_t main = m_pContainer->GetMainSessionID();
    if (main == 0) return;
    if (IConfMsgWriter* writer = m_pContainer->GetMsgWriter()) {
        RoomInfo& room = m_pContainer->GetCurrentRoom();
        writer->SetSessionID(main);
        writer->WriteLogoutReq(room.RoomUserID, room.RoomID, room.RoomSrvNodeID.c_str());
    }
    m_pContainer->CloseMainSession();
}

// Leaves the room first. Both logouts then look up their session ids again and skip a session that
// is already closed. The event callback stays set, which is what separates this from Cancel.
void CStartupRoomAction::CancelWithoutFreeEventCallback() {
    MeetingCoreLog(L"CStartupRoomAction::Cancel.\n");
    if (!m_pContainer) return;
    LeaveRoomIfInitialised();
    FrontRoomLogout();
    RoomLogout();
}

void CStartupRoomAction::Cancel() {
    CancelWithoutFreeEventCallback();
    Done();
}

// Only stops the events; sessions and an entered room stay as they are.
void CStartupRoomAction::Done() {
    MeetingCoreLog(L"CStartupRoomAction::Done.\n");
    if (m_pSink) m_pSink->SetEventCallback(nullptr);
}

void CStartupRoomAction::ReportResult(int result) {
    // One run, one result: the completion check and late login results never repeat it.
    if (m_bResultReported || !m_pNotify) return;
    // Set before the call, so that a new run started from within OnActionResult keeps its own
    // cleared flag.
    m_bResultReported = true;
    m_pNotify->OnActionResult(result, kActionType);
}
