// The configuration's records: the product's client settings ("root" of "config.xml"), the
// sign-in and address-book providers, and one record per user-settings section. Plain values
// with their built-in defaults, copied whole in and out of the configuration. Wide texts are
// 32-bit characters; byte texts are UTF-8 unless a field says otherwise.
#pragma once

#include "core/records/ConfParams.h"
#include "keystone/wnetwork/WNetwork.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One sign-in provider ("ThirdLogin"/"Third" of "root"): "Google" or "Facebook".
struct ST_THIRD_LOGIN {
    std::wstring ThirdName;
    std::wstring ClientID;
    std::wstring ClientSecret;
    std::wstring Scope;
    std::wstring RedirectUrl;
    std::wstring OAuthUrl;
    std::wstring TokenUrl;
    std::wstring ResultUrl;
};

// One address-book import provider of "third_config.xml".
struct ThirdContactsConfig {
    std::wstring ThirdName;
    std::wstring RedirectUrl;
    std::wstring OAuthUrl;
    std::wstring TokenUrl;
    std::wstring ResultUrl;
    std::wstring ResultRequestHeader;
};

// The product's client settings; only ever read from the file.
struct ClientConfig {
    std::wstring BuildNum;
    std::wstring Version = L"03.08.03.05";
    std::wstring GroupName = L"Korvani";
    std::wstring ProductName = L"KorvaniDesktop";
    std::wstring ProductID = L"KVS001";
    uint16_t FrontSrvAppID = 20;
    uint16_t RoomAppID = 11;
    int32_t ProductSeries = 1;
    int32_t ClientType = 1;
    int32_t TerminalType = 1;  // 2: a hardware client
    int32_t DownloadBitrate = 1000;
    int32_t ClientMode = 1;
    // The join sequence names the video channels from the container's VV device when set.
    int8_t UseVVDevice = 0;
    int8_t SupportScreenDevice = 0;
    int8_t ShowUserListTree = 0;
    int8_t OverlayNameOnLocalVideo = 1;
    int8_t OverlayNameOnRemoteVideo = 0;
    int32_t InitWndMode = 1;
    int32_t InitWndVideoRelayID = 0;
    int32_t InitWndDataActive = 1;
    int32_t MaxVideoSplitCount = 16;
    std::wstring AdConfig;
    std::vector<std::string> DefaultServerList;  // front-server names or dotted addresses
    std::map<std::string, std::string> AppCustomParam;
    int8_t EnableWB = 1;
    int8_t EnableWEB = 1;
    int8_t EnableVNC = 1;
    int8_t EnableMedia = 1;
    int8_t EnableChat = 1;
    int8_t EnableFile = 1;
    int8_t EnableVote = 1;
    int8_t EnableAudio = 1;
    int8_t EnableVideo = 1;
    int8_t SupportMultiVideoChannel = 1;
    int8_t SupportDualMode = 1;
    int8_t SupportAVMix = 1;
    uint8_t RoomWndMode = 0;
    uint32_t MaxAudioBrdCount = 300;
    uint32_t MaxVideoBrdCount = 300;
    uint32_t MaxVideoRcvCountChair = 300;
    uint32_t MaxVideoRcvCountAttender = 300;
    uint32_t MaxVideoWidth = 720;
    uint32_t MaxVideoHeight = 576;
    uint32_t MaxVideoBitrate = 512;
    uint32_t MaxFrameRate = 30;
    uint32_t MaxMediaBitrate = 256;
    std::string WebServices;
    std::string T5Services;
    std::string ImServices;
    std::vector<ST_THIRD_LOGIN> ThirdLoginList;
    uint32_t ClientLimit = 0;
};

// Section "Login" plus the run-time fields of a sign-in.
struct LoginParam {
    int8_t SetServerAddr = 0;  // use LastServerAddr instead of the default server list
    std::vector<std::wstring> ServerAddrList;
    std::wstring LastServerAddr;
    std::vector<std::wstring> UserNameList;
    std::wstring LastUserName;
    std::string UserPwd;       // kept in the credential store, only when SavePwd is set
    std::string RoomPassword;  // not saved
    int8_t UnRegister = 0;
    int8_t SavePwd = 0;
    int32_t UserLoginType = 1;  // not saved
    std::string LoginAddrLink;  // made by MakeLoginAddrLink; not saved
    uint32_t LoginRoomID = 0;
    int8_t AutoLogin = 0;
    int8_t IsNeedMD5Encode = 1;
    std::wstring KeyCode;      // not saved
    std::wstring DisplayName;  // not saved
    std::vector<std::wstring> NickNameList;
    std::wstring WebServiceAddr;  // endpoints separated by ';'
    int32_t AccountType = 1;
    std::wstring T5ServiceAddr;  // host:port
    std::wstring ImServiceAddr;  // host:port
};

// Section "Network". The proxy password is kept in the credential store.
struct NetworkParam {
    int8_t SetServerPort = 0;
    int32_t ServerPort = 1089;
    int8_t UseProxy = 0;
    WNET_PROXY Proxy = {WNET_PROXY_SOCKS5, {}, 1080, {}, {}};
    int8_t QOS = 0;
    int8_t PreferLoginIP = 1;
    int8_t ReusePort = 1;
    int32_t MTU = 1024;
};

