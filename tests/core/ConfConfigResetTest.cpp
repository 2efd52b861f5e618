// InitConfig compared field by field: a configuration whose every field was changed and then
// reset equals a fresh one in every field with a built-in default, and keeps what it held in
// the texts without one and the lists (AppCustomParam and DisplayName are emptied). The size
// checks make a new field of a record fail here until it is listed with its rule.
#include "core/config/ConfConfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace {

// What a reset does to a field; SetByWrite is a reset field that the record's write sets
// itself (the fill cannot change it).
enum class After { Reset, Kept, SetByWrite };
// Short names, since the tables below pass these words on as plain macro arguments that must
// resolve wherever a table is expanded.
constexpr After Reset = After::Reset;
constexpr After Kept = After::Kept;
constexpr After SetByWrite = After::SetByWrite;

// Every field of every record, with what a reset does to it.
#define CLIENTCONFIG_FIELDS(X)         \
    X(BuildNum, Kept)                  \
    X(Version, Reset)                  \
    X(GroupName, Reset)                \
    X(ProductName, Reset)              \
    X(ProductID, Reset)                \
    X(FrontSrvAppID, Reset)            \
    X(RoomAppID, Reset)                \
    X(ProductSeries, Reset)            \
    X(ClientType, Reset)               \
    X(TerminalType, Reset)             \
    X(DownloadBitrate, Reset)          \
    X(ClientMode, Reset)               \
    X(UseVVDevice, Reset)              \
    X(SupportScreenDevice, Reset)      \
    X(ShowUserListTree, Reset)         \
    X(OverlayNameOnLocalVideo, Reset)  \
    X(OverlayNameOnRemoteVideo, Reset) \
    X(InitWndMode, Reset)              \
    X(InitWndVideoRelayID, Reset)      \
    X(InitWndDataActive, Reset)        \
    X(MaxVideoSplitCount, Reset)       \
    X(AdConfig, Kept)                  \
    X(DefaultServerList, Kept)         \
    X(AppCustomParam, Reset)           \
    X(EnableWB, Reset)                 \
    X(EnableWEB, Reset)                \
    X(EnableVNC, Reset)                \
    X(EnableMedia, Reset)              \
    X(EnableChat, Reset)               \
    X(EnableFile, Reset)               \
    X(EnableVote, Reset)               \
    X(EnableAudio, Reset)              \
    X(EnableVideo, Reset)              \
    X(SupportMultiVideoChannel, Reset) \
    X(SupportDualMode, Reset)          \
    X(SupportAVMix, Reset)             \
    X(RoomWndMode, Reset)              \
    X(MaxAudioBrdCount, Reset)         \
    X(MaxVideoBrdCount, Reset)         \
    X(MaxVideoRcvCountChair, Reset)    \
    X(MaxVideoRcvCountAttender, Reset) \
    X(MaxVideoWidth, Reset)            \
    X(MaxVideoHeight, Reset)           \
    X(MaxVideoBitrate, Reset)          \
    X(MaxFrameRate, Reset)             \
    X(MaxMediaBitrate, Reset)          \
    X(WebServices, Kept)               \
    X(T5Services, Kept)                \
    X(ImServices, Kept)                \
    X(ThirdLoginList, Kept)            \
    X(ClientLimit, Reset)

// A table names each field once and applies X to it, so the fill and the check go over the same
// list. Here the remembered addresses, names and passwords are Kept while the switches are Reset:
// UserPwd stays although SavePwd goes back to its default.
#define LOGINPARAM_FIELDS(X)  \
    X(SetServerAddr, Reset)   \
    X(ServerAddrList, Kept)   \
    X(LastServerAddr, Kept)   \
    X(UserNameList, Kept)     \
    X(LastUserName, Kept)     \
    X(UserPwd, Kept)          \
    X(RoomPassword, Kept)     \
    X(UnRegister, Reset)      \
    X(SavePwd, Reset)         \
    X(UserLoginType, Reset)   \
    X(LoginAddrLink, Kept)    \
    X(LoginRoomID, Reset)     \
    X(AutoLogin, Reset)       \
    X(IsNeedMD5Encode, Reset) \
    X(KeyCode, Kept)          \
    X(DisplayName, Reset)     \
    X(NickNameList, Kept)     \
    X(WebServiceAddr, Kept)   \
    X(AccountType, Reset)     \
    X(T5ServiceAddr, Kept)    \
    X(ImServiceAddr, Kept)

