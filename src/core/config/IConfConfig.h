// The one configuration of the client: every setting as a plain record, copied out with the
// Read operations and in with the Write operations (which save their section at once).
// The slot order of this table is fixed; callers on other threads are serialised inside.
#pragma once

#include "core/config/ConfigRecords.h"

#include <cstdint>
#include <map>
#include <string>

struct RoomConfig;

class IConfConfig {
public:
    virtual bool IsHardwareClient() = 0;
    virtual bool InitConfig() = 0;
    virtual bool LoadConfig(void* module) = 0;
    virtual bool SaveConfig() = 0;
    virtual bool GetDefaultAudioParam(AudioParam& param) = 0;
    virtual bool GetDefaultVideoParam(VideoParam& param) = 0;
    virtual bool ReadClientConfig(ClientConfig& config) = 0;
    // Narrows the client settings to a room's; returns the room's window mode.
    virtual int AdjustByRoomConfig(RoomConfig& room) = 0;
    virtual bool WriteClientConfig(const ClientConfig& config) = 0;
    virtual bool ReadLoginParam(LoginParam& param) = 0;
    virtual bool WriteLoginParam(const LoginParam& param) = 0;
    // True when the last write of the login record could not keep its password, or remove
    // it, because the credential store refused (none is running): the password is not kept.
    virtual bool PasswordStoreRefused() = 0;
    // Fills LoginAddrLink with the front-server address list ("TCP:host:port;...").
    virtual bool MakeLoginAddrLink(LoginParam& login, NetworkParam& net) = 0;
    virtual bool ReadSysParam(SysParam& param) = 0;
    virtual bool WriteSysParam(const SysParam& param) = 0;
    virtual bool ReadNetParam(NetworkParam& param) = 0;
    virtual bool WriteNetParam(const NetworkParam& param) = 0;
    virtual bool GetDefaultNetParam(NetworkParam& param) = 0;
    virtual bool ReadAVParam(AVParam& param) = 0;
    virtual bool WriteAVParam(const AVParam& param) = 0;
    virtual bool ReadVideoParam(VideoParam& param, uint8_t channel) = 0;
    virtual bool WriteVideoParam(const VideoParam& param, uint8_t channel) = 0;
    virtual bool ReadAudioParam(AudioParam& param) = 0;
    virtual bool WriteAudioParam(const AudioParam& param) = 0;
    virtual bool ReadCameraParam(CameraParam& param, uint8_t channel) = 0;
    virtual bool WriteCameraParam(const CameraParam& param, uint8_t channel) = 0;
    virtual bool ReadFileParam(FileParam& param) = 0;
    virtual bool WriteFileParam(const FileParam& param) = 0;
    virtual bool ReadRecordParam(RecordParam& param) = 0;
    virtual bool WriteRecordParam(const RecordParam& param) = 0;
    virtual bool WriteCaptionParam(const CaptionParam& param) = 0;
    virtual bool ReadCaptionParam(CaptionParam& param) = 0;
    virtual bool WriteLocalRecordParam(const LocalRecordParam& param) = 0;
    virtual bool ReadLocalRecordParam(LocalRecordParam& param) = 0;
    virtual bool WriteMediaShareParam(const MediaShareParam& param) = 0;
    virtual bool ReadMediaShareParam(MediaShareParam& param) = 0;
    virtual bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool WriteMsgNotifyParam(const MsgNotifyParam& param) = 0;
    virtual bool ReadMsgNotifyParam(MsgNotifyParam& param) = 0;
    virtual bool GetDefaultOSDParam(VideoOSDParam& param) = 0;
    virtual bool WriteOSDParam(const VideoOSDParam& param) = 0;
    virtual bool ReadOSDParam(VideoOSDParam& param) = 0;
    virtual bool SearchP2PSoftware(std::map<uint32_t, std::wstring>& found) = 0;
    virtual bool WriteDocShareParam(const DocShareParam& param) = 0;
    virtual bool ReadDocShareParam(DocShareParam& param) = 0;
    virtual bool GetDefaultHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool WriteHotKeyDefParam(const HotKeyDef& param) = 0;
    virtual bool ReadHotKeyDefParam(HotKeyDef& param) = 0;
    virtual bool ReadAppCustomParam(const char* name, std::string& value) = 0;
    virtual bool ReadRegParam(RegParam& param) = 0;
    virtual bool WriteRegParam(const RegParam& param) = 0;
    virtual bool SaveRegParam() = 0;
    virtual bool ReadAddMeetingParam(AddMeetingParam& param) = 0;
    virtual bool WriteAddMeetingParam(const AddMeetingParam& param) = 0;
    virtual bool SaveAddMeetingParam() = 0;
    virtual bool ReadUIConfig(UIConfig& config) = 0;
    virtual bool WriteUIConfig(const UIConfig& config) = 0;
    virtual bool SaveUIConfig() = 0;
    virtual bool ReadThirdLgoin(const wchar_t* name, ST_THIRD_LOGIN& out) = 0;
    virtual bool ReadThirdContacts(const wchar_t* name, ThirdContactsConfig& out) = 0;
    virtual ~IConfConfig() = default;
};
