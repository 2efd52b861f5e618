/*
 * Keeps the client's settings in memory behind one mutex, fills them from built-in defaults, two
 * XML files and a sectioned store, and writes changed sections back. One templated description per
 * section, run with SectionReader or SectionWriter, keeps the loaded and saved keys in step.
 * Capitalised methods that touch the records lock m_mutex and then call the load and save helpers,
 * which rely on it being held; the mutex is not recursive, so a helper must not call a locking
 * method. Folder-based defaults need SetConfigPath first, then InitConfig, then LoadConfig, whose
 * stored sections override what config.xml set.
 */
#include "core/config/ConfConfig.h"

#include "core/records/RoomRecords.h"
#include "keystone/baselib/WIPHelper.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlHelper.h"
#include "platform/Paths.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <type_traits>
#include <utility>

namespace {

// Longest wide text of a "root" key or a section value, with its terminator.
constexpr unsigned kTextChars = 256;
// Service addresses and sign-in provider texts are cut to this many characters,
// address-book provider texts to kContactsChars.
constexpr size_t kProviderChars = 1023;
constexpr size_t kContactsChars = 2047;
// Saved entries of each "Login" list, and the caps of the counted lists when read.
constexpr unsigned kLoginListMax = 10;
constexpr unsigned kSubTitleReadMax = 10;
// Also caps the play list when it is saved, so the written count never exceeds what loadSections
// will read.
constexpr unsigned kPlayListMax = 100;
// The address list is built in a buffer of this many bytes; items that do not fit are left out.
constexpr size_t kAddrLinkBytes = 1024;
// Used by MakeLoginAddrLink when NetworkParam::SetServerPort is zero; ServerPort is ignored in
// that case.
constexpr int kDefaultServerPort = 1089;
// Highest valid channel index. ReadVideoParam clamps to it, while the other channel methods refuse
// anything above it.
constexpr uint8_t kLastChannel = CConfConfig::kChannels - 1;

// Four bytes per wide character cover the longest UTF-8 sequence, whether wchar_t holds UTF-16
// units or whole code points. The converter is offered one byte less than the buffer has, so the
// last byte stays zero: three characters get 13 bytes, 12 of them offered. Empty input and a
// failed conversion both give an empty string, so callers cannot tell them apart.
std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    std::vector<char> buffer(text.size() * 4 + 1, '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(text.c_str(), buffer.data(), int(buffer.size()) - 1) == 0) return {};
    return buffer.data();
}

// UTF-8 into at most `maxChars` characters, keeping what fits of a longer text.
std::wstring toWideCut(const char* text, size_t maxChars) {
    // Null is accepted because childWideCut hands over a key's value without checking it first.
    if (!text || !*text) return {};
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    WBASELIB::ConvertUtf8ToUnicode(text, buffer.data(), int(maxChars));
    // Ends the text inside the buffer even if the conversion used every character it was offered.
    buffer[maxChars] = L'\0';
    return buffer.data();
}

// A "root" key's wide text; a text longer than 255 characters is refused (default kept).
bool rootWide(TiXmlElement* parent, const char* key, std::wstring& out) {
    const char* text = WBASELIB::TiXmlGetValue(parent, key);
    if (!text || !*text) return false;
    wchar_t buffer[kTextChars] = {};
    // The count is judged before anything is copied to the caller: zero or less is a failed
    // conversion, and 256 or more leaves no room for a terminator. Either way the field keeps its
    // earlier value.
    const int n = WBASELIB::ConvertUtf8ToUnicode(text, buffer, int(kTextChars));
    if (n <= 0 || unsigned(n) >= kTextChars) return false;
    out = buffer;
    return true;
}

// The value is read as int and cast, so one helper serves the int8_t switches and the uint32_t
// limits alike. A key that cannot be read leaves the field alone.
template <typename T>
void rootInt(TiXmlElement* parent, const char* key, T& out) {
    int value = 0;
    if (WBASELIB::TiXmlGetElementValue(parent, key, value)) out = T(value);
}

// Gives null unless the element's first child is text, so an empty element, or one that starts
// with a comment or another element, counts as having no text. The pointer belongs to the document
// and lasts only as long as it does.
const char* textOf(TiXmlElement* element) {
    if (!element) return nullptr;
    TiXmlNode* first = element->FirstChild();
    return first && first->ToText() ? first->Value() : nullptr;
}

// A missing key and an empty one both come back as an empty string.
std::wstring childWideCut(TiXmlElement* parent, const char* key, size_t maxChars) {
    return toWideCut(WBASELIB::TiXmlGetValue(parent, key), maxChars);
}

// Builds the names of numbered keys and sections; prefix "Video" with 2 gives "Video2". Numbering
// starts at 0 wherever it is used here.
std::wstring numbered(const wchar_t* prefix, unsigned n) {
    return prefix + std::to_wstring(n);
}

// One description of a section's keys serves both directions: the reader assigns a field
// only when its key was read, the writer writes every key. Keys that only one direction
// knows are marked saveOnly or loadOnly.
class SectionReader {
public:
    explicit SectionReader(CXmlPersist& store) : store_(store) {}

    // Limited to integral types so that a field of another type, such as a float or an enum, fails
    // to compile instead of being squeezed through int.
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    void value(const wchar_t* key, T& field) {
        int read = 0;
        if (store_.ReadIntValue(key, read)) field = T(read);
    }
    void value(const wchar_t* key, std::wstring& field) { store_.ReadStringValueW(key, field); }
    void value(const wchar_t* key, std::string& field) { store_.ReadStringValueA(key, field); }
    // Reads into a zeroed buffer and offers one byte less than its size, so the last byte stays
    // zero. On success the whole array is replaced, which leaves no tail of a longer earlier text;
    // on failure the field is untouched.
    template <size_t N>
    void value(const wchar_t* key, char (&field)[N]) {
        char buffer[N] = {};
        unsigned size = N - 1;
        if (store_.ReadStringValueA(key, buffer, size)) std::memcpy(field, buffer, N);
    }
    void password(const wchar_t* key, std::string& field) { store_.ReadPassword(key, field); }
    // The array is cleared only after the password was read, so a failed read keeps the old one. A
    // longer password is cut: ten characters read into a char[8] leave seven plus the terminating
    // zero.
    template <size_t N>
    void password(const wchar_t* key, char (&field)[N]) {
        std::string read;
        if (!store_.ReadPassword(key, read)) return;
        std::memset(field, 0, N);
        std::memcpy(field, read.data(), std::min(read.size(), N - 1));
    }
    // Does nothing, so the record keeps the value it had before loading, normally its default.
    template <typename T>
    void saveOnly(const wchar_t*, const T&) {}
    template <typename T>
    void loadOnly(const wchar_t* key, T& field) {
        value(key, field);
    }
    // A key that cannot be read is not an error when loading, it only leaves its field alone. So
    // check ignores its argument and ok is constant.
    void check(bool) {}
    bool ok() const { return true; }

private:
    // Borrowed. The section must already be open in the store, which loadSection sees to.
    CXmlPersist& store_;
};

// Mirrors SectionReader's method names so the same description can drive it. A failed write does
// not stop the ones after it; it is remembered and becomes part of saveSection's result.
class SectionWriter {
public:
    explicit SectionWriter(CXmlPersist& store) : store_(store) {}

