// The client's configuration: built-in defaults, the product's client settings and sign-in
// providers from "config.xml" ("root", read only), the address-book providers from
// "third_config.xml", and the user's settings sections of "config.xml" ("Root") through the
// XML store. Owned by the application; every operation may be called from any thread (the
// web-service actions call it on their worker) and is serialised by one lock.
#pragma once

#include "core/config/IConfConfig.h"
#include "core/config/XmlPersist.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class CredentialStore;
}

class CConfConfig : public IConfConfig {
public:
    // `store` (borrowed, may be null) keeps the account and proxy passwords.
    explicit CConfConfig(platform::CredentialStore* store = nullptr);
    ~CConfConfig() override;

    bool IsHardwareClient() override;
    bool InitConfig() override;
    // Reads both files and every section; true whatever was found.
    bool LoadConfig(void* module) override;
    // Writes every section but "UI" in one replacement of the file.
    bool SaveConfig() override;
    bool GetDefaultAudioParam(AudioParam& param) override;
    bool GetDefaultVideoParam(VideoParam& param) override;
    bool ReadClientConfig(ClientConfig& config) override;
    int AdjustByRoomConfig(RoomConfig& room) override;
    bool WriteClientConfig(const ClientConfig& config) override;
    bool ReadLoginParam(LoginParam& param) override;
    bool WriteLoginParam(const LoginParam& param) override;
    bool PasswordStoreRefused() override;
    // Resolves names without holding the configuration's lock.
    bool MakeLoginAddrLink(LoginParam& login, NetworkParam& net) override;
    bool ReadSysParam(SysParam& param) override;
    bool WriteSysParam(const SysParam& param) override;
    bool ReadNetParam(NetworkParam& param) override;
    bool WriteNetParam(const NetworkParam& param) override;
    bool GetDefaultNetParam(NetworkParam& param) override;
    bool ReadAVParam(AVParam& param) override;
    bool WriteAVParam(const AVParam& param) override;
    bool ReadVideoParam(VideoParam& param, uint8_t channel) override;
    bool WriteVideoParam(const VideoParam& param, uint8_t channel) override;
    bool ReadAudioParam(AudioParam& param) override;
    bool WriteAudioParam(const AudioParam& param) override;
    bool ReadCameraParam(CameraParam& param, uint8_t channel) override;
    bool WriteCameraParam(const CameraParam& param, uint8_t channel) override;
    bool ReadFileParam(FileParam& param) override;
    bool WriteFileParam(const FileParam& param) override;
    bool ReadRecordParam(RecordParam& param) override;
    bool WriteRecordParam(const RecordParam& param) override;
    bool WriteCaptionParam(const CaptionParam& param) override;
    bool ReadCaptionParam(CaptionParam& param) override;
    bool WriteLocalRecordParam(const LocalRecordParam& param) override;
    bool ReadLocalRecordParam(LocalRecordParam& param) override;
    bool WriteMediaShareParam(const MediaShareParam& param) override;
    bool ReadMediaShareParam(MediaShareParam& param) override;
    bool GetDefaultMsgNotifyParam(MsgNotifyParam& param) override;
    bool WriteMsgNotifyParam(const MsgNotifyParam& param) override;
    bool ReadMsgNotifyParam(MsgNotifyParam& param) override;
    bool GetDefaultOSDParam(VideoOSDParam& param) override;
    bool WriteOSDParam(const VideoOSDParam& param) override;
    bool ReadOSDParam(VideoOSDParam& param) override;
    bool SearchP2PSoftware(std::map<uint32_t, std::wstring>& found) override;
    bool WriteDocShareParam(const DocShareParam& param) override;
    bool ReadDocShareParam(DocShareParam& param) override;
    bool GetDefaultHotKeyDefParam(HotKeyDef& param) override;
    bool WriteHotKeyDefParam(const HotKeyDef& param) override;
    bool ReadHotKeyDefParam(HotKeyDef& param) override;
    bool ReadAppCustomParam(const char* name, std::string& value) override;
    bool ReadRegParam(RegParam& param) override;
    bool WriteRegParam(const RegParam& param) override;
    bool SaveRegParam() override;
    bool ReadAddMeetingParam(AddMeetingParam& param) override;
    bool WriteAddMeetingParam(const AddMeetingParam& param) override;
    bool SaveAddMeetingParam() override;
    bool ReadUIConfig(UIConfig& config) override;
    bool WriteUIConfig(const UIConfig& config) override;
    bool SaveUIConfig() override;
    bool ReadThirdLgoin(const wchar_t* name, ST_THIRD_LOGIN& out) override;
    bool ReadThirdContacts(const wchar_t* name, ThirdContactsConfig& out) override;

    // `first` is kept for its owner; the configuration folder becomes `second` ending in "/"
    // (an empty one means the working directory).
    virtual void SetConfigPath(std::wstring first, std::wstring second);

    // With `on`, every save replaces "config.xml" on a saver thread instead of the caller's:
    // the owner that runs the client on a main loop turns it on at start-up, so that the
    // settings the join and the windows store never hold the loop up while the disk syncs.
    // Off by default (each save is on disk when its call returns).
    void SetSaveInBackground(bool on);
    // Waits until every save handed to the saver is on disk; false when the last one failed.
    bool FlushSaves();

    static constexpr uint8_t kChannels = 6;

private:
    void initDefaults();
    void loadClientConfig();
    void loadThirdContacts();
    void loadSections();
    bool saveSections();  // every section of SaveConfig, "UI" excepted
    bool saveLogin();
    bool saveSys();
    bool saveNetwork();
    bool saveAV();
    bool saveVideos();
    bool saveAudio();
    bool saveCameras();
    bool saveFile();
    bool saveRecord();
    bool saveCaption();
    bool saveLocalRecord();
    bool saveMediaShare();
    bool saveMsgNotify();
    bool saveOSD();
    bool saveDocShare();
    bool saveHotKey();
    bool saveUI();
    std::string fileInConfigDir(const char* name) const;
    MsgNotifyParam defaultMsgNotify() const;

    std::mutex m_mutex;
    CXmlPersist m_persist;
    std::wstring m_firstPath;
    std::wstring m_configDir;
    void* m_module = nullptr;
    ClientConfig m_client;
    LoginParam m_login;
    bool m_passwordRefused = false;
    SysParam m_sys;
    NetworkParam m_net;
    AVParam m_av;
    std::array<VideoParam, kChannels> m_video;
    AudioParam m_audio;
    std::array<CameraParam, kChannels> m_camera;
    FileParam m_file;
    RecordParam m_record;
    CaptionParam m_caption;
    LocalRecordParam m_localRecord;
    MediaShareParam m_mediaShare;
    MsgNotifyParam m_msgNotify;
    VideoOSDParam m_osd;
    DocShareParam m_docShare;
    HotKeyDef m_hotKey;
    RegParam m_reg;
    AddMeetingParam m_addMeeting;
    UIConfig m_ui;
    std::vector<ThirdContactsConfig> m_thirdContacts;
};
