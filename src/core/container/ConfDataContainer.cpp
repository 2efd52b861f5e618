/*
 * Owns the components of a meeting client and carries them through its life: Init connects the
 * session manager, InitRoom builds the room's components, ExitRoom logs out and destroys them, and
 * Release gives back the rest. Audio and video devices and the file manager outlive a room, so
 * they are built when missing and freed in Release. Settings are read from the configuration when
 * needed, fitted to the present devices and client limits, and applied. A group room is entered in
 * two steps, ReadySwitchGroupRoom and then SwitchGroupRoom; the main room's state is saved in
 * between and restored on the way back.
 */
#include "core/container/ConfDataContainer.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <iterator>

#include "core/MeetingCoreLog.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfEventSink.h"
#include "core/container/OptionalComponents.h"
#include "interfaces/IAVDevManager.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IScreenPaint.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/IVncHostMP.h"
#include "interfaces/IVncViewMP.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/wnetwork/IWNetwork.h"

namespace {

// Device names and the whiteboard's fixed folder are read into buffers of this many
// characters, the terminator included.
constexpr uint32_t kNameChars = 256;
// Most boards open at once.
constexpr uint32_t kMaxWhiteBoards = 20;
// The whiteboard kind the container creates.
constexpr uint32_t kWhiteBoardKind = 2;
// The room node the document library is logged into.
constexpr char kFileRoomNodeId[] = "1";
// The encoder's second quality value.
constexpr int32_t kEncoderQuality2 = 100;
// kRightHost, kDataPresenter and kWBMarkAllowed are compared with the Right, DataState and
// WBMarkState fields of a user record, kVideoStateOn with the state of a video channel.
// kGroupStateInGroupRoom is sent to the server and compared with nothing here.
constexpr uint8_t kRightHost = 3;
constexpr uint8_t kDataPresenter = 2;
constexpr uint8_t kWBMarkAllowed = 2;
constexpr uint8_t kVideoStateOn = 2;
constexpr uint8_t kGroupStateInGroupRoom = 2;

// A null reference is left alone, so teardown code can call this without a test and more than
// once.
template <class T>
void ReleaseAndClear(T*& p) {
    // Cleared first, so nothing reached from the release sees the reference again.
    if (T* q = p) {
        p = nullptr;
        q->Release();
    }
}

// The log formats print results with %08x, which expects an unsigned argument.
unsigned hex(HRESULT hr) {
    return static_cast<unsigned>(hr);
}

// Converts character by character under the current C locale, so the length never changes and a
// match position stays comparable.
std::wstring Lowered(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

std::wstring Uppered(const std::wstring& text) {
    std::wstring out(text);
    for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    return Lowered(a) == Lowered(b);
}

// A fixed-size text field read up to its terminator, never past the field.
template <size_t N>
std::wstring FieldText(const wchar_t (&field)[N]) {
    // A field filled to its last character has no terminator; wcsnlen then answers N and the whole
    // field is taken.
    return std::wstring(field, wcsnlen(field, N));
}

// Copies `text` into a buffer of `chars` characters, cut to fit, always terminated.
void CopyCut(const std::wstring& text, wchar_t* buffer, size_t chars) {
    // One place is kept for the terminator: 300 characters into a buffer of 256 copies 255.
    // `chars` must be at least 1, or the subtraction wraps around.
    const size_t n = std::min(text.size(), chars - 1);
    std::wmemcpy(buffer, text.data(), n);
    std::fill(buffer + n, buffer + chars, L'\0');
}

// The device answers a result code; a name it did not write counts as not read.
template <class ReadFn>
bool ReadDeviceName(ReadFn read, std::wstring& out) {
    // Zeroed first, so a device that reports success without writing a name is seen as empty. On
    // failure `out` keeps its old value, which lets callers hold on to a remembered name.
    wchar_t name[kNameChars] = {};
    const HRESULT hr = read(name, kNameChars);
    name[kNameChars - 1] = L'\0';
    if (FAILED(hr) || name[0] == L'\0') return false;
    out = name;
    return true;
}

bool ReadCapName(IAudioDevice* device, int index, std::wstring& out) {
    return ReadDeviceName([&](wchar_t* b, uint32_t n) { return device->GetCapDeviceInfo(index, b, n); }, out);
}

bool ReadPlayName(IAudioDevice* device, int index, std::wstring& out) {
    return ReadDeviceName([&](wchar_t* b, uint32_t n) { return device->GetPlayDeviceInfo(index, b, n); },
                          out);
}

// Unlike ReadCapName, which leaves its output alone on failure, this gives an empty string, so an
// unreadable device does not match a remembered name.
std::wstring CapName(IAudioDevice* device, int index) {
    std::wstring name;
    ReadCapName(device, index, name);
    return name;
}

std::wstring PlayName(IAudioDevice* device, int index) {
    std::wstring name;
    ReadPlayName(device, index, name);
    return name;
}

// One configured frame rate feeds both the capture and the encoder, so the two start out equal.
// The values are taken as they are; CheckVideoParam has to limit them before a device sees them.
Video_CapEnc_Param CaptureSettings(const VideoParam& p) {
    Video_CapEnc_Param v{};
    v.DevIndex = p.VideoCapture;
    v.Width = static_cast<int32_t>(p.VideoWidth);
    v.Height = static_cast<int32_t>(p.VideoHeight);
    v.FrameRate = p.FrameRate;
    v.VideoInput = p.VideoInput;
    v.VideoStandard = p.VideoStandand;
    v.Denoise = p.Denoise;
    v.VSlip = p.VSlip;
    v.Encoder.CodecType = p.VideoEncoder;
    v.Encoder.EncoderMode = p.EncoderMode;
    v.Encoder.FrameRate = p.FrameRate;
    v.Encoder.Quality = p.VBRQuality;
    v.Encoder.Quality2 = kEncoderQuality2;
    v.Encoder.Bitrate = p.Bitrate;
    v.Encoder.KeyFrameInterval = p.KeyFrameInterval;
    return v;
}

}  // namespace

CConfDataContainer::CConfDataContainer() = default;

CConfDataContainer::~CConfDataContainer() {
    // An application that did not release the container still gives every reference back.
    if (m_bInitCalled) Release();
}

template <class T>
bool CConfDataContainer::Create(const _GUID& clsid, const _GUID& iid, T*& out) {
    // Cleared before anything can fail, so after false the reference is null. A reference still
    // held there would be lost, which is why callers release the old object first.
    out = nullptr;
    if (!m_pComponentFactory) return false;
    void* object = nullptr;
    const HRESULT hr = m_pComponentFactory->CreateComponent(clsid, iid, nullptr, &object);
    if (FAILED(hr) || !object) return false;
    // The cast from void* is right only when `iid` is the interface of T; each call must pass the
    // matching pair.
    out = static_cast<T*>(object);
    return true;
}

// Null when Init was given no configuration. Callers test for that and then go on with a record as
// its constructor left it.
IConfConfig* CConfDataContainer::Config() {
    return m_pConfig;
}

IConfConfig* CConfDataContainer::GetConfConfig() {
    return m_pConfig;
}

// Fails when the user manager has no entry for the local user, for example after its list was
// cleared. Callers that need rights or channels must check the result.
bool CConfDataContainer::LocalUser(RoomUserInfo& out) {
    return m_userManager.GetUser(m_userManager.GetLocalUserID(), out);
}

// --- Life ------------------------------------------------------------------------------------

bool CConfDataContainer::Init(IComponentFactory* factory, CConfEventSink* sink, CConfConfig* config,
                              void* reserved1, void* reserved2, WBMainThreadPoster poster) {
    // Set before the first step that can fail, so the destructor also releases what a
    // half-finished Init acquired.
    m_bInitCalled = true;
    // The sink, factory and configuration are kept as plain pointers and not released by this
    // class, so they must outlive it.
    m_pEventSink = sink;
    m_pComponentFactory = factory;
    m_pConfig = config;
    m_pReserved1 = reserved1;
    m_pReserved2 = reserved2;
    m_pUIPoster = poster;

    FWInitLogger(factory, L"MeetingCore", 3, 2);

    void* network = nullptr;
    HRESULT hr = factory ? factory->QueryInterface(IID_IWNetwork, &network) : E_POINTER;
    if (FAILED(hr) || !network) {
        // A call that succeeds but returns no object is logged as E_POINTER, because its own code
        // would read as success.
        MeetingCoreLog(L"QueryInterface IID_IWNetwork failed,hr = %08x.\n", hex(FAILED(hr) ? hr : E_POINTER));
        return false;
    }
    m_pNetwork = static_cast<IWNetwork*>(network);

    void* sessions = nullptr;
    hr = factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr, &sessions);
    if (FAILED(hr) || !sessions) {
        MeetingCoreLog(L"CreateComponent CLSID_SessionManager2 failed,hr = %08x.\n",
                       hex(FAILED(hr) ? hr : E_POINTER));
        return false;
    }
    // Stored before Start is tried, so that Release also frees a manager that did not start.
    m_pSessionManager = static_cast<ISessionManager2*>(sessions);
    if (FAILED(m_pSessionManager->Start())) {
        MeetingCoreLog(L"Start session manager failed.\n");
        return false;
    }