    // Integers go through int in both directions. A uint32_t of 4294967295 is passed on as -1, and
    // the reader's cast to the field's type turns -1 back into 4294967295.
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    void value(const wchar_t* key, const T& field) {
        check(store_.WriteIntValue(key, int(field)));
    }
    // Handed over as a C string, so anything after an embedded zero character is not stored.
    void value(const wchar_t* key, const std::wstring& field) {
        check(store_.WriteStringValueW(key, field.c_str()));
    }
    void value(const wchar_t* key, const std::string& field) {
        check(store_.WriteStringValueA(key, field.c_str()));
    }
    // The length is bounded by the array size, so a field filled to its last byte without a
    // terminator is still read within its bounds.
    template <size_t N>
    void value(const wchar_t* key, const char (&field)[N]) {
        check(store_.WriteStringValueA(key, std::string(field, strnlen(field, N)).c_str()));
    }
    void password(const wchar_t* key, const std::string& field) {
        check(store_.WritePassword(key, field.c_str()));
    }
    template <size_t N>
    void password(const wchar_t* key, const char (&field)[N]) {
        check(store_.WritePassword(key, std::string(field, strnlen(field, N)).c_str()));
    }
    template <typename T>
    void saveOnly(const wchar_t* key, const T& field) {
        value(key, field);
    }
    // Leaves the key out of the save, so a value set by hand in the store is not overwritten from
    // memory.
    template <typename T>
    void loadOnly(const wchar_t*, const T&) {}
    // Once a write has failed the result stays false, whatever succeeds later.
    void check(bool written) { ok_ = ok_ && written; }
    bool ok() const { return ok_; }

private:
    CXmlPersist& store_;
    bool ok_ = true;
};

// R is the plain record when loading and a const one when saving, so a writer cannot change what
// it saves. The key texts are the names in the store: rename one and values saved under the old
// name are no longer found. The same holds for every description below.
template <typename IO, typename R>
void describeSys(IO& io, R& p) {
    io.value(L"Language", p.Language);
    io.value(L"NotifyP2PSW", p.NotifyP2PSW);
    io.value(L"UpgradeSilentVersion", p.UpgradeSilentVersion);
    io.value(L"AutoRun", p.AutoRun);
    io.value(L"ShowDept", p.ShowDept);
}

// The plain keys of "Login"; its lists and password are handled by the caller.
template <typename IO, typename R>
void describeLogin(IO& io, R& p) {
    io.value(L"LastServerAddr", p.LastServerAddr);
    io.value(L"LastUserName", p.LastUserName);
    io.value(L"SavePwd", p.SavePwd);
    io.value(L"LoginRoomID", p.LoginRoomID);
    io.value(L"SetServerAddr", p.SetServerAddr);
    io.value(L"UnRegister", p.UnRegister);
    io.value(L"AutoLogin", p.AutoLogin);
    io.value(L"IsNeedMD5Encode", p.IsNeedMD5Encode);
    io.value(L"AccountType", p.AccountType);
}

// Separate from describeLogin because the password is handled between the two, both in
// loadSections and in saveLogin.
template <typename IO, typename R>
void describeLoginServices(IO& io, R& p) {
    io.value(L"WebServiceAddr", p.WebServiceAddr);
    io.value(L"T5ServiceAddr", p.T5ServiceAddr);
    io.value(L"ImServiceAddr", p.ImServiceAddr);
}

// AutoAdjust and AudioEngine are written but not read back, so after a restart they hold their
// built-in defaults whatever the store contains.
template <typename IO, typename R>
void describeAudio(IO& io, R& p) {
    io.value(L"AudioCapture", p.AudioCapture);
    io.value(L"AudioPlayer", p.AudioPlayer);
    io.value(L"AudioInput", p.AudioInput);
    io.value(L"CaptureVolume", p.CaptureVolume);
    io.value(L"PlayerVolume", p.PlayerVolume);
    io.value(L"CapVolumeAutoAdjust", p.CapVolumeAutoAdjust);
    io.value(L"AudioEncoder", p.AudioEncoder);
    io.value(L"AEC", p.AEC);
    io.value(L"ANS", p.ANS);
    io.value(L"FEC", p.FEC);
    io.value(L"AGC", p.AGC);
    io.value(L"VAD", p.VAD);
    io.saveOnly(L"AutoAdjust", p.AutoAdjust);
    io.saveOnly(L"AudioEngine", p.AudioEngine);
    io.value(L"LastCapDevName", p.LastCapDevName);
    io.value(L"LastPlayDevName", p.LastPlayDevName);
}

// Used once per channel, each in its own numbered section. AutoAdjust is written but not read
// back, as in the audio section.
template <typename IO, typename R>
void describeVideo(IO& io, R& p) {
    io.value(L"VideoEncoder", p.VideoEncoder);
    io.value(L"EncoderMode", p.EncoderMode);
    io.value(L"FrameRate", p.FrameRate);
    io.value(L"VBRQuality", p.VBRQuality);
    io.value(L"Bitrate", p.Bitrate);
    io.value(L"KeyFrameInterval", p.KeyFrameInterval);
    io.value(L"VideoCapture", p.VideoCapture);
    io.value(L"VideoWidth", p.VideoWidth);
    io.value(L"VideoHeight", p.VideoHeight);
    io.value(L"VideoInput", p.VideoInput);
    io.value(L"VideoStandand", p.VideoStandand);
    io.saveOnly(L"AutoAdjust", p.AutoAdjust);
    io.value(L"Denoise", p.Denoise);
    io.value(L"ShowSysTime", p.ShowSysTime);
    io.value(L"ShowUserName", p.ShowUserName);
    io.value(L"VSlip", p.VSlip);
}

template <typename IO, typename R>
void describeCamera(IO& io, R& p) {
    io.value(L"DevIndex", p.DevIndex);
    io.value(L"CameraType", p.CameraType);
    io.value(L"ControlPort", p.ControlPort);
    io.value(L"BaudRate", p.BaudRate);
    io.value(L"AddrCode", p.AddrCode);
}

template <typename IO, typename R>
void describeRecord(IO& io, R& p) {
    io.value(L"RecordType", p.RecordType);
    io.value(L"RecordQuality", p.RecordQuality);
    io.value(L"RecordProfile", p.RecordProfile);
    io.value(L"RecordRect", p.RecordRect);
    io.value(L"RecordLeft", p.RecordLeft);
    io.value(L"RecordTop", p.RecordTop);
    io.value(L"RecordWidth", p.RecordWidth);
    io.value(L"RecordHeight", p.RecordHeight);
    io.value(L"ClipUponWnd", p.ClipUponWnd);
    io.value(L"RecordAudio", p.RecordAudio);
    io.value(L"RecordVideo", p.RecordVideo);
    io.value(L"RecordChat", p.RecordChat);
    io.value(L"RecordWB", p.RecordWB);
    io.value(L"RecordWE", p.RecordWE);
    io.value(L"RecordVNC", p.RecordVNC);
    io.value(L"MaxFileSize", p.MaxFileSize);
    io.value(L"RecordPath", p.RecordPath);
}

// Covers the plain keys only; the count and the numbered texts are handled by loadSections and
// saveCaption.
template <typename IO, typename R>
void describeCaption(IO& io, R& p) {
    io.value(L"ScrollSpeed", p.ScrollSpeed);
    io.value(L"Color", p.Color);
    io.value(L"RollCount", p.RollCount);
    io.value(L"Duration", p.Duration);
}

// The nested Proxy record is flattened into keys with a "Proxy" prefix. Its password must go
// through password() in both directions: reading with value() would not match what WritePassword
// stored.
template <typename IO, typename R>
void describeNetwork(IO& io, R& p) {
    io.value(L"SetServerPort", p.SetServerPort);
    io.value(L"ServerPort", p.ServerPort);
    io.value(L"UseProxy", p.UseProxy);
    io.value(L"ProxyType", p.Proxy.type);
    io.value(L"ProxyPort", p.Proxy.port);
    io.value(L"ProxyAddr", p.Proxy.host);
    io.value(L"ProxyUserName", p.Proxy.user);
    io.password(L"ProxyUserPassword", p.Proxy.password);
    io.value(L"QOS", p.QOS);
    io.value(L"PreferLoginIP", p.PreferLoginIP);
    io.value(L"ReusePort", p.ReusePort);
    io.value(L"MTU", p.MTU);
}

// TestSoundAudioPath is only loaded. Since it is not saved, the default that initDefaults derives
// from the program folder follows a moved installation, and a key put into the store by hand still
// wins.
template <typename IO, typename R>
void describeAV(IO& io, R& p) {
    io.value(L"VideoPollTime", p.VideoPollTime);
    io.value(L"VideoDispMode", p.VideoDispMode);
    io.value(L"OpenScreenDevice", p.OpenScreenDevice);
    io.value(L"VNCShareStopVideoBrd", p.VNCShareStopVideoBrd);
    io.value(L"MediaShareStopVideoBrd", p.MediaShareStopVideoBrd);
    io.value(L"LastAudioCapDevCount", p.LastAudioCapDevCount);
    io.value(L"LastAudioPlayDevCount", p.LastAudioPlayDevCount);
    io.value(L"PhotoSavePath", p.PhotoSavePath);
    io.loadOnly(L"TestSoundAudioPath", p.TestSoundAudioPath);
    io.value(L"DefaultVideoCapIndex", p.DefaultVideoCapIndex);
}

// Some key names also occur in the "Record" section; they do not clash because each description
// runs inside its own open section.
template <typename IO, typename R>
void describeLocalRecord(IO& io, R& p) {
    io.value(L"Enable", p.Enable);
    io.value(L"RecordAudio", p.RecordAudio);
    io.value(L"RecordVideo", p.RecordVideo);
    io.value(L"RecordPath", p.RecordPath);
    io.value(L"SaveDays", p.SaveDays);
    io.value(L"MaxFileSize", p.MaxFileSize);
}

// AutoAdjust is both read and written here, unlike the key of that name in the audio and video
// sections. The play list itself is handled by the callers.
template <typename IO, typename R>
void describeMediaShare(IO& io, R& p) {
    io.value(L"AudioCodec", p.AudioCodec);
    io.value(L"AudioFEC", p.AudioFEC);
    io.value(L"VideoCodec", p.VideoCodec);
    io.value(L"VideoFrameRate", p.VideoFrameRate);
    io.value(L"VideoBitrate", p.VideoBitrate);
    io.value(L"ShareAudio", p.ShareAudio);
    io.value(L"ShareVideo", p.ShareVideo);
    io.value(L"UseRawVideoSize", p.UseRawVideoSize);
    io.value(L"AutoAdjust", p.AutoAdjust);
    io.value(L"ShowPlayList", p.ShowPlayList);
}

template <typename IO, typename R>
void describeMsgNotify(IO& io, R& p) {
    io.value(L"MsgFlashWnd", p.MsgFlashWnd);
    io.value(L"MsgAudioNotify", p.MsgAudioNotify);
    io.value(L"MsgPopupWindow", p.MsgPopupWindow);
    io.value(L"ChatMsgHotShow", p.ChatMsgHotShow);
    io.value(L"MsgAudioPath", p.MsgAudioPath);
    io.value(L"KnockWndNotify", p.KnockWndNotify);
    io.value(L"KnockAudioNotify", p.KnockAudioNotify);
    io.value(L"KnockAudioPath", p.KnockAudioPath);
    io.value(L"ShowUserTips", p.ShowUserTips);
    io.value(L"SaveChatMsg", p.SaveChatMsg);
    io.value(L"ChatMsgSavePath", p.ChatMsgSavePath);
}

template <typename IO, typename R>
void describeOSD(IO& io, R& p) {
    io.value(L"DateTimePos", p.DateTimePos);
    io.value(L"DateTimeSize", p.DateTimeSize);
    io.value(L"DateTimeColor", p.DateTimeColor);
    io.value(L"UserNamePos", p.UserNamePos);
    io.value(L"UserNameSize", p.UserNameSize);
    io.value(L"UserNameColor", p.UserNameColor);
}

template <typename IO, typename R>
void describeDocShare(IO& io, R& p) {
    io.value(L"OutType", p.OutType);
    io.value(L"SaveNotify", p.SaveNotify);
    io.value(L"SaveInServer", p.SaveInServer);
}

template <typename IO, typename R>
void describeHotKey(IO& io, R& p) {
    io.value(L"Enable", p.Enable);
    io.value(L"MicMute", p.MicMute);
    io.value(L"SoundMute", p.SoundMute);
    io.value(L"FullScreen", p.FullScreen);
    io.value(L"CycleVideoLayout", p.CycleVideoLayout);
    io.value(L"IncVolume", p.IncVolume);
    io.value(L"DecVolume", p.DecVolume);
    io.value(L"Speak", p.Speak);
    io.value(L"DataControl", p.DataControl);
    io.value(L"Record", p.Record);
    io.value(L"Quit", p.Quit);
}

template <typename IO, typename R>
void describeUI(IO& io, R& p) {
    io.value(L"StartPage", p.StartPage);
    io.value(L"ShowAVTestWizard", p.ShowAVTestWizard);
}

// When the section does not exist the description is not run at all, so its fields and lists keep
// what they held. A return inside the description leaves only that lambda, so CloseKey still
// follows each successful OpenKey.
template <typename Describe>
void loadSection(CXmlPersist& store, const wchar_t* name, Describe&& describe) {
    if (!store.OpenKey(name)) return;
    SectionReader reader(store);
    describe(reader);
    store.CloseKey();
}

// A section that cannot be created is reported without a CloseKey, because nothing was opened.
// Otherwise the section is closed even after failed writes, and the result is true only if each
// checked write and the closing succeeded.
template <typename Describe>
bool saveSection(CXmlPersist& store, const wchar_t* name, Describe&& describe) {
    if (!store.CreateKey(name)) return false;
    SectionWriter writer(store);
    describe(writer);
    const bool closed = store.CloseKey();
    return writer.ok() && closed;
}

// Writes a list as "<prefix>0" ... and removes the numbers a longer list left behind.
bool writeList(CXmlPersist& store, const wchar_t* prefix, const std::vector<std::wstring>& list,
               size_t count) {
    // The write stands before "&& ok", so one failed item does not keep the later ones from being
    // written. The caller must pass a count no larger than the list: with three items and a count
    // of 3, numbers 0 to 2 are written and removal starts at 3.
    bool ok = true;
    for (size_t i = 0; i < count; ++i)
        ok = store.WriteStringValueW(numbered(prefix, unsigned(i)).c_str(), list[i].c_str()) && ok;
    store.DeleteNumberedValues(prefix, unsigned(count));
    return ok;
}

// Tries all ten numbers and skips gaps, so a list stored as 0, 1 and 4 loads as three items.
// Duplicates are dropped in favour of the lowest number, and the stored order is kept.
void readLoginList(CXmlPersist& store, const wchar_t* prefix, std::vector<std::wstring>& list) {
    list.clear();
    for (unsigned n = 0; n < kLoginListMax; ++n) {
        std::wstring item;
        if (!store.ReadStringValueW(numbered(prefix, n).c_str(), item)) continue;
        if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
    }
}

// Keeps the configured batch open for the whole of a multi-section save.
class Batch {
public:
    // BeginBatch here is paired with exactly one EndBatch, made either by end() or by the
    // destructor.
    explicit Batch(CXmlPersist& store) : store_(store) { store_.BeginBatch(); }
    // Marked as ended before the call, so the destructor does not close the batch a second time.
    // Call it explicitly when the result matters.
    bool end() {
        ended_ = true;
        return store_.EndBatch();
    }
    // Covers a scope left without end(), for instance by an exception; the result of closing is
    // lost here.
    ~Batch() {
        if (!ended_) store_.EndBatch();
    }

private:
    CXmlPersist& store_;
    bool ended_ = false;
};

// Leaves the device indexes, the volumes and the last device names alone. initDefaults sets the
// indexes and volumes itself, while GetDefaultAudioParam lets the caller's own values stand.
void fillDefaultAudio(AudioParam& p) {
    p.AudioInput = 0;
    p.CapVolumeAutoAdjust = 1;
    p.AudioEncoder = 6;
    p.AEC = 1;
    p.ANS = 1;
    p.FEC = 1;
    p.AGC = 1;
    p.VAD = 0;
    p.AutoAdjust = 1;
    p.AudioEngine = 1;
}

// VideoCapture and VideoInput are not set here because the capture index differs per channel;
// initDefaults fills them in.
void fillDefaultVideo(VideoParam& p) {
    p.VideoEncoder = 3;
    p.EncoderMode = 2;
    p.FrameRate = 10;
    p.VBRQuality = 70;
    p.Bitrate = 256000;
    p.KeyFrameInterval = 20;
    p.VideoWidth = 640;
    p.VideoHeight = 480;
    p.VideoStandand = 1;
    p.AutoAdjust = 1;
    p.Denoise = 1;
    p.ShowSysTime = 0;
    p.ShowUserName = 1;
    p.VSlip = 0;
}

}  // namespace