// A nested member can be listed by its path: Proxy.type expands to filled.Proxy.type and appears
// in a failure under that name. The proxy is split because a reset restores its type and port but
// leaves the host, user and password.
#define NETWORKPARAM_FIELDS(X) \
    X(SetServerPort, Reset)    \
    X(ServerPort, Reset)       \
    X(UseProxy, Reset)         \
    X(Proxy.type, Reset)       \
    X(Proxy.host, Kept)        \
    X(Proxy.port, Reset)       \
    X(Proxy.user, Kept)        \
    X(Proxy.password, Kept)    \
    X(QOS, Reset)              \
    X(PreferLoginIP, Reset)    \
    X(ReusePort, Reset)        \
    X(MTU, Reset)

#define SYSPARAM_FIELDS(X)        \
    X(Language, Reset)            \
    X(NotifyP2PSW, Reset)         \
    X(UpgradeSilentVersion, Kept) \
    X(AutoRun, Reset)             \
    X(ShowDept, Reset)

#define CAMERAPARAM_FIELDS(X) \
    X(DevIndex, Reset)        \
    X(CameraType, Reset)      \
    X(ControlPort, Reset)     \
    X(BaudRate, Reset)        \
    X(AddrCode, Reset)

// The two folders differ: DownloadPath has a built-in default to return to, FileFixedFolder has
// none.
#define FILEPARAM_FIELDS(X) \
    X(DownloadPath, Reset)  \
    X(FileFixedFolder, Kept)

#define RECORDPARAM_FIELDS(X) \
    X(RecordType, Reset)      \
    X(RecordQuality, Reset)   \
    X(RecordProfile, Reset)   \
    X(RecordRect, Reset)      \
    X(RecordLeft, Reset)      \
    X(RecordTop, Reset)       \
    X(RecordWidth, Reset)     \
    X(RecordHeight, Reset)    \
    X(ClipUponWnd, Reset)     \
    X(RecordAudio, Reset)     \
    X(RecordVideo, Reset)     \
    X(RecordChat, Reset)      \
    X(RecordWB, Reset)        \
    X(RecordWE, Reset)        \
    X(RecordVNC, Reset)       \
    X(MaxFileSize, Reset)     \
    X(RecordPath, Reset)

#define CAPTIONPARAM_FIELDS(X) \
    X(ScrollSpeed, Reset)      \
    X(Color, Reset)            \
    X(RollCount, Reset)        \
    X(Duration, Reset)         \
    X(SubTitles, Kept)

#define AVPARAM_FIELDS(X)            \
    X(VideoPollTime, Reset)          \
    X(VideoDispMode, Reset)          \
    X(OpenScreenDevice, Reset)       \
    X(VNCShareStopVideoBrd, Reset)   \
    X(MediaShareStopVideoBrd, Reset) \
    X(LastAudioCapDevCount, Reset)   \
    X(LastAudioPlayDevCount, Reset)  \
    X(PhotoSavePath, Reset)          \
    X(TestSoundAudioPath, Reset)     \
    X(DefaultVideoCapIndex, Reset)

#define LOCALRECORDPARAM_FIELDS(X) \
    X(Enable, Reset)               \
    X(RecordAudio, Reset)          \
    X(RecordVideo, Reset)          \
    X(RecordPath, Reset)           \
    X(SaveDays, Reset)             \
    X(MaxFileSize, Reset)

#define MEDIASHAREPARAM_FIELDS(X) \
    X(AudioCodec, Reset)          \
    X(AudioFEC, Reset)            \
    X(VideoCodec, Reset)          \
    X(VideoFrameRate, Reset)      \
    X(VideoBitrate, Reset)        \
    X(ShareAudio, Reset)          \
    X(ShareVideo, Reset)          \
    X(UseRawVideoSize, Reset)     \
    X(AutoAdjust, Reset)          \
    X(ShowPlayList, Reset)        \
    X(PlayList, Kept)

