// The meeting's data container as the rest of the core and the user interface see it: every
// component, room record, participant list, session id and device operation of a meeting.
// Main thread only. Operations answer true or false, or a pointer that is null when the
// component is missing or its creation failed; the slot order is fixed.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "core/records/ConfParams.h"
#include "core/records/RoomRecords.h"
#include "interfaces/IFileManager.h"
#include "keystone/baselib/WGuid.h"

// The interface passes these as pointers or references, so code that calls into one must include
// its header, as ConfEventSink.cpp does for ISessionManager2.
class IComponentFactory;
class ISessionManager2;
class IConfConfig;
class IWNetwork;
class IUserManager;
class IConfMsgWriter;
class IWMultiWhiteBoard;
class IWExplorer;
class IAudioDevice;
class IVideoDevice;
class IVideoRenderManager;
class ICameraControl;
class IScreenRecorder;
class IMultiAVMP;
class IVVDevice;
class IAVDevManager;
class IFileSvrMsgProcessor;
class IMediaGraber;
class IVncHostMP;
class IVncViewMP;
class IScreenPaint;
class CWebService;
struct WMEDIAINFO;
struct VNCHostConfig;
struct VNCViewConfig;

// The last page of the web meeting list.
struct MeetingListPage {
    // The zero defaults make a fresh record read as page 0 of 0, so check PageSize before dividing
    // by it.
    int32_t PageNo = 0;
    int32_t PageSize = 0;
    int32_t PageCount = 0;
    int32_t TotalCount = 0;
};

// Callers bind to virtual slots by position. A method inserted in the middle shifts all that
// follow, and code built against the former order would then call the wrong one.
class IConfDataContainer {
public:
    // Meeting life and components.
    virtual bool InitRoom() = 0;
    virtual void ExitRoom() = 0;
    virtual bool CreateComponent() = 0;
    virtual bool InitFileManagerComponent() = 0;
    // The login state itself is held by CFileSvrMsgProcessor, which sets it when OnLoginResult
    // reports error 0.
    virtual bool LoginFileServer(uint32_t roomId) = 0;
    // A later failed login does not reset the processor's login flag; it drops through
    // SetBeLogined(false).
    virtual void LogoutFileServer() = 0;
    virtual void ReleaseFileManagerComponet() = 0;
    virtual void DestroyComponent() = 0;
    virtual bool ReadySwitchGroupRoom(uint32_t groupRoomId) = 0;
    virtual bool SwitchGroupRoom() = 0;
    virtual bool ReadySwitchMainRoom() = 0;
    virtual bool SwitchMainRoom() = 0;

    virtual IComponentFactory* GetComponentFactory() = 0;
    // The event sink asks for this on each session notification and drains nothing when it is
    // null.
    virtual ISessionManager2* GetSessionManager() = 0;
    virtual IFileManager* GetFileManager() = 0;
    virtual IConfConfig* GetConfConfig() = 0;
    virtual IWNetwork* GetNetwork() = 0;
    virtual IUserManager* GetUserManager() = 0;
    virtual IUserManager* GetMainRoomUserManager() = 0;
    // Fetched anew for each data event; while it is null, incoming session data is dropped.
    virtual IConfMsgWriter* GetMsgWriter() = 0;
    virtual IWMultiWhiteBoard* CreateWhiteBoard(void* parent, int unused) = 0;
    virtual IWMultiWhiteBoard* GetWhiteBoard() = 0;
    virtual IWExplorer* CreateWExplorer(void* parent) = 0;
    virtual IWExplorer* GetWExplorer() = 0;
    virtual IAudioDevice* GetAudioDevice() = 0;
    // A channel below 0 or not below the device count gives channel 0's entry.
    virtual IVideoDevice* GetVideoDevice(int channel) = 0;
    virtual IVideoRenderManager* GetLocalVideoRender(int channel) = 0;
    virtual IVideoRenderManager* GetVideoRenderManager() = 0;
    virtual ICameraControl* GetCameraControl() = 0;
    virtual IScreenRecorder* GetScreenRecorder() = 0;
    virtual IMultiAVMP* GetMultiAVMP() = 0;
    // Bounds the channel of GetVideoDevice: with a count of 2, channels 0 and 1 have their own
    // entries, while 2 or -1 yields channel 0's.
    virtual int GetVideoDeviceCount() = 0;
    virtual IVVDevice* GetVVDevice() = 0;
    virtual IAVDevManager* GetAVDevManager() = 0;
    virtual IFileSvrMsgProcessor* GetFileSvrMsgProcessor() = 0;