// At this point the configuration folder is still empty, so the folder-based defaults are bare
// relative names such as "Record" until InitConfig runs after SetConfigPath.
CConfConfig::CConfConfig(platform::CredentialStore* store) : m_persist(store) {
    std::lock_guard<std::mutex> lock(m_mutex);
    initDefaults();
}

CConfConfig::~CConfConfig() = default;

// The configuration folder is kept either empty or ending in "/", because file and folder names
// are appended to it directly. Paths already derived by initDefaults are not recomputed;
// InitConfig has to run again for that.
void CConfConfig::SetConfigPath(std::wstring first, std::wstring second) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firstPath = std::move(first);
    m_configDir = std::move(second);
    if (!m_configDir.empty() && m_configDir.back() != L'/') m_configDir += L'/';
}

// Relies on the trailing "/" that SetConfigPath guarantees. With an empty folder the bare name
// results, which is relative to the working directory.
std::string CConfConfig::fileInConfigDir(const char* name) const {
    return toUtf8(m_configDir) + name;
}

// Reads no member state, which is why GetDefaultMsgNotifyParam may call it without the lock.
MsgNotifyParam CConfConfig::defaultMsgNotify() const {
    // The data folder; the sound names use "/" like every other path of the client.
    std::wstring data;
    const std::string folder = platform::documentsDir();
    // UTF-8 never decodes to more characters than it has bytes, so the byte count serves as the
    // bound for the wide text.
    data = toWideCut(folder.c_str(), folder.size());
    MsgNotifyParam p;
    // The names are appended without a separator, so the folder text has to bring its own.
    p.MsgAudioPath = data + L"Sound/notify.wav";
    p.KnockAudioPath = data + L"Sound/knocking.wav";
    p.ChatMsgSavePath = data + L"Chat";
    return p;
}