// The three paths are Reset like the switches, so each must have a built-in default.
#define MSGNOTIFYPARAM_FIELDS(X) \
    X(MsgFlashWnd, Reset)        \
    X(MsgAudioNotify, Reset)     \
    X(MsgPopupWindow, Reset)     \
    X(ChatMsgHotShow, Reset)     \
    X(MsgAudioPath, Reset)       \
    X(KnockWndNotify, Reset)     \
    X(KnockAudioNotify, Reset)   \
    X(KnockAudioPath, Reset)     \
    X(ShowUserTips, Reset)       \
    X(SaveChatMsg, Reset)        \
    X(ChatMsgSavePath, Reset)

#define VIDEOOSDPARAM_FIELDS(X) \
    X(DateTimePos, Reset)       \
    X(DateTimeSize, Reset)      \
    X(DateTimeColor, Reset)     \
    X(UserNamePos, Reset)       \
    X(UserNameSize, Reset)      \
    X(UserNameColor, Reset)

#define DOCSHAREPARAM_FIELDS(X) \
    X(OutType, Reset)           \
    X(SaveNotify, Reset)        \
    X(SaveInServer, Reset)

#define HOTKEYDEF_FIELDS(X)    \
    X(Enable, Reset)           \
    X(MicMute, Reset)          \
    X(SoundMute, Reset)        \
    X(FullScreen, Reset)       \
    X(CycleVideoLayout, Reset) \
    X(IncVolume, Reset)        \
    X(DecVolume, Reset)        \
    X(Speak, Reset)            \
    X(DataControl, Reset)      \
    X(Record, Reset)           \
    X(Quit, Reset)

#define UICONFIG_FIELDS(X) \
    X(StartPage, Reset)    \
    X(ShowAVTestWizard, Reset)

#define REGPARAM_FIELDS(X) X(Texts, Kept)

#define ADDMEETINGPARAM_FIELDS(X) \
    X(RoomName, Kept)             \
    X(RoomType, Reset)            \
    X(MaxUserCount, Reset)        \
    X(KeyCode, Kept)              \
    X(StartTime, Kept)            \
    X(EndTime, Kept)

// Device selections go back to their defaults while the two last-device names stay.
#define AUDIOPARAM_FIELDS(X)      \
    X(AudioCapture, Reset)        \
    X(AudioPlayer, Reset)         \
    X(AudioInput, Reset)          \
    X(CaptureVolume, Reset)       \
    X(PlayerVolume, Reset)        \
    X(CapVolumeAutoAdjust, Reset) \
    X(AudioEncoder, Reset)        \
    X(AEC, Reset)                 \
    X(ANS, Reset)                 \
    X(FEC, Reset)                 \
    X(AGC, Reset)                 \
    X(VAD, Reset)                 \
    X(AutoAdjust, Reset)          \
    X(AudioEngine, Reset)         \
    X(LastCapDevName, Kept)       \
    X(LastPlayDevName, Kept)

// VideoCapture is expected to equal a fresh value after the reset, but Check does not ask that the
// fill changed it.
#define VIDEOPARAM_FIELDS(X)    \
    X(VideoEncoder, Reset)      \
    X(EncoderMode, Reset)       \
    X(FrameRate, Reset)         \
    X(VBRQuality, Reset)        \
    X(Bitrate, Reset)           \
    X(KeyFrameInterval, Reset)  \
    X(VideoCapture, SetByWrite) \
    X(VideoWidth, Reset)        \
    X(VideoHeight, Reset)       \
    X(VideoInput, Reset)        \
    X(VideoStandand, Reset)     \
    X(AutoAdjust, Reset)        \
    X(Denoise, Reset)           \
    X(ShowSysTime, Reset)       \
    X(ShowUserName, Reset)      \
    X(VSlip, Reset)

