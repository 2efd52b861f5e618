// The meeting's data container: the framework's session manager and network, the media,
// device, screen-sharing, annotation, whiteboard and document-library components, the
// conference message writer, the participant lists, the room, file and group-room records and
// the session ids. The application holds one for its whole life: Init once after the framework
// is up, InitRoom and ExitRoom per meeting, Release at quit.
//
// Created, used and destroyed on the main thread; it has no lock. Components report only
// through the event sink's notify records. Every component reference the container takes is
// released exactly once.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/container/FileSvrMsgProcessor.h"
#include "core/container/IConfDataContainer.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "core/records/UserManager.h"
#include "interfaces/IWMultiWhiteBoard.h"

class CConfConfig;
class CConfEventSink;
struct Video_CapEnc_Param;

class CConfDataContainer : public IConfDataContainer {
public:
    // Capture channels, one video device component each.
    static constexpr int kMaxVideoDevices = 6;
    // Last-error codes of device starts.
    static constexpr uint32_t kErrAudioCapture = 256;
    static constexpr uint32_t kErrAudioPlay = 257;
    static constexpr uint32_t kErrVideoCapture = 258;

    CConfDataContainer();
    ~CConfDataContainer() override;
    CConfDataContainer(const CConfDataContainer&) = delete;
    CConfDataContainer& operator=(const CConfDataContainer&) = delete;

    // Starts the core's log, takes the network, creates and starts the session manager and
    // readies the message writer; false (logged) when one of these fails. The sink, factory
    // and configuration are borrowed; the reserved pointers are kept unread.
    bool Init(IComponentFactory* factory, CConfEventSink* sink, CConfConfig* config, void* reserved1,
              void* reserved2, WBMainThreadPoster poster);
    // Leaves the room, logs out of the file server and releases every component, the session
    // manager (stopped first) and the network.
    void Release();