// Depends on TerminalType from config.xml, so the answer is only meaningful after LoadConfig.
bool CConfConfig::IsHardwareClient() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_client.TerminalType == 2;
}

// Puts the defaults back in memory without touching the store. After SetConfigPath it also
// rebuilds the default folders from the new path.
bool CConfConfig::InitConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    initDefaults();
    return true;
}

namespace {

// Starts `record` again from `fresh`: every field takes its fresh value (the built-in
// default) except those `keep` moves over from the old record, so a field that is not named
// in a keep function is reset.
template <class Record, class Keep>
void resetKeeping(Record& record, Record fresh, Keep keep) {
    // The keep function moves its fields out of the old record into the fresh one, then the fresh
    // one replaces the old. The order matters: assigning first would destroy the values to be
    // kept.
    keep(fresh, record);
    record = std::move(fresh);
}

template <class Record>
void resetAll(Record& record, Record fresh) {
    record = std::move(fresh);
}

}  // namespace

// Every field with a built-in default gets it; the texts without one, the lists and the
// provider lists keep what they hold (the keep functions below name them, record by record).
// AppCustomParam and DisplayName have an empty default and are emptied.
void CConfConfig::initDefaults() {
    // Switches and limits return to their defaults here, including any that AdjustByRoomConfig had
    // lowered. A new ClientConfig field that must survive InitConfig has to be added to this list.
    resetKeeping(m_client, ClientConfig{}, [](ClientConfig& to, ClientConfig& from) {
        to.BuildNum = std::move(from.BuildNum);
        to.AdConfig = std::move(from.AdConfig);
        to.DefaultServerList = std::move(from.DefaultServerList);
        to.WebServices = std::move(from.WebServices);
        to.T5Services = std::move(from.T5Services);
        to.ImServices = std::move(from.ImServices);
        to.ThirdLoginList = std::move(from.ThirdLoginList);
    });
    // Addresses, names, passwords and lists survive, while the flags, such as SavePwd and
    // SetServerAddr, go back to their defaults.
    resetKeeping(m_login, LoginParam{}, [](LoginParam& to, LoginParam& from) {
        to.ServerAddrList = std::move(from.ServerAddrList);
        to.LastServerAddr = std::move(from.LastServerAddr);
        to.UserNameList = std::move(from.UserNameList);
        to.LastUserName = std::move(from.LastUserName);
        to.UserPwd = std::move(from.UserPwd);
        to.RoomPassword = std::move(from.RoomPassword);
        to.LoginAddrLink = std::move(from.LoginAddrLink);
        to.KeyCode = std::move(from.KeyCode);
        to.NickNameList = std::move(from.NickNameList);
        to.WebServiceAddr = std::move(from.WebServiceAddr);
        to.T5ServiceAddr = std::move(from.T5ServiceAddr);
        to.ImServiceAddr = std::move(from.ImServiceAddr);
    });
    // Host, user and password are fixed arrays, hence whole-array copies instead of moves. The
    // proxy type and port are not named, so they are reset.
    resetKeeping(m_net, NetworkParam{}, [](NetworkParam& to, NetworkParam& from) {
        std::memcpy(to.Proxy.host, from.Proxy.host, sizeof to.Proxy.host);
        std::memcpy(to.Proxy.user, from.Proxy.user, sizeof to.Proxy.user);
        std::memcpy(to.Proxy.password, from.Proxy.password, sizeof to.Proxy.password);
    });
    resetKeeping(m_sys, SysParam{}, [](SysParam& to, SysParam& from) {
        to.UpgradeSilentVersion = std::move(from.UpgradeSilentVersion);
    });
    {
        // The device indexes and volumes are set here because fillDefaultAudio leaves them out;
        // the last device names are kept.
        AudioParam fresh;
        fresh.AudioCapture = 0;
        fresh.AudioPlayer = 0;
        fresh.CaptureVolume = 100;
        fresh.PlayerVolume = 100;
        fillDefaultAudio(fresh);
        resetKeeping(m_audio, std::move(fresh), [](AudioParam& to, AudioParam& from) {
            to.LastCapDevName = std::move(from.LastCapDevName);
            to.LastPlayDevName = std::move(from.LastPlayDevName);
        });
    }
    // The index is a uint8_t, so kChannels has to stay at 255 or below for this loop, and the
    // others like it, to end.
    for (uint8_t ch = 0; ch < kChannels; ++ch) {
        VideoParam video;
        fillDefaultVideo(video);
        // Each channel starts on the capture device and camera of its own number: channel 1 gets
        // VideoCapture 1 and DevIndex 1.
        video.VideoCapture = ch;
        video.VideoInput = 0;
        resetAll(m_video[ch], video);
        CameraParam camera;
        camera.DevIndex = ch;
        resetAll(m_camera[ch], camera);
    }
    {
        // DownloadPath is rebuilt from the current folder, but FileFixedFolder is kept, and
        // loadSections fills it only when it is empty.
        FileParam fresh;
        fresh.DownloadPath = m_configDir + L"RecvFiles";
        resetKeeping(m_file, std::move(fresh), [](FileParam& to, FileParam& from) {
            to.FileFixedFolder = std::move(from.FileFixedFolder);
        });
    }
    {
        RecordParam fresh;
        fresh.RecordPath = m_configDir + L"Record";
        resetAll(m_record, std::move(fresh));
    }
    // The caption texts stay while speed, colour, roll count and duration are reset.
    resetKeeping(m_caption, CaptionParam{}, [](CaptionParam& to, CaptionParam& from) {
        to.SubTitles = std::move(from.SubTitles);
    });
    {
        AVParam fresh;
        fresh.PhotoSavePath = m_configDir + L"Photo";
        // A sound delivered with the program: beside it, which the writable configuration
        // folder of an installed client is not.
        std::wstring sounds = m_firstPath.empty() ? m_configDir : m_firstPath;
        // m_configDir already ends in "/", but m_firstPath is stored as given, so the separator
        // may still be needed.
        if (!sounds.empty() && sounds.back() != L'/') sounds += L'/';
        fresh.TestSoundAudioPath = sounds + L"Sound/LoopyMusic.wav";
        resetAll(m_av, std::move(fresh));
    }
    {
        LocalRecordParam fresh;
        fresh.RecordPath = m_configDir + L"LocalRecord";
        resetAll(m_localRecord, std::move(fresh));
    }
    resetKeeping(m_mediaShare, MediaShareParam{}, [](MediaShareParam& to, MediaShareParam& from) {
        to.PlayList = std::move(from.PlayList);
    });
    // Goes through defaultMsgNotify instead of an empty record because its sound and chat paths
    // depend on the documents folder.
    resetAll(m_msgNotify, defaultMsgNotify());
    resetAll(m_osd, VideoOSDParam{});
    resetAll(m_docShare, DocShareParam{});
    resetAll(m_hotKey, HotKeyDef{});
    resetAll(m_ui, UIConfig{});
    resetKeeping(m_reg, RegParam{}, [](RegParam& to, RegParam& from) { to.Texts = std::move(from.Texts); });
    resetKeeping(m_addMeeting, AddMeetingParam{}, [](AddMeetingParam& to, AddMeetingParam& from) {
        to.RoomName = std::move(from.RoomName);
        to.KeyCode = std::move(from.KeyCode);
        to.StartTime = std::move(from.StartTime);
        to.EndTime = std::move(from.EndTime);
    });
    // m_thirdContacts, the address-book providers, is a list loaded from its file: kept.
}

// Sources are applied in order: config.xml, the address-book file, then the stored sections, which
// replace earlier values for the keys they hold. Missing files or sections are no failure, and the
// result is always true.
bool CConfConfig::LoadConfig(void* module) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_module = module;
    loadClientConfig();
    loadThirdContacts();
    // The store has to know its folder before any section is opened. SetConfigPath must therefore
    // have run before LoadConfig.
    m_persist.Init(m_configDir.c_str());
    loadSections();
    return true;
}