// A record of another size stops the build here. Whoever changes one adds the field to its table
// with the right rule and then updates the number; changing the number alone would leave the new
// field untested.
static_assert(sizeof(ClientConfig) == 496, "a field was added to ClientConfig: list it above");
static_assert(sizeof(LoginParam) == 424, "a field was added to LoginParam: list it above");
static_assert(sizeof(NetworkParam) == 188, "a field was added to NetworkParam: list it above");
static_assert(sizeof(SysParam) == 48, "a field was added to SysParam: list it above");
static_assert(sizeof(CameraParam) == 20, "a field was added to CameraParam: list it above");
static_assert(sizeof(FileParam) == 64, "a field was added to FileParam: list it above");
static_assert(sizeof(RecordParam) == 80, "a field was added to RecordParam: list it above");
static_assert(sizeof(CaptionParam) == 40, "a field was added to CaptionParam: list it above");
static_assert(sizeof(AVParam) == 96, "a field was added to AVParam: list it above");
static_assert(sizeof(LocalRecordParam) == 48, "a field was added to LocalRecordParam: list it above");
static_assert(sizeof(MediaShareParam) == 56, "a field was added to MediaShareParam: list it above");
static_assert(sizeof(MsgNotifyParam) == 120, "a field was added to MsgNotifyParam: list it above");
static_assert(sizeof(VideoOSDParam) == 24, "a field was added to VideoOSDParam: list it above");
static_assert(sizeof(DocShareParam) == 8, "a field was added to DocShareParam: list it above");
static_assert(sizeof(HotKeyDef) == 44, "a field was added to HotKeyDef: list it above");
static_assert(sizeof(UIConfig) == 8, "a field was added to UIConfig: list it above");
static_assert(sizeof(RegParam) == 192, "a field was added to RegParam: list it above");
static_assert(sizeof(AddMeetingParam) == 168, "a field was added to AddMeetingParam: list it above");
static_assert(sizeof(AudioParam) == 120, "a field was added to AudioParam: list it above");
static_assert(sizeof(VideoParam) == 52, "a field was added to VideoParam: list it above");

// A value other than the one given, of the same type (sizes as on Debian 12, x86-64).
template <class T>
void Change(T& v) {
    // For a number this is the next value, 4 becoming 5. A bool goes from false to true, but true
    // stays true, since 1 + 1 converts back to true; Check reports a field that the fill left
    // unchanged unless it is marked SetByWrite.
    v = T(v + 1);
}
void Change(std::wstring& v) {
    // Appending works for an empty text too, and the result is longer than before, so it differs
    // from any start value.
    v += L"~changed";
}
void Change(std::string& v) {
    v += "~changed";
}
template <size_t N>
void Change(char (&v)[N]) {
    // strncpy fills the rest of the N - 1 bytes with zeros, so nothing of the old text is left
    // there for memcmp to see; the last byte is not written. A short array gets a cut text, such
    // as cha for N = 4.
    std::strncpy(v, "changed", N - 1);
}
void Change(ST_THIRD_LOGIN& v) {
    // ThirdName stands for the whole record, and Same compares the same member.
    Change(v.ThirdName);
}
// Declared after the overloads for the element types, and that order matters: a call inside a
// template finds the std::string and std::wstring overloads only if they were declared above it.
// Moved below, a text element would fall to the generic Change, where v + 1 does not compile.
template <class T>
void Change(std::vector<T>& v) {
    // An empty list becomes one with a single changed element, so it differs from the fresh one in
    // size as well as content.
    v.emplace_back();
    Change(v.back());
}
void Change(std::map<std::string, std::string>& v) {
    v["changed"] = "yes";
}
template <class T, size_t N>
void Change(std::array<T, N>& v) {
    // Every element is changed, so a reset that missed one of them would show.
    for (T& e : v) Change(e);
}

// For lists, maps and arrays == compares size and each element in order, so a partly reset
// container counts as different.
template <class T>
bool Same(const T& a, const T& b) {
    return a == b;
}
// Without this overload two arrays would decay to pointers and == would compare addresses. The
// whole array is compared, bytes after the end of the text included.
template <size_t N>
bool Same(const char (&a)[N], const char (&b)[N]) {
    return std::memcmp(a, b, N) == 0;
}
bool Same(const std::vector<ST_THIRD_LOGIN>& a, const std::vector<ST_THIRD_LOGIN>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ThirdName != b[i].ThirdName) return false;
    return true;
}