    // Media and settings.
    virtual bool ApplyDocShareParam(DocShareParam& param) = 0;
    virtual bool ApplyNetParam(NetworkParam& param) = 0;
    virtual IMediaGraber* StartMediaShare(wchar_t* file, WMEDIAINFO* info) = 0;
    virtual bool MediaShareNext(wchar_t* file, WMEDIAINFO* info) = 0;
    virtual IMediaGraber* GetMediaGraber() = 0;
    virtual void StopMediaShare() = 0;
    virtual bool ApplyMediaShareParam(MediaShareParam& param) = 0;
    // The channel is eight bits wide here but an int in GetVideoDevice, so a -1 passed along would
    // arrive as 255.
    virtual bool StartRecvVideo(uint32_t user, uint32_t renderId, uint8_t channel) = 0;
    virtual void StopRecvVideo(uint32_t user, uint8_t channel) = 0;
    virtual void StartRecvUserAudio(uint32_t user) = 0;
    virtual void StopRecvUserAudio(uint32_t user) = 0;
    virtual IVncHostMP* GetVncHost() = 0;
    virtual IVncHostMP* StartVncHost(VNCHostConfig& config) = 0;
    virtual void StopVncHost() = 0;
    virtual IVncViewMP* GetVncView() = 0;
    virtual IVncViewMP* StartVncView(uint32_t remoteUserId, VNCViewConfig& config) = 0;
    virtual void StopVncView() = 0;
    virtual IScreenPaint* GetScreenPaint() = 0;
    // The pointer is untyped, so the reader must cast it back to exactly the type that was given
    // to SetUserData.
    virtual void* GetUserData() = 0;
    virtual void SetUserData(void* data) = 0;
    virtual bool StartVideoDevices(uint8_t channel) = 0;
    virtual bool SetVideoDeviceParam(uint8_t channel) = 0;
    virtual bool ApplyVideoParam(VideoParam& param) = 0;
    virtual void EnableVideoDevices(int8_t enable) = 0;
    virtual bool StartAudioDevices() = 0;
    virtual bool ApplyAudioParam(AudioParam& param) = 0;
    virtual bool ApplyCameraParem(CameraParam& param, uint8_t channel) = 0;
    virtual void SetEntryMode(int mode) = 0;
    virtual int GetEntryMode() = 0;
    virtual void ClearLastError() = 0;
    virtual void SetLastError(uint32_t code) = 0;
    virtual uint32_t GetLastError() = 0;