// Fills m_client from config.xml and seeds the service addresses of m_login. It must run before
// loadSections, so that addresses saved by the user override the delivered ones.
void CConfConfig::loadClientConfig() {
    const std::string path = fileInConfigDir("config.xml");
    std::printf("config.xml:%s\n", path.c_str());
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, path.c_str())) {
        std::printf("config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n", doc.ErrorId(),
                    doc.ErrorCol(), doc.ErrorRow(), doc.ErrorDesc());
        // Without a default server there is nothing to connect to automatically, so the flag is
        // set that makes MakeLoginAddrLink use the address the user entered.
        if (m_client.DefaultServerList.empty()) m_login.SetServerAddr = 1;
        return;
    }
    TiXmlElement* root = doc.FirstChildElement("root");
    if (!root) {
        // A file without a "root" element is treated like one that cannot be loaded: all earlier
        // values stay.
        if (m_client.DefaultServerList.empty()) m_login.SetServerAddr = 1;
        return;
    }
    // From here each key is optional; one that is missing or unusable leaves the value from
    // initDefaults in place.
    ClientConfig& c = m_client;
    rootWide(root, "GroupName", c.GroupName);
    rootWide(root, "ProductName", c.ProductName);
    rootWide(root, "BuildNum", c.BuildNum);
    rootWide(root, "Version", c.Version);
    rootInt(root, "ProductSeries", c.ProductSeries);
    rootWide(root, "ProductID", c.ProductID);
    rootInt(root, "ClientType", c.ClientType);
    rootInt(root, "ClientLimit", c.ClientLimit);
    rootInt(root, "TerminalType", c.TerminalType);
    rootInt(root, "ClientMode", c.ClientMode);
    rootInt(root, "DownloadBitrate", c.DownloadBitrate);
    rootInt(root, "FrontSrvAppID", c.FrontSrvAppID);
    rootInt(root, "RoomAppID", c.RoomAppID);
    rootInt(root, "SupportScreenDevice", c.SupportScreenDevice);
    rootInt(root, "OverlayNameOnLocalVideo", c.OverlayNameOnLocalVideo);
    rootInt(root, "OverlayNameOnRemoteVideo", c.OverlayNameOnRemoteVideo);
    rootInt(root, "ShowUserListTree", c.ShowUserListTree);
    rootInt(root, "InitWndMode", c.InitWndMode);
    rootInt(root, "InitWndVideoRelayID", c.InitWndVideoRelayID);
    rootInt(root, "InitWndDataActive", c.InitWndDataActive);
    rootInt(root, "MaxVideoSplitCount", c.MaxVideoSplitCount);
    rootInt(root, "MaxFrameRate", c.MaxFrameRate);
    rootInt(root, "MaxVideoWidth", c.MaxVideoWidth);
    rootInt(root, "MaxVideoHeight", c.MaxVideoHeight);
    rootInt(root, "MaxVideoBitrate", c.MaxVideoBitrate);
    rootInt(root, "MaxMediaBitrate", c.MaxMediaBitrate);
    rootInt(root, "SupportDualMode", c.SupportDualMode);
    rootInt(root, "SupportMultiVideoChannel", c.SupportMultiVideoChannel);
    rootInt(root, "EnableAudio", c.EnableAudio);
    rootInt(root, "EnableVideo", c.EnableVideo);
    rootInt(root, "EnableWB", c.EnableWB);
    rootInt(root, "EnableWEB", c.EnableWEB);
    rootInt(root, "EnableVNC", c.EnableVNC);
    rootInt(root, "EnableMedia", c.EnableMedia);
    rootInt(root, "EnableChat", c.EnableChat);
    rootInt(root, "EnableFile", c.EnableFile);
    rootInt(root, "EnableVote", c.EnableVote);
    rootWide(root, "AdConfig", c.AdConfig);

    // Cleared only once a usable root was found, so a failed load keeps the earlier servers while
    // a successful one replaces them.
    c.DefaultServerList.clear();
    if (TiXmlElement* list = root->FirstChildElement("DefaultServerList")) {
        for (TiXmlElement* s = list->FirstChildElement("Server"); s; s = s->NextSiblingElement("Server")) {
            // Server elements that are empty or hold no text are skipped, so the list contains no
            // blank names.
            const char* text = textOf(s);
            if (text && *text) c.DefaultServerList.push_back(text);
        }
        // The service addresses are looked up inside DefaultServerList, not under the root. An
        // element that is present but empty clears its field; an absent one leaves it as it was.
        const std::pair<const char*, std::string*> services[] = {
            {"WebServices", &c.WebServices}, {"T5Services", &c.T5Services}, {"ImServices", &c.ImServices}};
        for (const auto& [key, field] : services) {
            if (TiXmlElement* e = list->FirstChildElement(key)) {
                const char* text = textOf(e);
                *field = text ? text : "";
            }
        }
    }
    // Also covers a file that loaded well but named no server.
    if (c.DefaultServerList.empty()) m_login.SetServerAddr = 1;
    // Only texts that are not empty are passed on, so an emptied service key does not wipe the
    // address m_login already has.
    if (!c.WebServices.empty()) m_login.WebServiceAddr = toWideCut(c.WebServices.c_str(), kProviderChars);
    if (!c.T5Services.empty()) m_login.T5ServiceAddr = toWideCut(c.T5Services.c_str(), kProviderChars);
    if (!c.ImServices.empty()) m_login.ImServiceAddr = toWideCut(c.ImServices.c_str(), kProviderChars);

    if (TiXmlElement* params = root->FirstChildElement("AppCustomParam")) {
        for (TiXmlElement* p = params->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
            const char* name = WBASELIB::TiXmlGetValue(p, "Name");
            const char* value = WBASELIB::TiXmlGetValue(p, "Value");
            // Both parts are required; a parameter with an empty value is not entered, so this
            // loop never gives ReadAppCustomParam an empty value to return.
            if (name && *name && value && *value) c.AppCustomParam.emplace(name, value);
        }
    }
    if (TiXmlElement* third = root->FirstChildElement("ThirdLogin")) {
        for (TiXmlElement* t = third->FirstChildElement("Third"); t; t = t->NextSiblingElement("Third")) {
            // Absent texts become empty strings. Unlike the address-book providers, an entry
            // without a name is still added here.
            ST_THIRD_LOGIN entry;
            entry.ThirdName = childWideCut(t, "ThirdName", kProviderChars);
            entry.ClientID = childWideCut(t, "ClientID", kProviderChars);
            entry.ClientSecret = childWideCut(t, "ClientSecret", kProviderChars);
            entry.Scope = childWideCut(t, "Scope", kProviderChars);
            entry.RedirectUrl = childWideCut(t, "RedirectUrl", kProviderChars);
            entry.OAuthUrl = childWideCut(t, "OAuthUrl", kProviderChars);
            entry.TokenUrl = childWideCut(t, "TokenUrl", kProviderChars);
            entry.ResultUrl = childWideCut(t, "ResultUrl", kProviderChars);
            c.ThirdLoginList.push_back(std::move(entry));
        }
    }
}

// Fills the list that ReadThirdContacts searches. A file that cannot be loaded, or that lacks the
// root or the "ThirdContacts" element, adds nothing.
void CConfConfig::loadThirdContacts() {
    const std::string path = fileInConfigDir("third_config.xml");
    std::printf("third_config.xml:%s\n", path.c_str());
    TiXmlDocument doc;
    if (!WBASELIB::TiXmlLoadFile(doc, path.c_str())) {
        std::printf("config.xml ErrorId:%d ErrorCol:%d ErrorRow:%d.\nErrorDesc:%s\n", doc.ErrorId(),
                    doc.ErrorCol(), doc.ErrorRow(), doc.ErrorDesc());
        return;
    }
    TiXmlElement* root = doc.FirstChildElement("root");
    TiXmlElement* list = root ? root->FirstChildElement("ThirdContacts") : nullptr;
    if (!list) return;
    for (TiXmlElement* t = list->FirstChildElement("Third"); t; t = t->NextSiblingElement("Third")) {
        ThirdContactsConfig entry;
        entry.ThirdName = childWideCut(t, "ThirdName", kContactsChars);
        // The name is the lookup key of ReadThirdContacts, so an entry without one could not be
        // asked for sensibly and is dropped.
        if (entry.ThirdName.empty()) continue;
        entry.RedirectUrl = childWideCut(t, "RedirectUrl", kContactsChars);
        entry.OAuthUrl = childWideCut(t, "OAuthUrl", kContactsChars);
        // A provider without a token address has none: another provider's is never borrowed.
        entry.TokenUrl = childWideCut(t, "TokenUrl", kContactsChars);
        entry.ResultUrl = childWideCut(t, "ResultUrl", kContactsChars);
        entry.ResultRequestHeader = childWideCut(t, "ResultRequestHeader", kContactsChars);
        m_thirdContacts.push_back(std::move(entry));
    }
}