// Compares three states of one field. With a fresh value of 5 the fill makes it 6; after the reset
// a Reset field must read 5 and a Kept field 6. The values come in by reference so that a
// character array keeps its type and reaches the array overload of Same.
template <class T>
void Check(const char* record, const char* name, After after, const T& reset, const T& fresh,
           const T& filled) {
    // Guards the checks below: a fill that left the default in place would make reset and fresh
    // equal without any reset at all.
    if (after != SetByWrite) {
        EXPECT_FALSE(Same(filled, fresh)) << record << "." << name << ": the fill did not change it";
    }
    if (after != Kept) {
        EXPECT_TRUE(Same(reset, fresh)) << record << "." << name << " is not reset";
    } else {
        EXPECT_TRUE(Same(reset, filled)) << record << "." << name << " is not kept";
    }
}

// The rule is not used here, but X gets two arguments from each table, so both macros take two.
#define KV_CHANGE(f, after) Change(filled.f);
// Relies on record, reset, fresh and filled being in scope where it is expanded. #f turns the
// field into text, so a failure reads like LoginParam.SavePwd is not reset.
#define KV_CHECK(f, after) Check(record, #f, after, reset.f, fresh.f, filled.f);

// One record read from the fresh configuration, filled, written to the other and read back
// after its reset; READ and WRITE are the configuration's operations for it on `c` and `r`.
// A write's save may fail (no credential store takes the changed password); the copy is in
// all the same.
#define KV_RESET_CASE(Type, FIELDS, READ, WRITE)                           \
    {                                                                      \
        const char* record = #Type;                                        \
        auto read = [=](CConfConfig& c, Type& r) { return READ; };         \
        auto write = [=](CConfConfig& c, const Type& r) { return WRITE; }; \
        Type fresh, filled;                                                \
        ASSERT_TRUE(read(*first, fresh));                                  \
        filled = fresh;                                                    \
        FIELDS(KV_CHANGE)                                                  \
        write(*second, filled);                                            \
        changed.push_back([&, filled, record, read] {                      \
            Type reset, fresh;                                             \
            ASSERT_TRUE(read(*second, reset));                             \
            ASSERT_TRUE(read(*first, fresh));                              \
            FIELDS(KV_CHECK)                                               \
        });                                                                \
    }

// Points the home folder at a temporary one for the length of a test, so both configurations work
// in the same new folder and a default path built from the home folder comes out equal in both.
// TearDown replaces the override before dir_ is destroyed.
class ConfConfigReset : public ::testing::Test {
protected:
    void SetUp() override { platform::setHomeDirOverride(dir_.path()); }
    void TearDown() override { platform::setHomeDirOverride(""); }
    // As the application starts one: a fresh configuration has its defaults only; the loaded
    // one can also save the sections its writes change.
    std::unique_ptr<CConfConfig> Open(bool load) {
        auto config = std::make_unique<CConfConfig>();
        // The path is set before InitConfig and LoadConfig so that both already work in the
        // temporary folder.
        config->SetConfigPath(L"", Wide(dir_.path()));
        config->InitConfig();
        if (load) config->LoadConfig(nullptr);
        return config;
    }
    static std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    kvtest::TempDir dir_;
};

