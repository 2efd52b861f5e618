// A data container whose every operation does nothing and answers false, null or an empty
// record. Tests derive from it and override what they observe.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/container/IConfDataContainer.h"

namespace kvtest {

// Overrides the interface's operations so that a derived fake needs to replace just the few its
// test depends on. Setters store nothing, so a value set here is not returned by the matching
// getter. What state there is sits in the public members at the end, which a test can fill
// directly and which the reference getters hand out.
class NullConfDataContainer : public IConfDataContainer {
public:
    // False is the failure answer, so code that checks this result stops here. A test that needs
    // the steps after it must override this with true.
    bool InitRoom() override { return false; }
    void ExitRoom() override {}
    bool CreateComponent() override { return false; }
    bool InitFileManagerComponent() override { return false; }
    // The login is refused at once and nothing is reported later, so code waiting for a login
    // result gets none from this container.
    bool LoginFileServer(uint32_t /*roomId*/) override { return false; }
    void LogoutFileServer() override {}
    void ReleaseFileManagerComponet() override {}
    void DestroyComponent() override {}
    bool ReadySwitchGroupRoom(uint32_t /*groupRoomId*/) override { return false; }
    bool SwitchGroupRoom() override { return false; }
    bool ReadySwitchMainRoom() override { return false; }
    bool SwitchMainRoom() override { return false; }
    // This and the other pointer getters answer null, so code under test that uses a component
    // without checking it needs an override for that getter.
    IComponentFactory* GetComponentFactory() override { return nullptr; }
    ISessionManager2* GetSessionManager() override { return nullptr; }
    IFileManager* GetFileManager() override { return nullptr; }
    IConfConfig* GetConfConfig() override { return nullptr; }
    IWNetwork* GetNetwork() override { return nullptr; }
    IUserManager* GetUserManager() override { return nullptr; }
    IUserManager* GetMainRoomUserManager() override { return nullptr; }
    // RecordingContainer overrides this one to hand out its recording writer and inherits the rest
    // unchanged.
    IConfMsgWriter* GetMsgWriter() override { return nullptr; }
    IWMultiWhiteBoard* CreateWhiteBoard(void* /*parent*/, int /*unused*/) override { return nullptr; }
    IWMultiWhiteBoard* GetWhiteBoard() override { return nullptr; }
    IWExplorer* CreateWExplorer(void* /*parent*/) override { return nullptr; }
    IWExplorer* GetWExplorer() override { return nullptr; }
    IAudioDevice* GetAudioDevice() override { return nullptr; }
    IVideoDevice* GetVideoDevice(int /*channel*/) override { return nullptr; }
    IVideoRenderManager* GetLocalVideoRender(int /*channel*/) override { return nullptr; }
    IVideoRenderManager* GetVideoRenderManager() override { return nullptr; }
    ICameraControl* GetCameraControl() override { return nullptr; }
    IScreenRecorder* GetScreenRecorder() override { return nullptr; }
    IMultiAVMP* GetMultiAVMP() override { return nullptr; }
    // Zero agrees with GetVideoDevice, which has no device for any channel: a loop over the count
    // makes no pass and never meets the null.
    int GetVideoDeviceCount() override { return 0; }
    IVVDevice* GetVVDevice() override { return nullptr; }
    IAVDevManager* GetAVDevManager() override { return nullptr; }
    IFileSvrMsgProcessor* GetFileSvrMsgProcessor() override { return nullptr; }
    // The parameter is a non-const reference but is left as the caller passed it; the same holds
    // for the other Apply calls.
    bool ApplyDocShareParam(DocShareParam& /*param*/) override { return false; }
    bool ApplyNetParam(NetworkParam& /*param*/) override { return false; }
    // The info record is not filled in, so after the null answer it still holds what the caller
    // put there.
    IMediaGraber* StartMediaShare(wchar_t* /*file*/, WMEDIAINFO* /*info*/) override { return nullptr; }
    bool MediaShareNext(wchar_t* /*file*/, WMEDIAINFO* /*info*/) override { return false; }
    IMediaGraber* GetMediaGraber() override { return nullptr; }
    void StopMediaShare() override {}
    bool ApplyMediaShareParam(MediaShareParam& /*param*/) override { return false; }
    bool StartRecvVideo(uint32_t /*user*/, uint32_t /*renderId*/, uint8_t /*channel*/) override {
        return false;
    }
    void StopRecvVideo(uint32_t /*user*/, uint8_t /*channel*/) override {}
    void StartRecvUserAudio(uint32_t /*user*/) override {}
    void StopRecvUserAudio(uint32_t /*user*/) override {}
    IVncHostMP* GetVncHost() override { return nullptr; }
    IVncHostMP* StartVncHost(VNCHostConfig& /*config*/) override { return nullptr; }
    void StopVncHost() override {}
    IVncViewMP* GetVncView() override { return nullptr; }
    IVncViewMP* StartVncView(uint32_t /*remoteUserId*/, VNCViewConfig& /*config*/) override {
        return nullptr;
    }
    void StopVncView() override {}
    IScreenPaint* GetScreenPaint() override { return nullptr; }
    void* GetUserData() override { return nullptr; }
    // The pointer is dropped, and GetUserData goes on answering null.
    void SetUserData(void* /*data*/) override {}
    bool StartVideoDevices(uint8_t /*channel*/) override { return false; }
    bool SetVideoDeviceParam(uint8_t /*channel*/) override { return false; }
    bool ApplyVideoParam(VideoParam& /*param*/) override { return false; }
    void EnableVideoDevices(int8_t /*enable*/) override {}
    bool StartAudioDevices() override { return false; }
    bool ApplyAudioParam(AudioParam& /*param*/) override { return false; }
    bool ApplyCameraParem(CameraParam& /*param*/, uint8_t /*channel*/) override { return false; }
    void SetEntryMode(int /*mode*/) override {}
    int GetEntryMode() override { return 0; }
    void ClearLastError() override {}
    // The code is dropped and GetLastError stays 0, so a test that checks which error was set has
    // to override this setter.
    void SetLastError(uint32_t /*code*/) override {}
    uint32_t GetLastError() override { return 0; }
    // Nothing is appended to the output and the count is 0, so the two agree when the caller
    // passes an empty vector.
    int SearchRoomList(wchar_t* /*text*/, std::vector<RoomInfo>& /*out*/) override { return 0; }
    bool SearchFile(wchar_t* /*text*/, std::list<WFILELISTITEM>& /*out*/) override { return false; }
    // The output string is not cleared; a caller that reuses one sees its old text again.
    void GetPinYinString(std::wstring& /*in*/, std::wstring& /*out*/) override {}
    void CloseShareMediaPage() override {}
    void SyncShareMediaPlayInfo(wchar_t* /*currTimer*/, wchar_t* /*totalTimer*/, int /*playState*/) override {
    }
    // Hands out the member itself, not a copy, so entries a test puts into files are visible here
    // and changes made through the reference last.
    std::list<WFILELISTITEM>& GetRoomFileList() override { return files; }
    std::list<RoomInfo>& GetRoomList() override { return rooms; }
    bool EnableChangeWnd() override { return false; }
    LocalDoMainInfo& GetLocalDomainInfo() override { return domain; }
    void AddRoomListInfo(std::list<RoomInfo>& /*rooms*/) override {}
    // The file list does not change through this or the delete, rename, move and clear calls
    // below; just direct access to files alters it.
    void AddRoomFile(const WFILELISTITEM* /*item*/) override {}
    void DelRoomFile(const _GUID* /*id*/) override {}
    void RenameRoomFile(const _GUID& /*id*/, const wchar_t* /*name*/) override {}
    void MoveFile(const _GUID& /*id*/, const _GUID& /*parent*/) override {}
    void ClearRoomFileList() override {}
    std::list<GroupRoomInfo>& GetGroupRoomList() override { return groupRooms; }
    void AddGroupRoom(const std::list<GroupRoomInfo>& /*rooms*/) override {}
    void DelGroupRoom(std::list<uint32_t>& /*ids*/) override {}
    // Does not search groupRooms, so the answer is false and the output untouched even for a room
    // a test has put in that list.
    bool GetGroupRoomInfo(uint32_t /*id*/, GroupRoomInfo& /*out*/) override { return false; }
    void UpdateGroupRoomInfo(const GroupRoomInfo& /*room*/) override {}
    void GetKeyCode(std::string& /*out*/) override {}
    void SetKeyCode(const char* /*code*/) override {}
    bool IsInGroupRoom() override { return false; }
    // The three session ids are dropped here and read back as 0, whatever was set before.
    void SetLoginSessionID(uint16_t /*id*/) override {}
    void SetMainSessionID(uint16_t /*id*/) override {}
    void SetMainRoomSessionID(uint16_t /*id*/) override {}
    uint16_t GetLoginSessionID() override { return 0; }
    uint16_t GetMainSessionID() override { return 0; }
    uint16_t GetMainRoomSessionID() override { return 0; }
    void CloseLoginSession() override {}
    void CloseMainSession() override {}
    void CloseMainRoomSessionID() override {}
    bool GetRoomInfoByLoginRoomNo(uint32_t /*number*/, RoomInfo& /*out*/) override { return false; }
    bool GetRoomInfoByRoomID(uint32_t /*id*/, RoomInfo& /*out*/) override { return false; }
    bool DelRoom(uint32_t /*id*/) override { return false; }
    bool SetCurrentRoomByRoomID(uint32_t /*id*/) override { return false; }
    void SetCurrentRoom(const RoomInfo& /*room*/) override {}
    // Returns the same object as GetProcessingRoomInfo. A write through either reference shows in
    // both, so a test that must tell the current room from the one being processed has to override
    // one of them.
    RoomInfo& GetCurrentRoom() override { return room; }
    void SetProcessingRoomInfo(const RoomInfo& /*room*/) override {}
    RoomInfo& GetProcessingRoomInfo() override { return room; }
    // Null, although GetCurrentRoom refers to a real record: there is no main room here to fall
    // back on.
    RoomInfo* GetMainRoomInfo() override { return nullptr; }
    RoomSrvInfo* GetRoomSrvInfo() override { return nullptr; }
    RoomSrvInfo* GetMainRoomSrvInfo() override { return nullptr; }
    RoomConfig* GetRoomConfig() override { return nullptr; }
    RoomConfig* GetMainRoomConfig() override { return nullptr; }
    void OnTimer(uint32_t /*id*/) override {}
    void OnDeviceChange(uint64_t /*wParam*/, int64_t /*lParam*/) override {}
    // The pointer is not kept, so the service stays wholly the caller's and GetWebService still
    // answers null.
    void SetWebService(CWebService* /*service*/) override {}
    CWebService* GetWebService() override { return nullptr; }
    void SetWBRoot(const WFILELISTITEM* /*item*/) override {}
    // Writes nothing to the output, so the caller's record must be initialised before the call if
    // it is read afterwards.
    void GetWBRoot(WFILELISTITEM& /*out*/) override {}
    bool CreateAudioDeviceCom() override { return false; }
    void DestroyAudioDeviceCom() override {}
    bool CreateVideoDeviceCom() override { return false; }
    void DestroyVideoDeviceCom() override {}
    bool CreateAVDeviceManagerCom() override { return false; }
    void DestroyAVDeviceManagerCom() override {}
    bool IsWebLogin() override { return false; }
    void SetWebLogin(int8_t /*login*/) override {}
    void SetInMeeting(int8_t /*inMeeting*/) override {}
    bool IsInMeeting() override { return false; }
    // With this and IsHostUser both false, the local user counts as neither, and code reserved for
    // those roles is skipped.
    bool IsDataUser() override { return false; }
    bool IsHostUser() override { return false; }
    // Builds a fresh value-initialised page on each call; a page passed to SetMeetingListPage is
    // not remembered.
    MeetingListPage GetMeetingListPage() override { return {}; }
    void SetMeetingListPage(const MeetingListPage& /*page*/) override {}

    // Public so that a test can prepare or inspect the lists without the interface. References
    // handed out by the getters stay valid as long as the container lives.
    std::list<WFILELISTITEM> files;
    std::list<RoomInfo> rooms;
    std::list<GroupRoomInfo> groupRooms;
    LocalDoMainInfo domain;
    // One record serves both the current and the processing room; SetCurrentRoom and
    // SetProcessingRoomInfo leave it alone.
    RoomInfo room;
};

}  // namespace kvtest