// Each section is opened, read and closed on its own, so a missing one leaves only its own record
// at the defaults. Numbered lists are read from the store directly, because the shared
// descriptions cover single keys only.
void CConfConfig::loadSections() {
    CXmlPersist& s = m_persist;
    loadSection(s, L"System", [&](auto& io) { describeSys(io, m_sys); });
    // The three lists are cleared and refilled only when the "Login" section exists; otherwise
    // they keep what they held.
    loadSection(s, L"Login", [&](auto& io) {
        readLoginList(s, L"ServerAddr", m_login.ServerAddrList);
        readLoginList(s, L"UserName", m_login.UserNameList);
        readLoginList(s, L"NickName", m_login.NickNameList);
        describeLogin(io, m_login);
        io.password(L"UserPwd", m_login.UserPwd);
        describeLoginServices(io, m_login);
    });
    // Repeats the check of loadClientConfig, because a saved SetServerAddr of 0 has just
    // overwritten the 1 set there. Without it a client with no default servers would build an
    // empty address list.
    if (m_login.SetServerAddr == 0 && m_client.DefaultServerList.empty()) m_login.SetServerAddr = 1;
    loadSection(s, L"Audio", [&](auto& io) { describeAudio(io, m_audio); });
    for (uint8_t ch = 0; ch < kChannels; ++ch)
        loadSection(s, numbered(L"Video", ch).c_str(), [&](auto& io) { describeVideo(io, m_video[ch]); });
    for (uint8_t ch = 0; ch < kChannels; ++ch)
        loadSection(s, numbered(L"Cam", ch).c_str(), [&](auto& io) { describeCamera(io, m_camera[ch]); });
    loadSection(s, L"File", [&](auto& io) {
        io.value(L"DownloadPath", m_file.DownloadPath);
        // The store is asked only while the field is empty, and the fixed folder is used only if
        // that read fails. saveFile does not write this key, so it has to be put into the store
        // some other way.
        if (m_file.FileFixedFolder.empty() && !s.ReadStringValueW(L"FileFixedFolder", m_file.FileFixedFolder))
            m_file.FileFixedFolder = L"D:\\";
    });
    loadSection(s, L"Record", [&](auto& io) { describeRecord(io, m_record); });
    loadSection(s, L"SubTitles", [&](auto& io) {
        describeCaption(io, m_caption);
        // Emptied first, so loading replaces the texts that initDefaults kept instead of adding to
        // them.
        m_caption.SubTitles.clear();
        int count = 0;
        s.ReadIntValue(L"SubTitleCount", count);
        // The cast makes a negative count huge, and the cap then brings it down: -1 becomes
        // 4294967295 and then 10. Missing numbers are skipped below, so an inflated count does
        // little harm to the list.
        const unsigned limit = std::min<unsigned>(unsigned(count), kSubTitleReadMax);
        for (unsigned i = 0; i < limit; ++i) {
            std::wstring item;
            // A missing text is passed over and the rest still load: with a count of 3 and no
            // "SubTitle1", items 0 and 2 are kept.
            if (s.ReadStringValueW(numbered(L"SubTitle", i).c_str(), item))
                m_caption.SubTitles.push_back(item);
        }
    });
    loadSection(s, L"Network", [&](auto& io) { describeNetwork(io, m_net); });
    loadSection(s, L"AVSetting", [&](auto& io) { describeAV(io, m_av); });
    loadSection(s, L"LocalRecord", [&](auto& io) { describeLocalRecord(io, m_localRecord); });
    loadSection(s, L"MediaShare", [&](auto& io) {
        describeMediaShare(io, m_mediaShare);
        m_mediaShare.PlayList.clear();
        int count = 0;
        // Returns from the lambda only, so loadSection still closes the section. The play list has
        // been cleared by then and stays empty.
        if (!s.ReadIntValue(L"PlayListCount", count)) return;
        // A negative count turns into a large unsigned number and is held at 100, as with the
        // captions.
        const unsigned limit = std::min<unsigned>(unsigned(count), kPlayListMax);
        for (unsigned i = 0; i < limit; ++i) {
            std::wstring item;
            // The first gap ends the list, unlike the captions: with a count of 3 and no
            // "PlayItem1", only item 0 is kept.
            if (!s.ReadStringValueW(numbered(L"PlayItem", i).c_str(), item)) break;
            m_mediaShare.PlayList.push_back(item);
        }
    });
    loadSection(s, L"MsgNotify", [&](auto& io) { describeMsgNotify(io, m_msgNotify); });
    loadSection(s, L"OSD", [&](auto& io) { describeOSD(io, m_osd); });
    loadSection(s, L"DocShare", [&](auto& io) { describeDocShare(io, m_docShare); });
    loadSection(s, L"HotKey", [&](auto& io) { describeHotKey(io, m_hotKey); });
    loadSection(s, L"UI", [&](auto& io) { describeUI(io, m_ui); });
}

// Like the other save helpers, it writes the record as it stands in memory and expects the caller
// to hold m_mutex.
bool CConfConfig::saveSys() {
    return saveSection(m_persist, L"System", [&](auto& io) { describeSys(io, std::as_const(m_sys)); });
}

// Writes at most ten entries of each list; later ones stay in memory but are gone after the next
// load. The numbered keys go straight to the store and land in the section that saveSection has
// just opened.
bool CConfConfig::saveLogin() {
    CXmlPersist& s = m_persist;
    const LoginParam& p = m_login;
    return saveSection(s, L"Login", [&](auto& io) {
        // The result of the three lists is collected here and given to the writer at the end, so a
        // failed list still lets the other keys be written.
        bool lists = writeList(s, L"ServerAddr", p.ServerAddrList,
                               std::min<size_t>(p.ServerAddrList.size(), kLoginListMax));
        lists = writeList(s, L"UserName", p.UserNameList,
                          std::min<size_t>(p.UserNameList.size(), kLoginListMax)) &&
                lists;
        lists = writeList(s, L"NickName", p.NickNameList,
                          std::min<size_t>(p.NickNameList.size(), kLoginListMax)) &&
                lists;
        describeLogin(io, p);
        // Remembered only when the user asked; otherwise any kept password is removed.
        const bool kept = s.WritePassword(L"UserPwd", (p.SavePwd ? p.UserPwd : std::string()).c_str());
        // Remembers only the latest save, and also covers a failed removal. PasswordStoreRefused
        // reads it, so a caller can tell a password problem from another failed write.
        m_passwordRefused = !kept;
        // A refused password makes the whole save report false, although the section's other keys
        // are still written.
        io.check(kept);
        describeLoginServices(io, p);
        io.check(lists);
    });
}

bool CConfConfig::saveAudio() {
    return saveSection(m_persist, L"Audio", [&](auto& io) { describeAudio(io, std::as_const(m_audio)); });
}

// Writes the sections of all channels in one batch, even if just one of them changed.
bool CConfConfig::saveVideos() {
    Batch batch(m_persist);
    bool ok = true;
    for (uint8_t ch = 0; ch < kChannels; ++ch)
        ok = saveSection(m_persist, numbered(L"Video", ch).c_str(),
                         [&](auto& io) { describeVideo(io, std::as_const(m_video[ch])); }) &&
             ok;
    // The batch is ended first, so it is closed through end() even when a section failed, and a
    // failure to close it also counts.
    return batch.end() && ok;
}

// Works like saveVideos, with one numbered "Cam" section per channel.
bool CConfConfig::saveCameras() {
    Batch batch(m_persist);
    bool ok = true;
    for (uint8_t ch = 0; ch < kChannels; ++ch)
        ok = saveSection(m_persist, numbered(L"Cam", ch).c_str(),
                         [&](auto& io) { describeCamera(io, std::as_const(m_camera[ch])); }) &&
             ok;
    return batch.end() && ok;
}

// Only DownloadPath is stored; FileFixedFolder is read by loadSections but never written here.
bool CConfConfig::saveFile() {
    return saveSection(m_persist, L"File",
                       [&](auto& io) { io.value(L"DownloadPath", std::as_const(m_file.DownloadPath)); });
}

bool CConfConfig::saveRecord() {
    return saveSection(m_persist, L"Record", [&](auto& io) { describeRecord(io, std::as_const(m_record)); });
}

bool CConfConfig::saveCaption() {
    CXmlPersist& s = m_persist;
    return saveSection(s, L"SubTitles", [&](auto& io) {
        describeCaption(io, std::as_const(m_caption));
        const auto& list = m_caption.SubTitles;
        io.value(L"SubTitleCount", int(list.size()));
        // writeList also removes numbers left from a longer list: going from five captions to two
        // writes 0 and 1 and removes from 2 on.
        io.check(writeList(s, L"SubTitle", list, list.size()));
    });
}

bool CConfConfig::saveNetwork() {
    return saveSection(m_persist, L"Network", [&](auto& io) { describeNetwork(io, std::as_const(m_net)); });
}