    m_msgProcessor.Init(m_pSessionManager);
    // The sink receives the message processor only once the processor has its session manager.
    // Release takes the pointer back before the processor is released.
    if (m_pEventSink) m_pEventSink->SetMsgProcessor(&m_msgProcessor);

    SysParam sys;
    if (Config()) Config()->ReadSysParam(sys);
    // Both user managers get the same display setting, since the list of one is copied into the
    // other when a group room is entered.
    m_userManager.SetShowUserTree(sys.ShowDept);
    m_mainRoomUserManager.SetShowUserTree(sys.ShowDept);

    ClearLastError();
    m_fileSvrMsgProcessor.SetContainer(this);
    return true;
}

void CConfDataContainer::Release() {
    // Leaving the room comes first, because the logout messages need the session manager and the
    // components need their devices. The devices go next, and the session manager is stopped after
    // everything that was initialised with it.
    ExitRoom();
    LogoutFileServer();
    ReleaseFileManagerComponet();
    DestroyAudioDeviceCom();
    DestroyVideoDeviceCom();
    if (m_pSessionManager) {
        m_pSessionManager->Stop();
        ReleaseAndClear(m_pSessionManager);
    }
    ReleaseAndClear(m_pNetwork);
    if (m_pEventSink) m_pEventSink->SetMsgProcessor(nullptr);
    m_msgProcessor.Release();
    // Keeps the destructor from releasing a second time.
    m_bInitCalled = false;
}

bool CConfDataContainer::InitRoom() {
    MeetingCoreLog(L"Starting initialize component.\n");
    // False means that at least one component failed, not that nothing was built: the ones that
    // succeeded stay until DestroyComponent.
    if (!CreateComponent()) return false;
    MeetingCoreLog(L"Finished initialize component.\n");
    return true;
}

bool CConfDataContainer::CreateComponent() {
    // A meeting's components exist once; a second build replaces them.
    if (m_pMultiAVMP || m_pWhiteBoard || m_pAVDevManager || m_pWExplorer) DestroyComponent();

    // A failure is noted here and the build goes on, so that a missing camera or whiteboard does
    // not take the other components with it.
    bool ok = true;
    ClientConfig client;
    if (Config()) Config()->ReadClientConfig(client);

    MeetingCoreLog(L"Checking third component.\n");
    IThirdComManager* third = nullptr;
    // This manager is needed for the check alone and released right after it; not finding it does
    // not count as a failure.
    if (Create(CLSID_ThirdComManager, IID_IThirdComManager, third)) {
        third->CheckComponent(0);
        ReleaseAndClear(third);
    } else {
        MeetingCoreLog(L"Create third component manager failed.\n");
    }

    if (!CreateAVDeviceManagerCom()) ok = false;
    // Devices survive DestroyComponent and are reused in the next room. A client without a camera
    // has a count of 0, so each build looks for cameras again.
    if (!m_pAudioDevice && !CreateAudioDeviceCom()) ok = false;
    if ((m_nVideoDeviceCount == 0 || !m_pRemoteRenderManager) && !CreateVideoDeviceCom()) ok = false;

    MeetingCoreLog(L"Initializing multiavmp component.\n");
    // Audio and video share one media component, so either setting is enough to need it. With both
    // off it stays null, which is not an error.
    if (client.EnableAudio || client.EnableVideo) {
        if (!Create(CLSID_MultiAVMP, IID_IMultiAVMP, m_pMultiAVMP)) {
            MeetingCoreLog(L"Create videomp component failed.\n");
            ok = false;
        } else if (FAILED(
                       m_pMultiAVMP->Initialize(m_pAudioDevice, m_pRemoteRenderManager, m_pSessionManager))) {
            // An uninitialised media component is not kept: nothing could be sent through it.
            MeetingCoreLog(L"Initialize videomp failed.\n");
            ReleaseAndClear(m_pMultiAVMP);
            ok = false;
        } else {
            // The configured bitrate limit is multiplied by 1000 for the component: a setting of
            // 512 becomes 512000. CheckVideoParam uses the same factor.
            const VideoMaxParam limits{client.MaxVideoWidth, client.MaxVideoHeight, client.MaxFrameRate,
                                       client.MaxVideoBitrate * 1000u};
            if (client.EnableVideo) {
                for (int i = 0; i < m_nVideoDeviceCount; ++i) {
                    // The source ID is the device index, the same number that the device methods
                    // later pass as channel to EnableAutoAdjust. A source that cannot be added is
                    // logged and leaves the result unchanged.
                    const uint8_t id = static_cast<uint8_t>(i);
                    if (SUCCEEDED(m_pMultiAVMP->AddSource(MULTIAV_MEDIATYPE_VIDEO, id, m_pVideoDevices[i])))
                        m_pMultiAVMP->SetVideoSourceMaxParam(id, &limits);
                    else
                        MeetingCoreLog(L"add video device failed.\n");
                }
            }
            if (client.EnableAudio && m_pAudioDevice &&
                FAILED(m_pMultiAVMP->AddSource(MULTIAV_MEDIATYPE_AUDIO, 0, m_pAudioDevice)))
                MeetingCoreLog(L"add audio device failed.\n");
        }
    }

    NetworkParam net;
    if (Config()) Config()->ReadNetParam(net);
    // Applied before the media login below, so the port setting is in place when the component
    // connects.
    ApplyNetParam(net);

    if (m_pMultiAVMP && !LoginMultiAVMP()) {
        MeetingCoreLog(L"Login videomp failed.\n");
        ok = false;
    }

    MeetingCoreLog(L"Initializing cameral control component.\n");
    // The file server login is not ended by ExitRoom, so it may still stand from an earlier room.
    // This step must come before the whiteboard, which receives the file manager in Initialize.
    if (!m_fileSvrMsgProcessor.IsFileSvrLogined()) {
        const bool created = InitFileManagerComponent();
        // The login is tried even when creation failed; it then finds no manager and returns
        // false, so both cases end in the same result.
        if (!LoginFileServer(m_currentRoom.RoomID) || !created) ok = false;
    }

    MeetingCoreLog(L"Initializing whiteboard component.\n");
    if (client.EnableWB) {
        if (!Create(CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard, m_pWhiteBoard)) {
            MeetingCoreLog(L"Create MultiWhiteBoard Component Failed.\n");
            ok = false;
        } else {
            // Emptied and then filled by the sink, so without a sink no old values remain. As a
            // member it keeps a valid address for as long as the container lives.
            m_wbNotify = WBASE_NOTIFY{};
            if (m_pEventSink) m_pEventSink->GetWBNotify(m_wbNotify);
            if (FAILED(
                    m_pWhiteBoard->Initialize(m_pSessionManager, m_pFileManager, &m_wbNotify, m_pUIPoster))) {
                MeetingCoreLog(L"Initialize MultiWhiteBoard Failed.\n");
                ReleaseAndClear(m_pWhiteBoard);
                ok = false;
            } else {
                // A hardware client takes its document folder from the file settings. A path of
                // more than 255 characters is cut.
                if (Config() && Config()->IsHardwareClient()) {
                    FileParam file;
                    Config()->ReadFileParam(file);
                    wchar_t folder[kNameChars];
                    CopyCut(file.FileFixedFolder, folder, kNameChars);
                    m_pWhiteBoard->SetFileFixedFolder(folder);
                }
                DocShareParam doc;
                if (Config()) Config()->ReadDocShareParam(doc);
                // ApplyDocShareParam does nothing without a whiteboard, so the stored setting has
                // to be applied once the board exists.
                ApplyDocShareParam(doc);
            }
        }
    }

    // No module of this system provides the web-page component; its failure is expected.
    MeetingCoreLog(L"Initializing web component.\n");
    // Neither of the two failures below touches `ok`.
    if (client.EnableWEB) {
        if (!Create(CLSID_WExplorer, IID_IWExplorer, m_pWExplorer)) {
            MeetingCoreLog(L"Create WExplorer Component Failed.\n");
        } else {
            m_webNotify = WBASE_NOTIFY{};
            if (m_pEventSink) m_pEventSink->GetWebNotify(m_webNotify);
            if (FAILED(m_pWExplorer->Initialize(m_pSessionManager, m_pFileManager, &m_webNotify))) {
                MeetingCoreLog(L"Initialize WExplorer Failed.\n");
                ReleaseAndClear(m_pWExplorer);
            }
        }
    }

    MeetingCoreLog(L"Initializing record component.\n");
    MeetingCoreLog(L"Finished to create component.\n");
    return ok;
}

// Logs in with whatever m_currentRoom and m_roomSrvInfo hold, so both must describe the target
// room before the call. The switch methods rely on this to reach the group room or the main room
// with the same code.
bool CConfDataContainer::LoginMultiAVMP() {
    if (!m_pMultiAVMP) return false;
    m_avNotify = WBASE_NOTIFY{};
    if (m_pEventSink) m_pEventSink->GetAVMPNotify(m_avNotify);
    const HRESULT hr =
        m_pMultiAVMP->Login(m_roomSrvInfo.AVSrvGuid, m_currentRoom.RoomUserID, m_roomSrvInfo.AVSrvCheckCode,
                            m_roomSrvInfo.AVSrvAppID, m_roomSrvInfo.AVSrvAddrLink.c_str(), &m_avNotify);
    return SUCCEEDED(hr);
}