    // IConfDataContainer, in slot order.
    bool InitRoom() override;
    void ExitRoom() override;
    // Builds the meeting's components; every step runs, and false tells that a component the
    // configuration asks for could not be created or initialised.
    bool CreateComponent() override;
    bool InitFileManagerComponent() override;
    bool LoginFileServer(uint32_t roomId) override;
    void LogoutFileServer() override;
    void ReleaseFileManagerComponet() override;
    void DestroyComponent() override;
    bool ReadySwitchGroupRoom(uint32_t groupRoomId) override;
    bool SwitchGroupRoom() override;
    bool ReadySwitchMainRoom() override;
    bool SwitchMainRoom() override;
    IComponentFactory* GetComponentFactory() override { return m_pComponentFactory; }
    ISessionManager2* GetSessionManager() override { return m_pSessionManager; }
    IFileManager* GetFileManager() override { return m_pFileManager; }
    IConfConfig* GetConfConfig() override;
    IWNetwork* GetNetwork() override { return m_pNetwork; }
    IUserManager* GetUserManager() override { return &m_userManager; }
    IUserManager* GetMainRoomUserManager() override { return &m_mainRoomUserManager; }
    IConfMsgWriter* GetMsgWriter() override { return &m_msgProcessor; }
    IWMultiWhiteBoard* CreateWhiteBoard(void* parent, int unused) override;
    IWMultiWhiteBoard* GetWhiteBoard() override { return m_pWhiteBoard; }
    IWExplorer* CreateWExplorer(void* parent) override;
    IWExplorer* GetWExplorer() override { return m_pWExplorer; }
    IAudioDevice* GetAudioDevice() override { return m_pAudioDevice; }
    IVideoDevice* GetVideoDevice(int channel) override;
    IVideoRenderManager* GetLocalVideoRender(int channel) override;
    IVideoRenderManager* GetVideoRenderManager() override { return m_pRemoteRenderManager; }
    ICameraControl* GetCameraControl() override { return nullptr; }
    IScreenRecorder* GetScreenRecorder() override { return nullptr; }
    IMultiAVMP* GetMultiAVMP() override { return m_pMultiAVMP; }
    int GetVideoDeviceCount() override { return m_nVideoDeviceCount; }
    IVVDevice* GetVVDevice() override { return nullptr; }
    IAVDevManager* GetAVDevManager() override { return m_pAVDevManager; }
    IFileSvrMsgProcessor* GetFileSvrMsgProcessor() override { return &m_fileSvrMsgProcessor; }
    bool ApplyDocShareParam(DocShareParam& param) override;
    bool ApplyNetParam(NetworkParam& param) override;
    IMediaGraber* StartMediaShare(wchar_t* file, WMEDIAINFO* info) override;
    bool MediaShareNext(wchar_t* file, WMEDIAINFO* info) override;
    IMediaGraber* GetMediaGraber() override { return m_pMediaGraber; }
    void StopMediaShare() override;
    bool ApplyMediaShareParam(MediaShareParam& param) override;
    bool StartRecvVideo(uint32_t user, uint32_t renderId, uint8_t channel) override;
    void StopRecvVideo(uint32_t user, uint8_t channel) override;
    void StartRecvUserAudio(uint32_t user) override;
    void StopRecvUserAudio(uint32_t user) override;
    IVncHostMP* GetVncHost() override { return m_pVncHost; }
    // Null when the host cannot be created or does not start.
    IVncHostMP* StartVncHost(VNCHostConfig& config) override;
    void StopVncHost() override;
    IVncViewMP* GetVncView() override { return m_pVncView; }
    // Null when the viewer cannot be created or does not start.
    IVncViewMP* StartVncView(uint32_t remoteUserId, VNCViewConfig& config) override;
    void StopVncView() override;
    IScreenPaint* GetScreenPaint() override { return m_pScreenPaint; }
    void* GetUserData() override { return m_pUserData; }
    void SetUserData(void* data) override { m_pUserData = data; }
    bool StartVideoDevices(uint8_t channel) override;
    bool SetVideoDeviceParam(uint8_t channel) override;
    bool ApplyVideoParam(VideoParam& param) override;
    void EnableVideoDevices(int8_t enable) override;
    bool StartAudioDevices() override;
    bool ApplyAudioParam(AudioParam& param) override;
    bool ApplyCameraParem(CameraParam& param, uint8_t channel) override;
    void SetEntryMode(int mode) override { m_nEntryMode = mode; }
    int GetEntryMode() override { return m_nEntryMode; }
    void ClearLastError() override { m_dwLastError = 0; }
    void SetLastError(uint32_t code) override { m_dwLastError = code; }
    uint32_t GetLastError() override { return m_dwLastError; }
    int SearchRoomList(wchar_t* text, std::vector<RoomInfo>& out) override;
    bool SearchFile(wchar_t* text, std::list<WFILELISTITEM>& out) override;
    void GetPinYinString(std::wstring& in, std::wstring& out) override;
    void CloseShareMediaPage() override;
    void SyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) override;
    std::list<WFILELISTITEM>& GetRoomFileList() override { return m_lstRoomFile; }
    std::list<RoomInfo>& GetRoomList() override { return m_lstRoom; }
    bool EnableChangeWnd() override;
    LocalDoMainInfo& GetLocalDomainInfo() override { return m_localDomain; }
    void AddRoomListInfo(std::list<RoomInfo>& rooms) override;
    void AddRoomFile(const WFILELISTITEM* item) override;
    void DelRoomFile(const _GUID* id) override;
    // A name longer than the entry holds is cut to its 63 characters.
    void RenameRoomFile(const _GUID& id, const wchar_t* name) override;
    void MoveFile(const _GUID& id, const _GUID& parent) override;
    void ClearRoomFileList() override { m_lstRoomFile.clear(); }
    std::list<GroupRoomInfo>& GetGroupRoomList() override { return m_lstGroupRoom; }
    void AddGroupRoom(const std::list<GroupRoomInfo>& rooms) override;
    void DelGroupRoom(std::list<uint32_t>& ids) override;
    bool GetGroupRoomInfo(uint32_t id, GroupRoomInfo& out) override;
    void UpdateGroupRoomInfo(const GroupRoomInfo& room) override;
    void GetKeyCode(std::string& out) override { out = m_strKeyCode; }
    void SetKeyCode(const char* code) override;
    bool IsInGroupRoom() override { return m_bInGroupRoom != 0; }
    void SetLoginSessionID(uint16_t id) override { m_wLoginSessionID = id; }
    void SetMainSessionID(uint16_t id) override { m_wMainSessionID = id; }
    void SetMainRoomSessionID(uint16_t id) override { m_wMainRoomSessionID = id; }
    uint16_t GetLoginSessionID() override { return m_wLoginSessionID; }
    uint16_t GetMainSessionID() override { return m_wMainSessionID; }
    uint16_t GetMainRoomSessionID() override { return m_wMainRoomSessionID; }
    void CloseLoginSession() override { CloseSession(m_wLoginSessionID); }
    void CloseMainSession() override { CloseSession(m_wMainSessionID); }
    void CloseMainRoomSessionID() override { CloseSession(m_wMainRoomSessionID); }
    bool GetRoomInfoByLoginRoomNo(uint32_t number, RoomInfo& out) override;
    bool GetRoomInfoByRoomID(uint32_t id, RoomInfo& out) override;
    bool DelRoom(uint32_t id) override;
    bool SetCurrentRoomByRoomID(uint32_t id) override;
    void SetCurrentRoom(const RoomInfo& room) override { m_currentRoom = room; }
    RoomInfo& GetCurrentRoom() override { return m_currentRoom; }
    void SetProcessingRoomInfo(const RoomInfo& room) override { m_processingRoom = room; }
    RoomInfo& GetProcessingRoomInfo() override { return m_processingRoom; }
    RoomInfo* GetMainRoomInfo() override { return &m_mainRoom; }
    RoomSrvInfo* GetRoomSrvInfo() override { return &m_roomSrvInfo; }
    RoomSrvInfo* GetMainRoomSrvInfo() override { return &m_mainRoomSrvInfo; }
    RoomConfig* GetRoomConfig() override { return &m_roomConfig; }
    RoomConfig* GetMainRoomConfig() override { return &m_mainRoomConfig; }
    void OnTimer(uint32_t /*id*/) override {}
    void OnDeviceChange(uint64_t wParam, int64_t lParam) override;
    void SetWebService(CWebService* service) override { m_pWebService = service; }
    CWebService* GetWebService() override { return m_pWebService; }
    void SetWBRoot(const WFILELISTITEM* item) override;
    void GetWBRoot(WFILELISTITEM& out) override { out = m_wbRoot; }
    bool CreateAudioDeviceCom() override;
    void DestroyAudioDeviceCom() override;
    bool CreateVideoDeviceCom() override;
    void DestroyVideoDeviceCom() override;
    bool CreateAVDeviceManagerCom() override;
    void DestroyAVDeviceManagerCom() override;
    bool IsWebLogin() override { return m_bWebLogin != 0; }
    void SetWebLogin(int8_t login) override { m_bWebLogin = login; }
    void SetInMeeting(int8_t inMeeting) override { m_bInMeeting = inMeeting; }
    bool IsInMeeting() override { return m_bInMeeting != 0; }
    bool IsDataUser() override;
    bool IsHostUser() override;
    MeetingListPage GetMeetingListPage() override { return m_meetingListPage; }
    void SetMeetingListPage(const MeetingListPage& page) override { m_meetingListPage = page; }

    // Choose the audio devices by the names last used, before the devices start.
    void AdjustAudioParam(AudioParam& param);
    // Limits capture settings to the product's limits.
    void CheckVideoParam(Video_CapEnc_Param& param);
    // Stops the local user's camera broadcasts while the screen is shared.
    void AssuranceDataQuality();