bool CConfConfig::saveAV() {
    return saveSection(m_persist, L"AVSetting", [&](auto& io) { describeAV(io, std::as_const(m_av)); });
}

bool CConfConfig::saveLocalRecord() {
    return saveSection(m_persist, L"LocalRecord",
                       [&](auto& io) { describeLocalRecord(io, std::as_const(m_localRecord)); });
}

// The stored play list is cut to 100 items while m_mediaShare keeps them all.
bool CConfConfig::saveMediaShare() {
    CXmlPersist& s = m_persist;
    return saveSection(s, L"MediaShare", [&](auto& io) {
        describeMediaShare(io, std::as_const(m_mediaShare));
        const auto& list = m_mediaShare.PlayList;
        // The same count is written as "PlayListCount" and given to writeList, so the count always
        // matches the numbered items that follow.
        const size_t count = std::min<size_t>(list.size(), kPlayListMax);
        io.value(L"PlayListCount", int(count));
        io.check(writeList(s, L"PlayItem", list, count));
    });
}

bool CConfConfig::saveMsgNotify() {
    return saveSection(m_persist, L"MsgNotify",
                       [&](auto& io) { describeMsgNotify(io, std::as_const(m_msgNotify)); });
}

bool CConfConfig::saveOSD() {
    return saveSection(m_persist, L"OSD", [&](auto& io) { describeOSD(io, std::as_const(m_osd)); });
}

bool CConfConfig::saveDocShare() {
    return saveSection(m_persist, L"DocShare",
                       [&](auto& io) { describeDocShare(io, std::as_const(m_docShare)); });
}

bool CConfConfig::saveHotKey() {
    return saveSection(m_persist, L"HotKey", [&](auto& io) { describeHotKey(io, std::as_const(m_hotKey)); });
}

bool CConfConfig::saveUI() {
    return saveSection(m_persist, L"UI", [&](auto& io) { describeUI(io, std::as_const(m_ui)); });
}

// The outer batch spans all these sections. saveVideos and saveCameras open batches of their own
// inside it, so the store has to accept nested batches.
bool CConfConfig::saveSections() {
    Batch batch(m_persist);
    bool ok = saveSys();
    // The call comes before "&& ok" on purpose: the other way round, the first failed section
    // would keep the later ones from being saved.
    ok = saveLogin() && ok;
    ok = saveAudio() && ok;
    ok = saveVideos() && ok;
    ok = saveCameras() && ok;
    ok = saveFile() && ok;
    ok = saveRecord() && ok;
    ok = saveCaption() && ok;
    ok = saveNetwork() && ok;
    ok = saveAV() && ok;
    ok = saveLocalRecord() && ok;
    ok = saveMediaShare() && ok;
    ok = saveMsgNotify() && ok;
    ok = saveOSD() && ok;
    ok = saveDocShare() && ok;
    ok = saveHotKey() && ok;
    return batch.end() && ok;
}

// Taken under the same lock as the saves, so the mode cannot change in the middle of one.
void CConfConfig::SetSaveInBackground(bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_persist.SetWriteInBackground(on);
}

// Holds the lock until the store returns, so other threads reading or writing settings wait as
// well.
bool CConfConfig::FlushSaves() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_persist.Flush();
}

bool CConfConfig::SaveConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return saveSections();
}

// Sets only the fields fillDefaultAudio knows; the caller's devices, volumes and device names stay
// in the record. No lock is needed because no member is read.
bool CConfConfig::GetDefaultAudioParam(AudioParam& param) {
    fillDefaultAudio(param);
    return true;
}

// VideoCapture and VideoInput keep the caller's values, so the same record can be used for any
// channel.
bool CConfConfig::GetDefaultVideoParam(VideoParam& param) {
    fillDefaultVideo(param);
    return true;
}

// Hands out a copy, so later changes, such as those of AdjustByRoomConfig, do not reach the
// caller's record.
bool CConfConfig::ReadClientConfig(ClientConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    config = m_client;
    return true;
}

// Narrows the client's abilities to what the room allows and returns the room's window mode. The
// change is made in m_client itself and adds up over calls: a switch turned off or a limit lowered
// is not raised again here. To go back, a caller can take a copy with ReadClientConfig beforehand
// and restore it with WriteClientConfig. Nothing is written to the store.
int CConfConfig::AdjustByRoomConfig(RoomConfig& room) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ClientConfig& c = m_client;
    // A feature stays on only if both sides have it on, and the result is always 0 or 1: a client
    // value of 2 with a room value of 1 becomes 1.
    auto both = [](int8_t& mine, uint8_t theirs) { mine = int8_t(mine && theirs); };
    both(c.EnableWB, room.EnableWB);
    both(c.EnableWEB, room.EnableWeb);
    both(c.EnableVNC, room.EnableApp);
    both(c.EnableMedia, room.EnableMedia);
    both(c.EnableChat, room.EnableChat);
    both(c.EnableFile, room.EnableFile);
    both(c.EnableVote, room.EnableVote);
    both(c.EnableAudio, room.EnableAudio);
    both(c.EnableVideo, room.EnableVideo);
    both(c.SupportMultiVideoChannel, room.EnableMultiVideo);
    both(c.SupportDualMode, room.EnableDualDisp);
    both(c.SupportAVMix, room.EnableAVMix);
    c.RoomWndMode = room.WndMode;
    // Takes the smaller limit: 1280 against a room's 640 gives 640, and a later room allowing 1920
    // leaves it at 640.
    auto lower = [](uint32_t& mine, uint32_t theirs) { mine = std::min(mine, theirs); };
    lower(c.MaxAudioBrdCount, room.AudioBrdCount);
    lower(c.MaxVideoBrdCount, room.VideoBrdCount);
    lower(c.MaxVideoRcvCountChair, room.VideoRcvCountChair);
    lower(c.MaxVideoRcvCountAttender, room.VideoRcvCountAttender);
    lower(c.MaxVideoWidth, room.VideoWidth);
    lower(c.MaxVideoHeight, room.VideoHeight);
    lower(c.MaxVideoBitrate, room.VideoBitrate);
    lower(c.MaxFrameRate, room.VideoFrameRate);
    lower(c.MaxMediaBitrate, room.VideoBitrate2);
    // Zero means the room has no wish of its own, so the client's initial mode is kept, while
    // RoomWndMode above records the zero as well.
    if (room.WndMode != 0) c.InitWndMode = room.WndMode;
    return room.WndMode;
}

// Replaces the record in memory only; no save helper writes m_client, so the next start takes it
// from config.xml again.
bool CConfConfig::WriteClientConfig(const ClientConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = config;
    return true;
}

bool CConfConfig::ReadLoginParam(LoginParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_login;
    return true;
}

// The new record takes effect in memory even when saving fails; the result speaks only for the
// store. The other Write methods that save behave the same way.
bool CConfConfig::WriteLoginParam(const LoginParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_login = param;
    return saveLogin();
}

// Answers for the last save of the "Login" section, whether it came from WriteLoginParam or
// SaveConfig.
bool CConfConfig::PasswordStoreRefused() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passwordRefused;
}

// Builds the address text in the caller's own record and does not store it. With SetServerAddr on,
// only the entered address is used, and an empty one gives false. With it off, all default servers
// are joined, each ending in ";", so two servers without a port of their own give the form
// "TCP:ip:1089;TCP:ip:1089;".
bool CConfConfig::MakeLoginAddrLink(LoginParam& login, NetworkParam& net) {
    const int port = net.SetServerPort ? net.ServerPort : kDefaultServerPort;
    auto resolve = [](const std::string& name) {
        // Sixteen bytes hold the longest dotted IPv4 text, 15 characters, and its terminator.
        char ip[16] = {};
        // A failed lookup is reduced to an empty text, so nothing half-written ends up in the
        // address.
        if (!WBASELIB::DNSToIPString(name.c_str(), ip)) ip[0] = '\0';
        return std::string(ip);
    };
    if (!login.LastServerAddr.empty() && login.SetServerAddr) {
        // Only the first 255 bytes of the UTF-8 name are passed to the lookup.
        std::string host = toUtf8(login.LastServerAddr).substr(0, kTextChars - 1);
        login.LoginAddrLink = "TCP:" + resolve(host) + ":" + std::to_string(port);
        return true;
    }
    if (login.SetServerAddr) return false;
    // The servers are copied under the lock and resolved after it is released, because a slow name
    // lookup would otherwise block every other user of the settings.
    std::vector<std::string> servers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        servers = m_client.DefaultServerList;
    }
    std::string text;
    for (const std::string& server : servers) {
        std::string item = "TCP:" + resolve(server) + ":" + std::to_string(port) + ";";
        // The sum must stay below 1024, which leaves a byte for a terminator: with 1000 bytes
        // collected, an item of 23 still fits and one of 24 does not. The loop goes on after an
        // item that is too long, so a shorter one later may still be added.
        if (text.size() + item.size() < kAddrLinkBytes) text += item;
    }
    login.LoginAddrLink = text;
    return true;
}