bool CConfDataContainer::InitFileManagerComponent() {
    // An existing manager is kept, so the method can be called for each room. One that fails to
    // initialise is released again, which lets the next call start over.
    if (m_pFileManager) return true;
    MeetingCoreLog(L"Initializing file manager component.\n");
    if (!Create(CLSID_FileManager2, IID_IFileManager, m_pFileManager)) {
        MeetingCoreLog(L"Create FileManager Component failed.\n");
        return false;
    }
    if (FAILED(m_pFileManager->Initialize(m_pSessionManager, nullptr, nullptr))) {
        MeetingCoreLog(L"Initialize FileManager failed.\n");
        ReleaseAndClear(m_pFileManager);
        return false;
    }
    return true;
}

bool CConfDataContainer::LoginFileServer(uint32_t roomId) {
    if (!m_pFileManager) return false;
    // Ends any earlier login of the same manager before the new one starts.
    m_pFileManager->Logout();
    LoginParam login;
    if (Config()) Config()->ReadLoginParam(login);
    wchar_t userName[kNameChars];
    CopyCut(login.LastUserName, userName, kNameChars);
    // An unregistered user is logged in with type 0, whatever login type was saved.
    const uint32_t nameType = login.UnRegister ? 0u : static_cast<uint32_t>(login.UserLoginType);
    const HRESULT hr =
        m_pFileManager->Login(m_roomSrvInfo.FileSrvAppID, m_roomSrvInfo.FileSrvAddrLink.c_str(),
                              kFileRoomNodeId, roomId, nameType, m_localDomain.LocalNodeID.c_str(), userName,
                              login.UserPwd.c_str(), login.RoomPassword.c_str(), &m_fileSvrMsgProcessor);
    return SUCCEEDED(hr);
}

void CConfDataContainer::LogoutFileServer() {
    // Does nothing unless a login stands, so it can be called at any time. The file list belongs
    // to that login and is emptied with it.
    if (!m_pFileManager || !m_fileSvrMsgProcessor.IsFileSvrLogined()) return;
    m_pFileManager->Logout();
    m_fileSvrMsgProcessor.SetBeLogined(false);
    ClearRoomFileList();
}

void CConfDataContainer::ReleaseFileManagerComponet() {
    ReleaseAndClear(m_pFileManager);
}

void CConfDataContainer::DestroyComponent() {
    // Screen and media sharing stop first, while the session manager still runs. The media sources
    // are removed before the logout and release, and the audio and video devices themselves stay
    // for the next room.
    StopVncView();
    StopVncHost();
    StopMediaShare();
    DestroyAVDeviceManagerCom();
    if (m_pMultiAVMP) {
        m_pMultiAVMP->RemoveAllSource();
        m_pMultiAVMP->Logout();
        ReleaseAndClear(m_pMultiAVMP);
    }
    // The meeting window, which may hold this pointer, is gone before the room is left.
    if (m_pWhiteBoard) {
        m_pWhiteBoard->Destroy();
        ReleaseAndClear(m_pWhiteBoard);
    }
    if (m_pWExplorer) {
        m_pWExplorer->Destroy();
        ReleaseAndClear(m_pWExplorer);
    }
}

void CConfDataContainer::ExitRoom() {
    MeetingCoreLog(L"Start to exit room.\n");
    if (m_pMultiAVMP) m_pMultiAVMP->Logout();
    // A session ID of 0 means that no session is open. SetSessionID selects where the following
    // messages go, so it must precede them, and the session is closed after they are written.
    if (m_wLoginSessionID) {
        m_msgProcessor.SetSessionID(m_wLoginSessionID);
        m_msgProcessor.WriteFrontRoomLoginOutReq(m_currentRoom.RoomNodeID.c_str(), m_currentRoom.RoomID);
        m_msgProcessor.WriteFrontUserLogoutReq();
        CloseLoginSession();
    }
    // In a group room this is the group room's session and m_currentRoom describes it; the main
    // room has its own session and record, handled next. Outside a group room the second block
    // finds 0.
    if (m_wMainSessionID) {
        m_msgProcessor.SetSessionID(m_wMainSessionID);
        m_msgProcessor.WriteLogoutReq(m_currentRoom.RoomUserID, m_currentRoom.RoomID,
                                      m_currentRoom.RoomSrvNodeID.c_str());
        CloseMainSession();
    }
    if (m_wMainRoomSessionID) {
        m_msgProcessor.SetSessionID(m_wMainRoomSessionID);
        m_msgProcessor.WriteLogoutReq(m_mainRoom.RoomUserID, m_mainRoom.RoomID,
                                      m_mainRoom.RoomSrvNodeID.c_str());
        CloseMainRoomSessionID();
    }
    DestroyComponent();
    // The source IDs are stored in the user records, so they must be removed before the lists are
    // cleared. The audio device still exists here, because DestroyComponent does not touch it.
    RemovePlaySources(m_userManager);
    RemovePlaySources(m_mainRoomUserManager);
    m_bInGroupRoom = 0;
    m_userManager.Clear();
    m_mainRoomUserManager.Clear();
    m_lstGroupRoom.clear();
    MeetingCoreLog(L"Finished to exit room.\n");
}

void CConfDataContainer::CloseSession(uint16_t& id) {
    if (id == 0) return;
    if (m_pSessionManager) m_pSessionManager->CloseSession(id);
    // Messages kept for a full send window would otherwise wait for a session that is gone.
    m_msgProcessor.DiscardPending(id);
    // The caller's own variable is reset through the reference, so a second close does nothing and
    // later checks see no session.
    id = 0;
}

void CConfDataContainer::RemovePlaySources(CUserManager& users) {
    std::vector<RoomUserInfo> listed;
    // The flags ask for offline, group-room and local users as well, since any record may still
    // hold a play source.
    users.GetUserList(listed,
                      IUserManager::kWithOffline | IUserManager::kWithGroupRoom | IUserManager::kWithLocal);
    for (RoomUserInfo& user : listed) {
        if (user.Audio.PlaySourceID == 0) continue;
        if (m_pAudioDevice) m_pAudioDevice->RemoveSource(user.Audio.PlaySourceID);
        user.Audio.PlaySourceID = 0;
        // The list holds copies, so the cleared ID has to be written back. It is cleared even
        // without an audio device, where there is no source left to remove.
        users.ModifyUser(user.UserID, user);
    }
    // The mixed stream has no user record and is kept apart. ExitRoom calls this method twice; the
    // second call finds 0 and skips it.
    if (m_dwMixerPlaySource != 0) {
        if (m_pAudioDevice) m_pAudioDevice->RemoveSource(m_dwMixerPlaySource);
        m_dwMixerPlaySource = 0;
    }
}

bool CConfDataContainer::EnableChangeWnd() {
    RoomUserInfo local;
    const bool found = LocalUser(local);
    // In a room of mode 0 without a data user everyone may change windows. As soon as someone
    // presents, or in another mode, the right is limited to the host and the presenter.
    if (m_currentRoom.Mode == 0 && !m_userManager.HasDataUser()) return true;
    return found && (local.Right == kRightHost || local.DataState == kDataPresenter);
}

// --- Group rooms -----------------------------------------------------------------------------

bool CConfDataContainer::ReadySwitchGroupRoom(uint32_t groupRoomId) {
    // The move starts from the main room and needs its open session; going from one group room
    // straight to another is refused.
    if (m_bInGroupRoom || m_wMainSessionID == 0) return false;
    GroupRoomInfo group;
    // A group room may be listed before its server is known. UpdateGroupRoomInfo fills in the
    // address and node that this test asks for.
    if (!GetGroupRoomInfo(groupRoomId, group) || group.RoomSrvNodeID.empty() || group.SrvAddr.empty())
        return false;
    MeetingCoreLog(L"Starting ReadyFromGrouRoom,GroupRoomID = %d.\n", int(groupRoomId));
    PrepareRoomSwitch();
    if (m_wMainSessionID) {
        // The state message must leave on the main room's session, so it is written before the ID
        // moves over. With m_wMainSessionID back at 0 that variable is free for the group room's
        // session.
        m_msgProcessor.SetSessionID(m_wMainSessionID);
        m_msgProcessor.WriteUserGroupState(m_userManager.GetLocalUserID(), kGroupStateInGroupRoom);
        // The main room's session stays open for the main room's events.
        m_wMainRoomSessionID = m_wMainSessionID;
        m_wMainSessionID = 0;
    }
    // Done before the list is copied, so the saved main-room list does not claim video that the
    // media logout has ended.
    m_userManager.ResetVideoRecvState();

    // The main room's record, users, servers and settings are saved before the lines below
    // overwrite the current ones. ReadySwitchMainRoom takes the record, servers and settings back
    // from here.
    m_mainRoom = m_currentRoom;
    m_mainRoomUserManager.CopyFrom(m_userManager);
    m_mainRoomSrvInfo = m_roomSrvInfo;
    m_mainRoomConfig = m_roomConfig;

    // Only the fields set here change; the others keep the main room's values. The server list is
    // reduced to the single address of the group room.
    m_currentRoom.RoomID = group.RoomID;
    m_currentRoom.RoomName = group.Theme;
    m_currentRoom.Token = group.Token;
    m_currentRoom.RoomSrvNodeID = group.RoomSrvNodeID;
    m_currentRoom.RoomUserID = m_userManager.GetLocalUserID();
    m_currentRoom.SrvList.assign(1, RoomServiceInfo{group.SrvAddr, std::wstring()});

    m_userManager.Clear();
    MeetingCoreLog(L"Finished ReadyFromGrouRoom,GroupRoomID = %d.\n", int(groupRoomId));
    // Set last, after every check and copy, so a refused switch leaves the container in the main
    // room.
    m_bInGroupRoom = 1;
    return true;
}