// Section "System".
struct SysParam {
    uint16_t Language = 1;
    int8_t NotifyP2PSW = 1;
    std::string UpgradeSilentVersion;
    int8_t AutoRun = 0;
    int8_t ShowDept = 0;
};

// Sections "Cam0" to "Cam5"; DevIndex defaults to the channel number.
struct CameraParam {
    int32_t DevIndex = 0;
    int32_t CameraType = 0;
    int32_t ControlPort = 0;
    int32_t BaudRate = 9600;
    int32_t AddrCode = 1;
};

// Section "File".
struct FileParam {
    std::wstring DownloadPath;     // default: the configuration folder + "RecvFiles"
    std::wstring FileFixedFolder;  // read, never saved
};

// Section "Record".
struct RecordParam {
    int32_t RecordType = 2;
    int32_t RecordQuality = 2;
    int32_t RecordProfile = 2;
    int32_t RecordRect = 1;
    int32_t RecordLeft = 0;
    int32_t RecordTop = 0;
    int32_t RecordWidth = 0;
    int32_t RecordHeight = 0;
    int8_t ClipUponWnd = 0;
    int8_t RecordAudio = 1;
    int8_t RecordVideo = 1;
    int8_t RecordChat = 1;
    int8_t RecordWB = 1;
    int8_t RecordWE = 1;
    int8_t RecordVNC = 1;
    int32_t MaxFileSize = 500;
    std::wstring RecordPath;  // default: the configuration folder + "Record"
};

// Section "SubTitles".
struct CaptionParam {
    int32_t ScrollSpeed = 100;
    int32_t Color = 0xFF0000;
    int32_t RollCount = 3;
    int32_t Duration = 0;
    std::vector<std::wstring> SubTitles;
};

// Section "AVSetting".
struct AVParam {
    int32_t VideoPollTime = 15;
    int32_t VideoDispMode = 3;
    int8_t OpenScreenDevice = 0;
    int8_t VNCShareStopVideoBrd = 0;
    int8_t MediaShareStopVideoBrd = 1;
    int32_t LastAudioCapDevCount = 0;
    int32_t LastAudioPlayDevCount = 0;
    std::wstring PhotoSavePath;  // default: the configuration folder + "Photo"
    std::wstring
        TestSoundAudioPath;  // default: the configuration folder + "Sound/LoopyMusic.wav"; never saved
    int32_t DefaultVideoCapIndex = 0;
};

// Section "LocalRecord".
struct LocalRecordParam {
    int8_t Enable = 0;
    int8_t RecordAudio = 1;
    int8_t RecordVideo = 1;
    std::wstring RecordPath;  // default: the configuration folder + "LocalRecord"
    int32_t SaveDays = 7;
    int32_t MaxFileSize = 500;
};

// Section "MediaShare".
struct MediaShareParam {
    int32_t AudioCodec = 7;
    int32_t AudioFEC = 1;
    int32_t VideoCodec = 3;
    int32_t VideoFrameRate = 15;
    int32_t VideoBitrate = 128000;
    int8_t ShareAudio = 1;
    int8_t ShareVideo = 1;
    int8_t UseRawVideoSize = 0;
    int8_t AutoAdjust = 1;
    int8_t ShowPlayList = 1;
    std::vector<std::wstring> PlayList;
};

// Section "MsgNotify". The sound and chat paths default to files in the data folder.
struct MsgNotifyParam {
    int8_t MsgFlashWnd = 1;
    int8_t MsgAudioNotify = 0;
    int8_t MsgPopupWindow = 0;
    int8_t ChatMsgHotShow = 1;
    std::wstring MsgAudioPath;
    int8_t KnockWndNotify = 1;
    int8_t KnockAudioNotify = 1;
    std::wstring KnockAudioPath;
    int8_t ShowUserTips = 0;
    int8_t SaveChatMsg = 0;
    std::wstring ChatMsgSavePath;
};

// Section "OSD": the texts drawn over the local video.
struct VideoOSDParam {
    int32_t DateTimePos = 3;
    int32_t DateTimeSize = 2;
    int32_t DateTimeColor = 0xFF8000;
    int32_t UserNamePos = 1;
    int32_t UserNameSize = 2;
    int32_t UserNameColor = 0xFF8000;
};

// Section "DocShare".
struct DocShareParam {
    int32_t OutType = 2;
    int8_t SaveNotify = 1;
    int8_t SaveInServer = 0;
};

// Section "HotKey": the key codes of the meeting's shortcuts.
struct HotKeyDef {
    int8_t Enable = 0;
    int32_t MicMute = 0;
    int32_t SoundMute = 0;
    int32_t FullScreen = 0;
    int32_t CycleVideoLayout = 0;
    int32_t IncVolume = 0;
    int32_t DecVolume = 0;
    int32_t Speak = 0;
    int32_t DataControl = 0;
    int32_t Record = 0;
    int32_t Quit = 0;
};

// Section "UI".
struct UIConfig {
    int32_t StartPage = 3;  // the page before sign-in: 1 sign-in, 2 join, 3 welcome
    int32_t ShowAVTestWizard = 1;
};

// Six texts kept in memory only.
struct RegParam {
    std::array<std::wstring, 6> Texts;
};

// The meeting to schedule next; kept in memory only.
struct AddMeetingParam {
    std::wstring RoomName;
    std::wstring RoomType = L"0";
    uint32_t MaxUserCount = 0;
    std::wstring KeyCode;
    std::wstring StartTime;
    std::wstring EndTime;
};