private:
    void CloseSession(uint16_t& id);
    // Logs out of the media server, leaves the front server and stops sharing before a switch
    // between the main room and a group room.
    void PrepareRoomSwitch();
    // Logs the media component in with the current room's AV server; false when it refused.
    bool LoginMultiAVMP();
    bool LocalUser(RoomUserInfo& out);
    IConfConfig* Config();
    // Creates a component of `clsid` asking for `iid`; false (out null) on any failure.
    template <class T>
    bool Create(const _GUID& clsid, const _GUID& iid, T*& out);
    // Removes from the audio device the play sources of `users` and the mixer's.
    void RemovePlaySources(CUserManager& users);

    CConfEventSink* m_pEventSink = nullptr;
    void* m_pUserData = nullptr;
    IComponentFactory* m_pComponentFactory = nullptr;
    IWNetwork* m_pNetwork = nullptr;
    ISessionManager2* m_pSessionManager = nullptr;
    IVncViewMP* m_pVncView = nullptr;
    IVncHostMP* m_pVncHost = nullptr;
    IAudioDevice* m_pAudioDevice = nullptr;
    std::array<IVideoDevice*, kMaxVideoDevices> m_pVideoDevices{};
    IVideoRenderManager* m_pRemoteRenderManager = nullptr;
    std::array<IVideoRenderManager*, kMaxVideoDevices> m_pLocalRenderManagers{};
    int32_t m_nVideoDeviceCount = 0;
    IMultiAVMP* m_pMultiAVMP = nullptr;
    IFileManager* m_pFileManager = nullptr;
    IWMultiWhiteBoard* m_pWhiteBoard = nullptr;
    IWExplorer* m_pWExplorer = nullptr;
    IMediaGraber* m_pMediaGraber = nullptr;
    IScreenPaint* m_pScreenPaint = nullptr;
    IAVDevManager* m_pAVDevManager = nullptr;
    uint32_t m_dwLastError = 0;
    int32_t m_nEntryMode = 0;
    uint16_t m_wLoginSessionID = 0;
    uint16_t m_wMainSessionID = 0;
    RoomInfo m_currentRoom;
    RoomInfo m_processingRoom;
    RoomSrvInfo m_roomSrvInfo;
    RoomConfig m_roomConfig;
    LocalDoMainInfo m_localDomain;
    std::list<RoomInfo> m_lstRoom;
    std::list<WFILELISTITEM> m_lstRoomFile;
    std::list<GroupRoomInfo> m_lstGroupRoom;
    CConfConfig* m_pConfig = nullptr;
    CConfMsgProcessor m_msgProcessor;
    CUserManager m_userManager;
    uint32_t m_dwMixerPlaySource = 0;
    uint8_t m_bInGroupRoom = 0;
    RoomInfo m_mainRoom;
    RoomSrvInfo m_mainRoomSrvInfo;
    RoomConfig m_mainRoomConfig;
    uint16_t m_wMainRoomSessionID = 0;
    CUserManager m_mainRoomUserManager;
    std::string m_strKeyCode;
    CFileSvrMsgProcessor m_fileSvrMsgProcessor;
    CWebService* m_pWebService = nullptr;
    WFILELISTITEM m_wbRoot{};
    void* m_pReserved1 = nullptr;
    void* m_pReserved2 = nullptr;
    uint8_t m_bWebLogin = 0;
    uint8_t m_bInMeeting = 0;
    WBMainThreadPoster m_pUIPoster = nullptr;
    MeetingListPage m_meetingListPage;

    // Notify records handed to components; kept here because a component may keep the pointer.
    WBASE_NOTIFY m_avNotify{};
    WBASE_NOTIFY m_wbNotify{};
    WBASE_NOTIFY m_webNotify{};
    WBASE_NOTIFY m_vncHostNotify{};
    WBASE_NOTIFY m_vncViewNotify{};
    WBASE_NOTIFY m_screenPaintNotify{};  // all zero: the annotation reports nowhere
    // Whether each channel's capture runs, as far as the container started it; the channel
    // records of the participant list have no such flag.
    std::array<bool, kMaxVideoDevices> m_bVideoPresent{};
    bool m_bInitCalled = false;
};