void CConfDataContainer::PrepareRoomSwitch() {
    if (m_pMultiAVMP) m_pMultiAVMP->Logout();
    // The front server is left with the current room's data, so this must run before m_currentRoom
    // is replaced.
    if (m_wLoginSessionID) {
        m_msgProcessor.SetSessionID(m_wLoginSessionID);
        m_msgProcessor.WriteFrontRoomLoginOutReq(m_currentRoom.RoomNodeID.c_str(), m_currentRoom.RoomID);
        m_msgProcessor.WriteFrontUserLogoutReq();
        CloseLoginSession();
    }
    if (m_dwMixerPlaySource != 0) {
        if (m_pAudioDevice) m_pAudioDevice->RemoveSource(m_dwMixerPlaySource);
        m_dwMixerPlaySource = 0;
    }
    StopVncView();
    StopVncHost();
    StopMediaShare();
    if (m_pMultiAVMP) m_pMultiAVMP->Logout();
    // The whiteboard and web page are destroyed but not released, unlike in DestroyComponent: the
    // same objects serve the next room, and CreateWhiteBoard opens the board again there.
    if (m_pWhiteBoard) m_pWhiteBoard->Destroy();
    if (m_pWExplorer) m_pWExplorer->Destroy();
}

bool CConfDataContainer::SwitchGroupRoom() {
    // Second step, after ReadySwitchGroupRoom has set the flag and m_roomSrvInfo holds the group
    // room's servers. The result tells whether the step was allowed; the outcome of the media
    // login is not part of it.
    if (!m_bInGroupRoom) return false;
    MeetingCoreLog(L"Starting SwitchGroupRoom.\n");
    LoginMultiAVMP();
    MeetingCoreLog(L"Finished SwitchGroupRoom.\n");
    return true;
}

bool CConfDataContainer::ReadySwitchMainRoom() {
    if (!m_bInGroupRoom) return false;
    MeetingCoreLog(L"Starting ReadySwitchMainRoom,MainRoomID = %d.\n", int(m_mainRoom.RoomID));
    // Sharing and media end while the current record still describes the group room, then its
    // session is closed. The main room's data is put back after that.
    PrepareRoomSwitch();
    CloseMainSession();
    // Must precede Clear, which would drop the records that hold the source IDs.
    RemovePlaySources(m_userManager);
    m_userManager.Clear();
    m_roomConfig = m_mainRoomConfig;
    m_currentRoom = m_mainRoom;
    m_roomSrvInfo = m_mainRoomSrvInfo;
    MeetingCoreLog(L"Finished ReadySwitchMainRoom.\n");
    m_bInGroupRoom = 0;
    return true;
}

bool CConfDataContainer::SwitchMainRoom() {
    // Needs the flag cleared by ReadySwitchMainRoom, so that the media login uses the restored
    // main-room data.
    if (m_bInGroupRoom) return false;
    MeetingCoreLog(L"Starting SwitchMainRoom.\n");
    LoginMultiAVMP();
    MeetingCoreLog(L"Finished SwitchMainRoom.\n");
    return true;
}

// --- Whiteboard, web page, media share -------------------------------------------------------

IWMultiWhiteBoard* CConfDataContainer::CreateWhiteBoard(void* parent, int /*unused*/) {
    if (!m_pWhiteBoard) return nullptr;
    RoomUserInfo local;
    LocalUser(local);
    // Closes a board from an earlier call, so the method can be repeated with a new parent or
    // after a room switch. The component itself stays, also when Create fails, and can be tried
    // again.
    m_pWhiteBoard->Destroy();
    const HRESULT hr = m_pWhiteBoard->Create(parent, kWhiteBoardKind, &m_roomSrvInfo.WBSrvGuid,
                                             m_userManager.GetLocalUserID(), m_roomSrvInfo.WBSrvCheckCode,
                                             m_roomSrvInfo.WBSrvAppID, m_roomSrvInfo.WBSrvAddrLink.c_str());
    if (FAILED(hr)) {
        MeetingCoreLog(L"Create WhiteBoard Failed.\n");
        return nullptr;
    }
    m_pWhiteBoard->SetMaxCount(kMaxWhiteBoards);
    uint32_t mode = WB_ACCESS_VIEW;
    // The order decides: a presenter gets full access even when his marking state is set, a user
    // allowed to mark gets that, and anyone else, including a user without a record, may just
    // view.
    if (local.DataState == kDataPresenter)
        mode = WB_ACCESS_FULL;
    else if (local.WBMarkState == kWBMarkAllowed)
        mode = WB_ACCESS_MARK;
    m_pWhiteBoard->SetAccessMode(mode);
    return m_pWhiteBoard;
}

IWExplorer* CConfDataContainer::CreateWExplorer(void* /*parent*/) {
    return nullptr;
}

IMediaGraber* CConfDataContainer::StartMediaShare(wchar_t* /*file*/, WMEDIAINFO* /*info*/) {
    // Releases an earlier grabber first; Create would overwrite the pointer and lose its
    // reference.
    StopMediaShare();
    if (!Create(CLSID_MediaGraber, IID_IMediaGraber, m_pMediaGraber)) {
        MeetingCoreLog(L"Create MediaGraber Component Failed.\n");
        return nullptr;
    }
    return m_pMediaGraber;
}

bool CConfDataContainer::MediaShareNext(wchar_t* /*file*/, WMEDIAINFO* /*info*/) {
    return false;
}

void CConfDataContainer::StopMediaShare() {
    ReleaseAndClear(m_pMediaGraber);
}

bool CConfDataContainer::ApplyMediaShareParam(MediaShareParam& /*param*/) {
    return true;
}

bool CConfDataContainer::ApplyDocShareParam(DocShareParam& param) {
    // Without a whiteboard the call still succeeds: CreateComponent reads the stored setting and
    // applies it when the board is built.
    if (m_pWhiteBoard) {
        WBDocShareSetting setting{param.OutType, static_cast<uint8_t>(param.SaveNotify),
                                  static_cast<uint8_t>(param.SaveInServer)};
        m_pWhiteBoard->SetDocShareSetting(&setting);
    }
    return true;
}

bool CConfDataContainer::ApplyNetParam(NetworkParam& param) {
    if (m_pMultiAVMP) m_pMultiAVMP->EnableReuseUdpPort(param.ReusePort);
    if (m_pSessionManager) {
        if (param.PreferLoginIP) {
            SESSIONINFO info{};
            // The address comes from the open login session. Without one, or if its data cannot be
            // read, the earlier preference stays; switching the option off clears it with 0.
            if (m_wLoginSessionID && SUCCEEDED(m_pSessionManager->GetSessionInfo(m_wLoginSessionID, &info)))
                m_pSessionManager->SetPreferAddr(info.remoteIp);
        } else {
            m_pSessionManager->SetPreferAddr(0);
        }
    }
    return true;
}

// --- Receiving -------------------------------------------------------------------------------

bool CConfDataContainer::StartRecvVideo(uint32_t user, uint32_t renderId, uint8_t channel) {
    if (!m_pMultiAVMP) return false;
    return SUCCEEDED(m_pMultiAVMP->StartRecvMedia(user, MULTIAV_MEDIATYPE_VIDEO, channel, renderId));
}

void CConfDataContainer::StopRecvVideo(uint32_t user, uint8_t channel) {
    if (m_pMultiAVMP) m_pMultiAVMP->StopRecvMedia(user, MULTIAV_MEDIATYPE_VIDEO, channel);
}

void CConfDataContainer::StartRecvUserAudio(uint32_t user) {
    // The local user's own voice is not requested, as he would hear himself.
    if (!m_pMultiAVMP || !m_pAudioDevice || user == m_userManager.GetLocalUserID()) return;
    uint32_t source = 0;
    bool added = false;
    RoomUserInfo info;
    if (m_userManager.GetUser(user, info)) {
        // A user who already has a play source keeps it; a second one would never be removed.
        source = info.Audio.PlaySourceID;
        if (source == 0) {
            // The ID is stored in the user record before the stream is requested, because the undo
            // below finds the source through that record.
            source = m_pAudioDevice->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
            added = source != 0;
            info.Audio.PlaySourceID = source;
            m_userManager.ModifyUser(user, info);
        }
    } else {
        uint32_t mixer = 0;
        m_pMultiAVMP->GetMixerUserID(mixer);
        // An ID without a user record is accepted only if it is the server's mixed stream, and
        // only while that has no play source yet.
        if (user != mixer || m_dwMixerPlaySource != 0) return;
        source = m_pAudioDevice->AddSource(AUDIO_SOURCE_ENCODED, nullptr);
        added = source != 0;
        m_dwMixerPlaySource = source;
    }
    if (source == 0) return;
    // `added` limits the undo to a source made in this call. A user who already had one keeps it
    // when a repeated request fails.
    if (FAILED(m_pMultiAVMP->StartRecvMedia(user, MULTIAV_MEDIATYPE_AUDIO, 0, source)) && added) {
        // Nothing will play into a source whose stream could not be asked for.
        StopRecvUserAudio(user);
    }
}