    // Rooms and files.
    virtual int SearchRoomList(wchar_t* text, std::vector<RoomInfo>& out) = 0;
    virtual bool SearchFile(wchar_t* text, std::list<WFILELISTITEM>& out) = 0;
    virtual void GetPinYinString(std::wstring& in, std::wstring& out) = 0;
    virtual void CloseShareMediaPage() = 0;
    virtual void SyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) = 0;
    // Returns a reference, not a copy. Erasing a std::list element invalidates iterators to it, so
    // a loop that removes the current entry must step past it first.
    virtual std::list<WFILELISTITEM>& GetRoomFileList() = 0;
    virtual std::list<RoomInfo>& GetRoomList() = 0;
    // Whether the local user may change the meeting window's layout.
    virtual bool EnableChangeWnd() = 0;
    virtual LocalDoMainInfo& GetLocalDomainInfo() = 0;
    virtual void AddRoomListInfo(std::list<RoomInfo>& rooms) = 0;
    // CFileSvrMsgProcessor passes the address of an item inside a temporary report, so an
    // implementation has to copy what it keeps. CConfEventSink forwards folders here too, and does
    // not filter out null.
    virtual void AddRoomFile(const WFILELISTITEM* item) = 0;
    // The id points into the same kind of temporary report and must be compared by value. Folder
    // removals from CConfEventSink arrive here as well.
    virtual void DelRoomFile(const _GUID* id) = 0;
    // Both callers pass on only renames with result 0. CFileSvrMsgProcessor also withholds a null
    // name; CConfEventSink does not.
    virtual void RenameRoomFile(const _GUID& id, const wchar_t* name) = 0;
    // The callers supply the reply's target id as parent, and only when the result is 0.
    virtual void MoveFile(const _GUID& id, const _GUID& parent) = 0;
    virtual void ClearRoomFileList() = 0;
    virtual std::list<GroupRoomInfo>& GetGroupRoomList() = 0;
    virtual void AddGroupRoom(const std::list<GroupRoomInfo>& rooms) = 0;
    virtual void DelGroupRoom(std::list<uint32_t>& ids) = 0;
    // Fills the caller's own record, so check the answer before reading it; edits to that record
    // go back through UpdateGroupRoomInfo.
    virtual bool GetGroupRoomInfo(uint32_t id, GroupRoomInfo& out) = 0;
    virtual void UpdateGroupRoomInfo(const GroupRoomInfo& room) = 0;
    // Fills a string owned by the caller, which therefore stays valid after a later SetKeyCode.
    virtual void GetKeyCode(std::string& out) = 0;
    // A null code changes nothing.
    virtual void SetKeyCode(const char* code) = 0;
    virtual bool IsInGroupRoom() = 0;

    // Sessions: 0 means none.
    virtual void SetLoginSessionID(uint16_t id) = 0;
    virtual void SetMainSessionID(uint16_t id) = 0;
    // The event sink reads this id again for each data event, so a change takes effect even in the
    // middle of a drain.
    virtual void SetMainRoomSessionID(uint16_t id) = 0;
    virtual uint16_t GetLoginSessionID() = 0;
    virtual uint16_t GetMainSessionID() = 0;
    // Decides who gets session data: if this returns 7, data from session 7 goes to the main-room
    // callback and data from session 9 to the current one.
    virtual uint16_t GetMainRoomSessionID() = 0;
    virtual void CloseLoginSession() = 0;
    virtual void CloseMainSession() = 0;
    virtual void CloseMainRoomSessionID() = 0;

    // Room number and room id are both plain uint32_t, so the compiler will not notice one passed
    // to the lookup meant for the other.
    virtual bool GetRoomInfoByLoginRoomNo(uint32_t number, RoomInfo& out) = 0;
    virtual bool GetRoomInfoByRoomID(uint32_t id, RoomInfo& out) = 0;
    virtual bool DelRoom(uint32_t id) = 0;
    virtual bool SetCurrentRoomByRoomID(uint32_t id) = 0;
    virtual void SetCurrentRoom(const RoomInfo& room) = 0;
    virtual RoomInfo& GetCurrentRoom() = 0;
    virtual void SetProcessingRoomInfo(const RoomInfo& room) = 0;
    virtual RoomInfo& GetProcessingRoomInfo() = 0;
    // A pointer, unlike the reference from GetCurrentRoom, so test it for null before use.
    virtual RoomInfo* GetMainRoomInfo() = 0;
    virtual RoomSrvInfo* GetRoomSrvInfo() = 0;
    virtual RoomSrvInfo* GetMainRoomSrvInfo() = 0;
    virtual RoomConfig* GetRoomConfig() = 0;
    virtual RoomConfig* GetMainRoomConfig() = 0;
    // CConfEventSink does not call this: message 198 goes to the OnTimer of the current event
    // callback.
    virtual void OnTimer(uint32_t id) = 0;
    // Message 537: the audio devices may have changed.
    virtual void OnDeviceChange(uint64_t wParam, int64_t lParam) = 0;
    virtual void SetWebService(CWebService* service) = 0;
    virtual CWebService* GetWebService() = 0;
    // A null entry changes nothing.
    virtual void SetWBRoot(const WFILELISTITEM* item) = 0;
    // Nothing is returned to show whether an entry was set, so give the record a known value
    // before the call.
    virtual void GetWBRoot(WFILELISTITEM& out) = 0;

    // Device components.
    virtual bool CreateAudioDeviceCom() = 0;
    // Fetch the device again through GetAudioDevice after this call instead of keeping an earlier
    // pointer; the getter answers null when the component is missing.
    virtual void DestroyAudioDeviceCom() = 0;
    virtual bool CreateVideoDeviceCom() = 0;
    virtual void DestroyVideoDeviceCom() = 0;
    virtual bool CreateAVDeviceManagerCom() = 0;
    virtual void DestroyAVDeviceManagerCom() = 0;

    virtual bool IsWebLogin() = 0;
    virtual void SetWebLogin(int8_t login) = 0;
    virtual void SetInMeeting(int8_t inMeeting) = 0;
    virtual bool IsInMeeting() = 0;
    // The local participant presents (DataState 2), or is the host (Right 3).
    virtual bool IsDataUser() = 0;
    virtual bool IsHostUser() = 0;
    // Returned by value: changing the result has no effect on the container until it is passed to
    // SetMeetingListPage.
    virtual MeetingListPage GetMeetingListPage() = 0;
    virtual void SetMeetingListPage(const MeetingListPage& page) = 0;

    // Virtual so that an owner can delete an implementation through this interface; CConfEventSink
    // and CFileSvrMsgProcessor keep plain pointers and never delete it.
    virtual ~IConfDataContainer() = default;
};