TEST_F(ConfConfigReset, AResetConfigurationEqualsAFreshOneFieldByFieldButKeepsItsTextsAndLists) {
    // first is only read and serves as the measure of a fresh configuration; second takes the
    // writes and the reset.
    std::unique_ptr<CConfConfig> first = Open(false);
    std::unique_ptr<CConfConfig> second = Open(true);
    // The checks wait here because the reset happens once, after every record has been written.
    // Each one holds its own copy of the filled record, whose block has ended by then, and reaches
    // the two configurations by reference.
    std::vector<std::function<void()>> changed;
    // Each case is a block of its own, so the names fresh and filled do not clash. Take
    // LoginParam.SavePwd: it is read from first, changed in the copy and written to second, and
    // after the reset it is read from both and compared.
    KV_RESET_CASE(ClientConfig, CLIENTCONFIG_FIELDS, c.ReadClientConfig(r), c.WriteClientConfig(r))
    KV_RESET_CASE(LoginParam, LOGINPARAM_FIELDS, c.ReadLoginParam(r), c.WriteLoginParam(r))
    KV_RESET_CASE(NetworkParam, NETWORKPARAM_FIELDS, c.ReadNetParam(r), c.WriteNetParam(r))
    KV_RESET_CASE(SysParam, SYSPARAM_FIELDS, c.ReadSysParam(r), c.WriteSysParam(r))
    KV_RESET_CASE(FileParam, FILEPARAM_FIELDS, c.ReadFileParam(r), c.WriteFileParam(r))
    KV_RESET_CASE(RecordParam, RECORDPARAM_FIELDS, c.ReadRecordParam(r), c.WriteRecordParam(r))
    KV_RESET_CASE(CaptionParam, CAPTIONPARAM_FIELDS, c.ReadCaptionParam(r), c.WriteCaptionParam(r))
    KV_RESET_CASE(AVParam, AVPARAM_FIELDS, c.ReadAVParam(r), c.WriteAVParam(r))
    KV_RESET_CASE(LocalRecordParam, LOCALRECORDPARAM_FIELDS, c.ReadLocalRecordParam(r),
                  c.WriteLocalRecordParam(r))
    KV_RESET_CASE(MediaShareParam, MEDIASHAREPARAM_FIELDS, c.ReadMediaShareParam(r),
                  c.WriteMediaShareParam(r))
    KV_RESET_CASE(MsgNotifyParam, MSGNOTIFYPARAM_FIELDS, c.ReadMsgNotifyParam(r), c.WriteMsgNotifyParam(r))
    KV_RESET_CASE(VideoOSDParam, VIDEOOSDPARAM_FIELDS, c.ReadOSDParam(r), c.WriteOSDParam(r))
    KV_RESET_CASE(DocShareParam, DOCSHAREPARAM_FIELDS, c.ReadDocShareParam(r), c.WriteDocShareParam(r))
    KV_RESET_CASE(HotKeyDef, HOTKEYDEF_FIELDS, c.ReadHotKeyDefParam(r), c.WriteHotKeyDefParam(r))
    KV_RESET_CASE(UIConfig, UICONFIG_FIELDS, c.ReadUIConfig(r), c.WriteUIConfig(r))
    KV_RESET_CASE(RegParam, REGPARAM_FIELDS, c.ReadRegParam(r), c.WriteRegParam(r))
    KV_RESET_CASE(AddMeetingParam, ADDMEETINGPARAM_FIELDS, c.ReadAddMeetingParam(r),
                  c.WriteAddMeetingParam(r))
    KV_RESET_CASE(AudioParam, AUDIOPARAM_FIELDS, c.ReadAudioParam(r), c.WriteAudioParam(r))
    // Every channel of the video and camera sections.
    for (uint8_t ch = 0; ch < CConfConfig::kChannels; ++ch) {
        // The cast makes the channel print as a number; a uint8_t would print as a character.
        SCOPED_TRACE(int(ch));
        // read copies ch when it is made, so a check that runs after the loop still reads the
        // channel it was written to.
        KV_RESET_CASE(VideoParam, VIDEOPARAM_FIELDS, c.ReadVideoParam(r, ch), c.WriteVideoParam(r, ch))
        KV_RESET_CASE(CameraParam, CAMERAPARAM_FIELDS, c.ReadCameraParam(r, ch), c.WriteCameraParam(r, ch))
    }
    // The call under test: the same InitConfig that Open used, now on a configuration full of
    // changed values. It must come after the last write and before the first check.
    ASSERT_TRUE(second->InitConfig());
    // A failed ASSERT_TRUE inside a check leaves only that check, so the remaining records are
    // still compared.
    for (auto& check : changed) check();
}

}  // namespace