void CConfDataContainer::StopRecvUserAudio(uint32_t user) {
    if (!m_pMultiAVMP || !m_pAudioDevice || user == m_userManager.GetLocalUserID()) return;
    RoomUserInfo info;
    if (m_userManager.GetUser(user, info)) {
        // A source ID of 0 means that nothing was started for this user, so no stop is sent
        // either.
        if (info.Audio.PlaySourceID == 0) return;
        m_pAudioDevice->RemoveSource(info.Audio.PlaySourceID);
        info.Audio.PlaySourceID = 0;
        m_userManager.ModifyUser(user, info);
        m_pMultiAVMP->StopRecvMedia(user, MULTIAV_MEDIATYPE_AUDIO, 0);
        return;
    }
    uint32_t mixer = 0;
    m_pMultiAVMP->GetMixerUserID(mixer);
    // Mirrors StartRecvUserAudio: an unknown ID counts only when it is the mixer and its source
    // exists.
    if (user != mixer || m_dwMixerPlaySource == 0) return;
    m_pAudioDevice->RemoveSource(m_dwMixerPlaySource);
    m_dwMixerPlaySource = 0;
    m_pMultiAVMP->StopRecvMedia(user, MULTIAV_MEDIATYPE_AUDIO, 0);
}

// --- Screen sharing --------------------------------------------------------------------------

IVncHostMP* CConfDataContainer::StartVncHost(VNCHostConfig& config) {
    // One host exists at a time, and stopping the old one also removes its screen paint.
    if (m_pVncHost) StopVncHost();
    if (!Create(CLSID_VncHostMP, IID_IVncHostMP, m_pVncHost)) {
        MeetingCoreLog(L"Create VncHostMP Component Failed.\n");
        return nullptr;
    }
    m_vncHostNotify = WBASE_NOTIFY{};
    if (m_pEventSink) m_pEventSink->GetVNCHostNotify(m_vncHostNotify);
    HRESULT hr = m_pVncHost->Initialize(m_pSessionManager, &m_vncHostNotify);
    // StartHost runs only after a successful Initialize, so `hr` carries the first failure to the
    // log and to the single cleanup below.
    if (SUCCEEDED(hr))
        hr = m_pVncHost->StartHost(m_roomSrvInfo.VNCSrvGuid, m_userManager.GetLocalUserID(),
                                   m_roomSrvInfo.VNCSrvCheckCode, m_roomSrvInfo.VNCSrvAppID,
                                   m_roomSrvInfo.VNCSrvAddrLink.c_str(), &config);
    if (FAILED(hr)) {
        // A host that does not share is not handed out as if it did.
        MeetingCoreLog(L"Start VncHostMP failed,hr = %08x.\n", hex(hr));
        ReleaseAndClear(m_pVncHost);
        return nullptr;
    }
    AVParam av;
    if (Config()) Config()->ReadAVParam(av);
    if (av.VNCShareStopVideoBrd) AssuranceDataQuality();
    // The paint is an extra: if it cannot be created, the sharing goes on without it, and
    // StopVncHost copes with the null pointer.
    if (!Create(CLSID_WScreenPaint, IID_IScreenPaint, m_pScreenPaint)) {
        MeetingCoreLog(L"Create ScreenPaint Component Failed.\n");
    } else {
        m_screenPaintNotify = WBASE_NOTIFY{};
        m_pScreenPaint->Create(&m_screenPaintNotify);
        m_pScreenPaint->Show(0);
        SysParam sys;
        if (Config()) Config()->ReadSysParam(sys);
        m_pScreenPaint->SetLanguage(sys.Language);
    }
    return m_pVncHost;
}

void CConfDataContainer::AssuranceDataQuality() {
    RoomUserInfo local;
    if (!LocalUser(local)) return;
    const uint32_t count = local.VideoChannels.GetChannelCount();
    for (uint32_t id = 0; id < count; ++id) {
        const uint8_t channel = static_cast<uint8_t>(id);
        // Sends state 0 to the server for each own channel that is on, and nothing for the others.
        // The local record is not changed here.
        if (local.VideoChannels.GetChannelState(channel) == kVideoStateOn)
            m_msgProcessor.WriteUserVideoState(local.UserID, channel, 0);
    }
}

void CConfDataContainer::StopVncHost() {
    // Undone in reverse order of StartVncHost, the paint before the host. Each part is tested by
    // itself, since the host can run without a paint.
    if (m_pScreenPaint) {
        m_pScreenPaint->Destroy();
        ReleaseAndClear(m_pScreenPaint);
    }
    if (m_pVncHost) {
        m_pVncHost->StopHost();
        ReleaseAndClear(m_pVncHost);
    }
}

IVncViewMP* CConfDataContainer::StartVncView(uint32_t remoteUserId, VNCViewConfig& config) {
    // A new view replaces the running one. The pattern is that of StartVncHost: a view that fails
    // to initialise or start is released, and the caller gets null.
    if (m_pVncView) StopVncView();
    if (!Create(CLSID_VncViewMP, IID_IVncViewMP, m_pVncView)) {
        MeetingCoreLog(L"Create VncViewMP Component Failed.\n");
        return nullptr;
    }
    m_vncViewNotify = WBASE_NOTIFY{};
    if (m_pEventSink) m_pEventSink->GetVNCViewNotify(m_vncViewNotify);
    HRESULT hr = m_pVncView->Initialize(m_pSessionManager, &m_vncViewNotify);
    if (SUCCEEDED(hr))
        hr = m_pVncView->StartView(m_roomSrvInfo.VNCSrvGuid, m_userManager.GetLocalUserID(), remoteUserId,
                                   m_roomSrvInfo.VNCSrvCheckCode, m_roomSrvInfo.VNCSrvAppID,
                                   m_roomSrvInfo.VNCSrvAddrLink.c_str(), &config);
    if (FAILED(hr)) {
        MeetingCoreLog(L"Start VncViewMP failed,hr = %08x.\n", hex(hr));
        ReleaseAndClear(m_pVncView);
        return nullptr;
    }
    return m_pVncView;
}

void CConfDataContainer::StopVncView() {
    if (m_pVncView) {
        m_pVncView->StopView();
        ReleaseAndClear(m_pVncView);
    }
}

// --- Devices ---------------------------------------------------------------------------------

IVideoDevice* CConfDataContainer::GetVideoDevice(int channel) {
    // An unknown channel falls back to the first: with two devices, channel 5 gives device 0. The
    // result is null when there is no device.
    if (channel < 0 || channel >= m_nVideoDeviceCount) channel = 0;
    return m_pVideoDevices[static_cast<size_t>(channel)];
}

IVideoRenderManager* CConfDataContainer::GetLocalVideoRender(int channel) {
    if (channel < 0 || channel >= m_nVideoDeviceCount) channel = 0;
    return m_pLocalRenderManagers[static_cast<size_t>(channel)];
}

bool CConfDataContainer::CreateAudioDeviceCom() {
    MeetingCoreLog(L"Creating audio device.\n");
    if (m_pAudioDevice) DestroyAudioDeviceCom();
    if (!Create(CLSID_AudioDevice, IID_IAudioDevice, m_pAudioDevice)) {
        MeetingCoreLog(L"Create Audio Device Component Failed.\n");
        return false;
    }
    return true;
}

void CConfDataContainer::DestroyAudioDeviceCom() {
    if (!m_pAudioDevice) return;
    // Stopped before the reference is given back, so the device does not go on running if someone
    // else still holds it.
    m_pAudioDevice->StopAudioDevice();
    ReleaseAndClear(m_pAudioDevice);
    // The play sources lived in the device.
    m_dwMixerPlaySource = 0;
}

bool CConfDataContainer::CreateVideoDeviceCom() {
    MeetingCoreLog(L"Creating video device.\n");
    // Devices and render managers made before are given back, not overwritten.
    DestroyVideoDeviceCom();
    ClientConfig client;
    if (Config()) Config()->ReadClientConfig(client);
    int count = 0;
    for (int i = 0; i < kMaxVideoDevices; ++i) {
        IVideoDevice*& device = m_pVideoDevices[static_cast<size_t>(i)];
        if (!Create(CLSID_VideoDevice, IID_IVideoDevice, device)) {
            MeetingCoreLog(L"Create Video Device Component Failed.\n");
            // Only channels whose device and preview both exist count.
            m_nVideoDeviceCount = i;
            return false;
        }
        // The number of cameras is known only after the first device exists, so device 0 is made
        // to ask. Without a camera it is released again and the loop ends with a count of 0.
        if (i == 0) {
            const int cameras = device->GetCapDevicesCount();
            if (cameras <= 0) {
                ReleaseAndClear(device);
                break;
            }
            count = std::min(cameras, kMaxVideoDevices);
            // Three cameras give up to three channels with multi-channel support and one without
            // it.
            if (!client.SupportMultiVideoChannel) count = 1;
        }
        void* render = nullptr;
        if (FAILED(device->QueryInterface(IID_IVideoRenderManager, &render)) || !render) {
            MeetingCoreLog(L"Query Local VideoRenderManager Interface Failed.\n");
            // The device goes too, because its preview is missing. With i = 1 one complete channel
            // remains, and the count says so.
            ReleaseAndClear(device);
            m_nVideoDeviceCount = i;
            return false;
        }
        // The query returned a reference of its own, released separately from the device in
        // DestroyVideoDeviceCom.
        m_pLocalRenderManagers[static_cast<size_t>(i)] = static_cast<IVideoRenderManager*>(render);
        if (i + 1 >= count) break;
    }
    m_nVideoDeviceCount = count;
    // Made even when there is no camera, since other users' video still has to be drawn. If it
    // fails, the devices stay, and the next CreateComponent tries again because the pointer is
    // null.
    if (!Create(CLSID_VideoRenderManager, IID_IVideoRenderManager, m_pRemoteRenderManager)) {
        MeetingCoreLog(L"Create Remote VideoRenderManager Failed.\n");
        return false;
    }
    return true;
}