bool CConfConfig::ReadSysParam(SysParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_sys;
    return true;
}

bool CConfConfig::WriteSysParam(const SysParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sys = param;
    return saveSys();
}

bool CConfConfig::ReadNetParam(NetworkParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_net;
    return true;
}

bool CConfConfig::WriteNetParam(const NetworkParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_net = param;
    return saveNetwork();
}

// Replaces the whole record, including the proxy host, user and password, unlike initDefaults,
// which keeps those three.
bool CConfConfig::GetDefaultNetParam(NetworkParam& param) {
    param = NetworkParam{};
    return true;
}

bool CConfConfig::ReadAVParam(AVParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_av;
    return true;
}

bool CConfConfig::WriteAVParam(const AVParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_av = param;
    return saveAV();
}

// A channel that is too high is treated as the last one, so this read does not fail. Without
// multi-channel support each channel gets the settings of channel 0.
bool CConfConfig::ReadVideoParam(VideoParam& param, uint8_t channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t ch = std::min(channel, kLastChannel);
    if (m_client.SupportMultiVideoChannel) {
        // Corrects the stored record too, so a device index loaded from the store cannot tie a
        // channel to another channel's device.
        m_video[ch].VideoCapture = ch;
        param = m_video[ch];
    } else {
        param = m_video[0];
    }
    // Only the returned copy is limited: with a stored width of 1280 and a maximum of 640 the
    // caller sees 640, and the record keeps 1280 in case the limit rises.
    param.VideoWidth = std::min(param.VideoWidth, m_client.MaxVideoWidth);
    param.VideoHeight = std::min(param.VideoHeight, m_client.MaxVideoHeight);
    return true;
}

// In single-channel mode any valid channel number writes channel 0, matching what ReadVideoParam
// returns.
bool CConfConfig::WriteVideoParam(const VideoParam& param, uint8_t channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Checked before the mode, so a channel out of range is refused, with nothing changed or
    // saved, even when channel 0 would have been used.
    if (channel > kLastChannel) return false;
    if (m_client.SupportMultiVideoChannel) {
        m_video[channel] = param;
        // Overrides the caller's capture index, keeping channel and device number equal as
        // ReadVideoParam expects.
        m_video[channel].VideoCapture = channel;
    } else {
        m_video[0] = param;
    }
    return saveVideos();
}

bool CConfConfig::ReadAudioParam(AudioParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_audio;
    return true;
}

bool CConfConfig::WriteAudioParam(const AudioParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audio = param;
    return saveAudio();
}

// Refuses a channel out of range and leaves the caller's record untouched, where ReadVideoParam
// would clamp it.
bool CConfConfig::ReadCameraParam(CameraParam& param, uint8_t channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel > kLastChannel) return false;
    param = m_camera[m_client.SupportMultiVideoChannel ? channel : 0];
    return true;
}

// Uses the same channel mapping as ReadCameraParam, so a write is read back under the same number
// in either mode. All camera sections are saved, not just this one.
bool CConfConfig::WriteCameraParam(const CameraParam& param, uint8_t channel) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel > kLastChannel) return false;
    m_camera[m_client.SupportMultiVideoChannel ? channel : 0] = param;
    return saveCameras();
}

bool CConfConfig::ReadFileParam(FileParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_file;
    return true;
}

// Replaces FileFixedFolder in memory as well, but only DownloadPath reaches the store.
bool CConfConfig::WriteFileParam(const FileParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = param;
    return saveFile();
}

bool CConfConfig::ReadRecordParam(RecordParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_record;
    return true;
}

bool CConfConfig::WriteRecordParam(const RecordParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_record = param;
    return saveRecord();
}

bool CConfConfig::WriteCaptionParam(const CaptionParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_caption = param;
    return saveCaption();
}

bool CConfConfig::ReadCaptionParam(CaptionParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_caption;
    return true;
}

bool CConfConfig::WriteLocalRecordParam(const LocalRecordParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localRecord = param;
    return saveLocalRecord();
}

bool CConfConfig::ReadLocalRecordParam(LocalRecordParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_localRecord;
    return true;
}

// The full list stays in memory, while the save stops at 100 items.
bool CConfConfig::WriteMediaShareParam(const MediaShareParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mediaShare = param;
    return saveMediaShare();
}

bool CConfConfig::ReadMediaShareParam(MediaShareParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_mediaShare;
    return true;
}

// Needs no lock, since the defaults come from the documents folder and not from a member.
bool CConfConfig::GetDefaultMsgNotifyParam(MsgNotifyParam& param) {
    param = defaultMsgNotify();
    return true;
}

bool CConfConfig::WriteMsgNotifyParam(const MsgNotifyParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_msgNotify = param;
    return saveMsgNotify();
}

bool CConfConfig::ReadMsgNotifyParam(MsgNotifyParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_msgNotify;
    return true;
}

bool CConfConfig::GetDefaultOSDParam(VideoOSDParam& param) {
    param = VideoOSDParam{};
    return true;
}

bool CConfConfig::WriteOSDParam(const VideoOSDParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_osd = param;
    return saveOSD();
}

bool CConfConfig::ReadOSDParam(VideoOSDParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_osd;
    return true;
}

bool CConfConfig::SearchP2PSoftware(std::map<uint32_t, std::wstring>&) {
    return true;
}

bool CConfConfig::WriteDocShareParam(const DocShareParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_docShare = param;
    return saveDocShare();
}

bool CConfConfig::ReadDocShareParam(DocShareParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_docShare;
    return true;
}

// Only turns the hot keys off; the key assignments in the caller's record stay as they are.
bool CConfConfig::GetDefaultHotKeyDefParam(HotKeyDef& param) {
    param.Enable = 0;
    return true;
}

bool CConfConfig::WriteHotKeyDefParam(const HotKeyDef& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hotKey = param;
    return saveHotKey();
}

bool CConfConfig::ReadHotKeyDefParam(HotKeyDef& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_hotKey;
    return true;
}

// False means a null or unknown name, and the caller's value is then left as it was, so it can be
// preset with a default.
bool CConfConfig::ReadAppCustomParam(const char* name, std::string& value) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_client.AppCustomParam.find(name);
    if (it == m_client.AppCustomParam.end()) return false;
    value = it->second;
    return true;
}

bool CConfConfig::ReadRegParam(RegParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_reg;
    return true;
}

bool CConfConfig::WriteRegParam(const RegParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reg = param;
    return true;  // kept in memory only
}

// Has nothing to write, because WriteRegParam keeps its record in memory and no section exists for
// it.
bool CConfConfig::SaveRegParam() {
    return true;
}

bool CConfConfig::ReadAddMeetingParam(AddMeetingParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    param = m_addMeeting;
    return true;
}

bool CConfConfig::WriteAddMeetingParam(const AddMeetingParam& param) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_addMeeting = param;
    return true;  // kept in memory only
}

// Like SaveRegParam, reports success without writing, as the record lives in memory only.
bool CConfConfig::SaveAddMeetingParam() {
    return true;
}

bool CConfConfig::ReadUIConfig(UIConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    config = m_ui;
    return true;
}

bool CConfConfig::WriteUIConfig(const UIConfig& config) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ui = config;
    return saveUI();
}

// Writes the current record again without changing it, for instance to retry after WriteUIConfig
// returned false.
bool CConfConfig::SaveUIConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return saveUI();
}

// The name must match exactly, including case. If several entries share it, the first in file
// order is returned; without a match the caller's record is untouched.
bool CConfConfig::ReadThirdLgoin(const wchar_t* name, ST_THIRD_LOGIN& out) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ST_THIRD_LOGIN& entry : m_client.ThirdLoginList) {
        if (entry.ThirdName == name) {
            out = entry;
            return true;
        }
    }
    return false;
}

// Searches the providers from third_config.xml the same way. An empty name finds nothing, because
// entries without a name were dropped when loading.
bool CConfConfig::ReadThirdContacts(const wchar_t* name, ThirdContactsConfig& out) {
    if (!name) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const ThirdContactsConfig& entry : m_thirdContacts) {
        if (entry.ThirdName == name) {
            out = entry;
            return true;
        }
    }
    return false;
}