void CConfDataContainer::DestroyVideoDeviceCom() {
    ReleaseAndClear(m_pRemoteRenderManager);
    // Walks all slots rather than the counted ones, so nothing from a partial build is missed. The
    // preview is released before the device it was obtained from.
    for (size_t i = 0; i < m_pVideoDevices.size(); ++i) {
        ReleaseAndClear(m_pLocalRenderManagers[i]);
        if (m_pVideoDevices[i]) {
            m_pVideoDevices[i]->StopCapture();
            ReleaseAndClear(m_pVideoDevices[i]);
        }
        m_bVideoPresent[i] = false;
    }
    m_nVideoDeviceCount = 0;
}

bool CConfDataContainer::CreateAVDeviceManagerCom() {
    ClientConfig client;
    if (Config()) Config()->ReadClientConfig(client);
    MeetingCoreLog(L"Createing AVDevManager.\n");
    // With audio and video both off no manager is needed, and the method reports success.
    if (client.EnableAudio || client.EnableVideo) {
        DestroyAVDeviceManagerCom();
        if (!Create(CLSID_AVDevManager, IID_IAVDevManager, m_pAVDevManager)) {
            MeetingCoreLog(L"Create AVDevManager Component Failed.\n");
            return false;
        }
    }
    return true;
}

void CConfDataContainer::DestroyAVDeviceManagerCom() {
    ReleaseAndClear(m_pAVDevManager);
}

void CConfDataContainer::AdjustAudioParam(AudioParam& p) {
    if (!m_pAudioDevice) return;
    const int plays = m_pAudioDevice->GetPlayDevicesCount();
    // Brings the saved index into range first, so the name lookups below start from a valid number
    // whenever a device exists.
    if (p.AudioPlayer < 0 || p.AudioPlayer >= plays) p.AudioPlayer = 0;
    // Indexes shift when devices come and go, so the remembered name decides. If player 1 was
    // "Headset" and index 1 now reads "Speakers", the search finds "Headset" at 0 and uses that.
    // If the name is gone, the index stays.
    if (plays > 1 && !p.LastPlayDevName.empty() &&
        !EqualNoCase(PlayName(m_pAudioDevice, p.AudioPlayer), p.LastPlayDevName)) {
        for (int i = 0; i < plays; ++i) {
            if (EqualNoCase(PlayName(m_pAudioDevice, i), p.LastPlayDevName)) {
                p.AudioPlayer = i;
                break;
            }
        }
    }
    // The name of the chosen device becomes the remembered one. If it cannot be read, the old name
    // survives and can match again later.
    ReadPlayName(m_pAudioDevice, p.AudioPlayer, p.LastPlayDevName);

    const int caps = m_pAudioDevice->GetCapDevicesCount();
    if (p.AudioCapture < 0 || p.AudioCapture >= caps) p.AudioCapture = 0;
    if (caps > 1) {
        if (!p.LastCapDevName.empty()) {
            if (!EqualNoCase(CapName(m_pAudioDevice, p.AudioCapture), p.LastCapDevName)) {
                for (int i = 0; i < caps; ++i) {
                    if (EqualNoCase(CapName(m_pAudioDevice, i), p.LastCapDevName)) {
                        p.AudioCapture = i;
                        break;
                    }
                }
            }
        } else {
            // Without a remembered name, a microphone is preferred to a camera's; the last wins.
            for (int i = 0; i < caps; ++i) {
                const std::wstring name = Uppered(CapName(m_pAudioDevice, i));
                // Both words must occur for a device to count as a camera's microphone. For "Mic
                // A", "USB Webcam", "Mic B" with index 0, the loop skips 1 and ends on 2; with
                // cameras only, the index stays.
                const bool camera =
                    name.find(L"USB") != std::wstring::npos && name.find(L"WEBCAM") != std::wstring::npos;
                if (!camera && i != p.AudioCapture) p.AudioCapture = i;
            }
        }
    }
    ReadCapName(m_pAudioDevice, p.AudioCapture, p.LastCapDevName);
}

bool CConfDataContainer::StartAudioDevices() {
    if (!m_pAudioDevice) return false;
    AudioParam p;
    if (Config()) Config()->ReadAudioParam(p);
    m_pAudioDevice->SetAudioEngine(0);
    // Runs before the start, so the device is opened with indexes that fit what is plugged in now.
    AdjustAudioParam(p);
    const int caps = m_pAudioDevice->GetCapDevicesCount();
    const int plays = m_pAudioDevice->GetPlayDevicesCount();
    // Starts as a failure, so having no device at all counts as not started. With playback alone
    // the device is started for listening, yet the method returns false because nothing can be
    // captured.
    HRESULT hr = E_FAIL;
    if (caps > 0 || plays > 0) hr = m_pAudioDevice->StartAudioDevice(p.AudioCapture, p.AudioPlayer);
    m_pAudioDevice->SetCapInputType(static_cast<uint32_t>(p.AudioInput));
    m_pAudioDevice->SetCapVolume(p.CaptureVolume);
    m_pAudioDevice->SetPlayVolume(p.PlayerVolume);
    m_pAudioDevice->SetCapMute(0);
    m_pAudioDevice->SetPlayMute(0);
    m_pAudioDevice->SetParam(AUDIO_PARAM_AEC, &p.AEC, sizeof(p.AEC));
    m_pAudioDevice->SetParam(AUDIO_PARAM_ANS, &p.ANS, sizeof(p.ANS));
    m_pAudioDevice->SetParam(AUDIO_PARAM_VAD, &p.VAD, sizeof(p.VAD));
    m_pAudioDevice->SetParam(AUDIO_PARAM_AGC, &p.AGC, sizeof(p.AGC));
    m_pAudioDevice->SetParam(AUDIO_PARAM_ENCODER, &p.AudioEncoder, sizeof(p.AudioEncoder));
    m_pAudioDevice->SetParam(AUDIO_PARAM_CAPVOLUME_AUTOADJUST, &p.CapVolumeAutoAdjust, 1);
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(MULTIAV_MEDIATYPE_AUDIO, 0, p.AutoAdjust);
    // Saves the adjusted indexes and names, so the next start begins from the devices chosen here.
    if (Config()) Config()->WriteAudioParam(p);
    return caps > 0 && SUCCEEDED(hr);
}

bool CConfDataContainer::ApplyAudioParam(AudioParam& p) {
    ClearLastError();
    if (!m_pAudioDevice) return false;
    AudioParam old;
    // The stored settings are the measure of what changed. Only differing values are pushed to the
    // device, which avoids needless interruptions of running audio.
    if (Config()) Config()->ReadAudioParam(old);
    RoomUserInfo local;
    const bool haveLocal = LocalUser(local);

    if (p.AudioEngine != old.AudioEngine) m_pAudioDevice->SetAudioEngine(p.AudioEngine);
    if (p.AudioPlayer != old.AudioPlayer) {
        ReadPlayName(m_pAudioDevice, p.AudioPlayer, p.LastPlayDevName);
        m_pAudioDevice->StopPlay();
        if (FAILED(m_pAudioDevice->StartPlay(p.AudioPlayer))) {
            MeetingCoreLog(L"Start Audio Play Device %d Failed.\n", p.AudioPlayer);
            SetLastError(kErrAudioPlay);
        }
    }
    // Capture restarts when another device is chosen, or when the user has no working one:
    // choosing the same device again is then a new attempt. It is left running when the device is
    // present and the index unchanged.
    if (!(local.Audio.Present && p.AudioCapture == old.AudioCapture)) {
        ReadCapName(m_pAudioDevice, p.AudioCapture, p.LastCapDevName);
        m_pAudioDevice->StopCapture();
        bool presentChanged = false;
        if (FAILED(m_pAudioDevice->StartCapture(p.AudioCapture))) {
            MeetingCoreLog(L"Start Audio Capture Device %d Failed.\n", p.AudioCapture);
            presentChanged = local.Audio.Present != 0;
            local.Audio.Present = 0;
            SetLastError(kErrAudioCapture);
        } else {
            presentChanged = local.Audio.Present == 0;
            local.Audio.Present = 1;
            local.Audio.DevIndex = static_cast<uint32_t>(p.AudioCapture);
        }
        // The user record is written only if the microphone appeared or vanished, not on each
        // call.
        if (presentChanged && haveLocal) m_userManager.ModifyUser(local.UserID, local);
    }
    if (p.AudioInput != old.AudioInput) m_pAudioDevice->SetCapInputType(static_cast<uint32_t>(p.AudioInput));
    if (p.CaptureVolume != old.CaptureVolume) m_pAudioDevice->SetCapVolume(p.CaptureVolume);
    if (p.PlayerVolume != old.PlayerVolume) m_pAudioDevice->SetPlayVolume(p.PlayerVolume);
    if (p.AEC != old.AEC) m_pAudioDevice->SetParam(AUDIO_PARAM_AEC, &p.AEC, sizeof(p.AEC));
    if (p.ANS != old.ANS) m_pAudioDevice->SetParam(AUDIO_PARAM_ANS, &p.ANS, sizeof(p.ANS));
    if (p.VAD != old.VAD) m_pAudioDevice->SetParam(AUDIO_PARAM_VAD, &p.VAD, sizeof(p.VAD));
    if (p.AGC != old.AGC) m_pAudioDevice->SetParam(AUDIO_PARAM_AGC, &p.AGC, sizeof(p.AGC));
    if (p.AudioEncoder != old.AudioEncoder)
        m_pAudioDevice->SetParam(AUDIO_PARAM_ENCODER, &p.AudioEncoder, sizeof(p.AudioEncoder));
    if (p.CapVolumeAutoAdjust != old.CapVolumeAutoAdjust)
        m_pAudioDevice->SetParam(AUDIO_PARAM_CAPVOLUME_AUTOADJUST, &p.CapVolumeAutoAdjust, 1);
    if (p.AutoAdjust != old.AutoAdjust && m_pMultiAVMP)
        m_pMultiAVMP->EnableAutoAdjust(MULTIAV_MEDIATYPE_AUDIO, 0, p.AutoAdjust);
    // Stored even if a device failed to start; the last error and the return value report the
    // failure. True means that capture is present, whatever happened to playback.
    if (Config()) Config()->WriteAudioParam(p);
    return local.Audio.Present != 0;
}

void CConfDataContainer::CheckVideoParam(Video_CapEnc_Param& v) {
    ClientConfig client;
    if (Config()) Config()->ReadClientConfig(client);
    // Compared as unsigned, so a negative size turns into a huge number and is cut to the maximum
    // instead of passing as small.
    v.Width = static_cast<int32_t>(std::min(static_cast<uint32_t>(v.Width), client.MaxVideoWidth));
    v.Height = static_cast<int32_t>(std::min(static_cast<uint32_t>(v.Height), client.MaxVideoHeight));
    v.Encoder.Bitrate = static_cast<int32_t>(
        std::min(static_cast<uint32_t>(v.Encoder.Bitrate), client.MaxVideoBitrate * 1000u));
    if (static_cast<int64_t>(v.FrameRate) > static_cast<int64_t>(client.MaxFrameRate)) {
        // The encoder keeps its share of the captured frames and its key-frame interval in seconds.
        const float captureToEncoder = float(v.Encoder.FrameRate) / float(v.FrameRate);
        // An encoder rate of 0 would be a division by zero, so the key-frame interval is left as
        // it was.
        const bool keepInterval = v.Encoder.FrameRate == 0;
        const float keyFrameSeconds =
            keepInterval ? 0.0f : float(v.Encoder.KeyFrameInterval) / float(v.Encoder.FrameRate);
        v.FrameRate = static_cast<int32_t>(client.MaxFrameRate);
        v.Encoder.FrameRate = static_cast<int32_t>(float(client.MaxFrameRate) * captureToEncoder);
        if (!keepInterval)
            v.Encoder.KeyFrameInterval = static_cast<int32_t>(float(v.Encoder.FrameRate) * keyFrameSeconds);
    }
    // Mode 1 is kept, and any other value becomes 2.
    v.Encoder.EncoderMode = v.Encoder.EncoderMode == 1 ? 1 : 2;
}

bool CConfDataContainer::StartVideoDevices(uint8_t channel) {
    // A channel without a device fails here; this also covers channels beyond the number of
    // cameras found.
    if (channel >= kMaxVideoDevices || !m_pVideoDevices[channel]) return false;
    VideoParam p;
    if (Config()) Config()->ReadVideoParam(p, channel);
    Video_CapEnc_Param v = CaptureSettings(p);
    CheckVideoParam(v);
    if (FAILED(m_pVideoDevices[channel]->StartCapture(&v))) {
        MeetingCoreLog(L"Start Video Capture Device %d Failed.\n", v.DevIndex);
        return false;
    }
    // ApplyVideoParam later reads this flag to choose between changing a running capture and
    // starting one.
    m_bVideoPresent[channel] = true;
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, channel, p.AutoAdjust);
    return true;
}

bool CConfDataContainer::SetVideoDeviceParam(uint8_t channel) {
    if (channel >= kMaxVideoDevices || !m_pVideoDevices[channel]) return false;
    VideoParam p;
    if (Config()) Config()->ReadVideoParam(p, channel);
    const int cameras = m_pVideoDevices[0] ? m_pVideoDevices[0]->GetCapDevicesCount() : 0;
    // Device 0 is asked for the number of cameras. With two left, a saved index of 3 becomes 1 and
    // -1 becomes 0. The corrected index is stored, so the next read is already in range.
    if (p.VideoCapture < 0 || p.VideoCapture >= cameras) {
        // Never an index below 0, also when no camera is left.
        p.VideoCapture = std::max(0, std::min(p.VideoCapture, cameras - 1));
        if (Config()) Config()->WriteVideoParam(p, channel);
    }
    Video_CapEnc_Param v = CaptureSettings(p);
    CheckVideoParam(v);
    // Changes the settings of the device without starting it; StartVideoDevices does that and sets
    // the presence flag.
    if (FAILED(m_pVideoDevices[channel]->SetParam(&v))) {
        MeetingCoreLog(L"Failed to set video capture device %d's param.\n", v.DevIndex);
        return false;
    }
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, channel, p.AutoAdjust);
    return true;
}

bool CConfDataContainer::ApplyVideoParam(VideoParam& p) {
    RoomUserInfo local;
    const bool haveLocal = LocalUser(local);
    ClientConfig client;
    if (Config()) Config()->ReadClientConfig(client);
    Video_CapEnc_Param v = CaptureSettings(p);
    CheckVideoParam(v);
    // With multi-channel support the camera index is also the channel. Otherwise there is one
    // channel, 0, and the index merely picks the camera behind it.
    const int channel = client.SupportMultiVideoChannel ? p.VideoCapture : 0;
    if (channel < 0 || channel >= kMaxVideoDevices || !m_pVideoDevices[static_cast<size_t>(channel)])
        return false;
    const uint8_t id = static_cast<uint8_t>(channel);
    VideoChannel record;
    // The channel must exist in the local user's record, because the camera index and a change of
    // state are passed on through that record.
    if (!haveLocal || !local.VideoChannels.GetChannel(id, record)) return false;
    IVideoDevice* device = m_pVideoDevices[static_cast<size_t>(channel)];

    bool changed = record.DevIndex != p.VideoCapture;
    local.VideoChannels.SetChannelDevIndex(id, p.VideoCapture);
    // A reference, so both branches below update the stored flag, and the return value shows the
    // state after this call.
    bool& present = m_bVideoPresent[static_cast<size_t>(channel)];
    if (present) {
        if (FAILED(device->SetParam(&v))) {
            // A running capture that refuses the new settings counts as gone, so the next call
            // tries a full start instead of another change.
            present = false;
            changed = true;
        }
        MeetingCoreLog(
            L"Set Video Param,MediaID = %d,DevIndex = %d,InputIndex = %d,Width = %d,Height = %d,Codec = "
            L"%d.\n",
            channel, v.DevIndex, v.VideoInput, v.Width, v.Height, v.Encoder.CodecType);
    } else if (FAILED(device->StartCapture(&v))) {
        MeetingCoreLog(L"Start Video Capture Device %d Failed.\n", v.DevIndex);
        SetLastError(kErrVideoCapture);
    } else {
        present = true;
        changed = true;
    }
    if (m_pMultiAVMP) m_pMultiAVMP->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, id, p.AutoAdjust);
    if (changed) m_userManager.ModifyUser(local.UserID, local);
    // The settings are stored as requested: CheckVideoParam limited `v`, not `p`, so higher values
    // take effect if the client limits are raised.
    if (Config()) Config()->WriteVideoParam(p, id);
    return present;
}

void CConfDataContainer::EnableVideoDevices(int8_t enable) {
    for (int i = 0; i < m_nVideoDeviceCount; ++i)
        if (m_pVideoDevices[static_cast<size_t>(i)]) m_pVideoDevices[static_cast<size_t>(i)]->Enable(enable);
}

bool CConfDataContainer::ApplyCameraParem(CameraParam& /*param*/, uint8_t /*channel*/) {
    return true;
}

void CConfDataContainer::OnDeviceChange(uint64_t /*wParam*/, int64_t /*lParam*/) {
    MeetingCoreLog(L"OnDeviceChange,Checking Audio Device...\n");
    AVParam av;
    if (Config()) Config()->ReadAVParam(av);
    if (!m_pAudioDevice) return;
    const int caps = m_pAudioDevice->GetCapDevicesCount();
    const int plays = m_pAudioDevice->GetPlayDevicesCount();
    // Plugging in other hardware also raises this event, so equal counts end the check. New counts
    // are stored at once, and repeated events for the same change return here.
    if (caps == av.LastAudioCapDevCount && plays == av.LastAudioPlayDevCount) return;
    av.LastAudioCapDevCount = caps;
    av.LastAudioPlayDevCount = plays;
    if (Config()) Config()->WriteAVParam(av);
    AudioParam p;
    if (Config()) Config()->ReadAudioParam(p);
    bool changed = false;
    // Clamped to the last device, and never below 0 when none is left.
    if (p.AudioCapture >= caps) {
        // With two microphones left, a saved index of 2 becomes 1.
        p.AudioCapture = std::max(caps - 1, 0);
        changed = true;
    }
    if (p.AudioPlayer >= plays) {
        p.AudioPlayer = std::max(plays - 1, 0);
        changed = true;
    }
    // An index still in range may now stand for another device, so the names are compared too. If
    // both match, the running audio is not interrupted.
    if (!changed && CapName(m_pAudioDevice, p.AudioCapture) == p.LastCapDevName &&
        PlayName(m_pAudioDevice, p.AudioPlayer) == p.LastPlayDevName)
        return;
    MeetingCoreLog(L"Audio Device Changed.\n");
    m_pAudioDevice->StopAudioDevice();
    m_pAudioDevice->StartAudioDevice(p.AudioCapture, p.AudioPlayer);
    // The names are read after the restart and saved with the indexes, so they describe the
    // devices now in use.
    ReadCapName(m_pAudioDevice, p.AudioCapture, p.LastCapDevName);
    ReadPlayName(m_pAudioDevice, p.AudioPlayer, p.LastPlayDevName);
    if (Config()) Config()->WriteAudioParam(p);
}

bool CConfDataContainer::IsDataUser() {
    RoomUserInfo local;
    return LocalUser(local) && local.DataState == kDataPresenter;
}

bool CConfDataContainer::IsHostUser() {
    RoomUserInfo local;
    return LocalUser(local) && local.Right == kRightHost;
}

// --- Rooms, files, group rooms ---------------------------------------------------------------

int CConfDataContainer::SearchRoomList(wchar_t* text, std::vector<RoomInfo>& out) {
    // Matches are appended to `out`, which is not emptied first; the return value counts only the
    // new ones.
    int appended = 0;
    if (!text || !*text) {
        for (const RoomInfo& room : m_lstRoom) {
            out.push_back(room);
            ++appended;
        }
    } else {
        const std::wstring wanted = Lowered(text);
        for (const RoomInfo& room : m_lstRoom) {
            // A part of SearchName is enough, and case is ignored: "team" finds "Sales Team".
            if (Lowered(room.SearchName).find(wanted) != std::wstring::npos) {
                out.push_back(room);
                ++appended;
            }
        }
    }
    // Sorts the whole list by start time, including entries the caller already had in it. Rooms
    // with equal times may come in either order.
    if (appended > 0)
        std::sort(out.begin(), out.end(),
                  [](const RoomInfo& a, const RoomInfo& b) { return a.ActualStartTime < b.ActualStartTime; });
    return appended;
}

void CConfDataContainer::GetPinYinString(std::wstring& in, std::wstring& out) {
    if (in.empty()) out.clear();
}

bool CConfDataContainer::SearchFile(wchar_t* text, std::list<WFILELISTITEM>& out) {
    bool appended = false;
    const bool all = !text || !*text;
    const std::wstring wanted = all ? std::wstring() : Lowered(text);
    for (const WFILELISTITEM& item : m_lstRoomFile) {
        if (!all) {
            // Display name and extension are searched as one text, so fields "Plan" and ".pdf"
            // match "n.p". `searched` starts as a copy because GetPinYinString leaves it unchanged
            // for a name that is not empty.
            std::wstring joined = FieldText(item.FileDisplayName) + FieldText(item.FileExName);
            std::wstring searched = joined;
            GetPinYinString(joined, searched);
            if (Lowered(searched).find(wanted) == std::wstring::npos) continue;
        }
        out.push_back(item);
        appended = true;
    }
    return appended;
}

void CConfDataContainer::CloseShareMediaPage() {
    m_msgProcessor.WriteCloseShareMediaPage();
}

void CConfDataContainer::SyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) {
    m_msgProcessor.WriteShareMediaPlayInfo(currTimer, totalTimer, playState);
}

void CConfDataContainer::AddRoomListInfo(std::list<RoomInfo>& rooms) {
    // Entries are added without a check for duplicates; the lookups by number or ID return the
    // first match.
    m_lstRoom.insert(m_lstRoom.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::AddRoomFile(const WFILELISTITEM* item) {
    if (item) m_lstRoomFile.push_back(*item);
}

void CConfDataContainer::DelRoomFile(const _GUID* id) {
    if (!id) return;
    // An unknown ID is ignored. One entry is removed, the first with this ID.
    auto it = std::find_if(m_lstRoomFile.begin(), m_lstRoomFile.end(),
                           [&](const WFILELISTITEM& e) { return e.Guid == *id; });
    if (it != m_lstRoomFile.end()) m_lstRoomFile.erase(it);
}

void CConfDataContainer::RenameRoomFile(const _GUID& id, const wchar_t* name) {
    if (!name) return;
    auto it = std::find_if(m_lstRoomFile.begin(), m_lstRoomFile.end(),
                           [&](const WFILELISTITEM& e) { return e.Guid == id; });
    // The new name is cut to the size of the field, and the extension, kept in a field of its own,
    // is not changed.
    if (it != m_lstRoomFile.end()) CopyCut(name, it->FileDisplayName, std::size(it->FileDisplayName));
}

void CConfDataContainer::MoveFile(const _GUID& id, const _GUID& parent) {
    auto it = std::find_if(m_lstRoomFile.begin(), m_lstRoomFile.end(),
                           [&](const WFILELISTITEM& e) { return e.Guid == id; });
    // The list is flat and the tree exists only through the parent IDs, so changing that ID moves
    // the entry; items below it follow by themselves.
    if (it != m_lstRoomFile.end()) it->GuidParent = parent;
}

void CConfDataContainer::SetWBRoot(const WFILELISTITEM* item) {
    if (item) m_wbRoot = *item;
}

void CConfDataContainer::AddGroupRoom(const std::list<GroupRoomInfo>& rooms) {
    m_lstGroupRoom.insert(m_lstGroupRoom.end(), rooms.begin(), rooms.end());
}

void CConfDataContainer::DelGroupRoom(std::list<uint32_t>& ids) {
    for (uint32_t id : ids) {
        auto it = std::find_if(m_lstGroupRoom.begin(), m_lstGroupRoom.end(),
                               [&](const GroupRoomInfo& g) { return g.RoomID == id; });
        // IDs that are not in the list are skipped, so the caller may pass rooms that are already
        // gone.
        if (it != m_lstGroupRoom.end()) m_lstGroupRoom.erase(it);
    }
}

bool CConfDataContainer::GetGroupRoomInfo(uint32_t id, GroupRoomInfo& out) {
    for (const GroupRoomInfo& g : m_lstGroupRoom) {
        if (g.RoomID == id) {
            out = g;
            return true;
        }
    }
    return false;
}

void CConfDataContainer::UpdateGroupRoomInfo(const GroupRoomInfo& room) {
    for (GroupRoomInfo& g : m_lstGroupRoom) {
        if (g.RoomID == room.RoomID) {
            // A known room gets just the three values needed to enter it, and its other fields,
            // such as the theme, stay. An unknown room is appended whole.
            g.Token = room.Token;
            g.SrvAddr = room.SrvAddr;
            g.RoomSrvNodeID = room.RoomSrvNodeID;
            return;
        }
    }
    m_lstGroupRoom.push_back(room);
}

void CConfDataContainer::SetKeyCode(const char* code) {
    if (code) m_strKeyCode = code;
}

bool CConfDataContainer::GetRoomInfoByLoginRoomNo(uint32_t number, RoomInfo& out) {
    for (const RoomInfo& room : m_lstRoom) {
        // Copies the first match, so later changes to the list do not reach the caller; `out` is
        // untouched when nothing matches.
        if (room.LoginRoomNo == number) {
            out = room;
            return true;
        }
    }
    return false;
}

bool CConfDataContainer::GetRoomInfoByRoomID(uint32_t id, RoomInfo& out) {
    for (const RoomInfo& room : m_lstRoom) {
        if (room.RoomID == id) {
            out = room;
            return true;
        }
    }
    return false;
}

bool CConfDataContainer::DelRoom(uint32_t id) {
    auto it =
        std::find_if(m_lstRoom.begin(), m_lstRoom.end(), [&](const RoomInfo& r) { return r.RoomID == id; });
    if (it == m_lstRoom.end()) return false;
    m_lstRoom.erase(it);
    return true;
}

bool CConfDataContainer::SetCurrentRoomByRoomID(uint32_t id) {
    RoomInfo room;
    // Looked up into a local record first, so an unknown ID leaves the current room as it was.
    if (!GetRoomInfoByRoomID(id, room)) return false;
    m_currentRoom = std::move(room);
    return true;
}
