/*
 * Drives a configuration object through its start-up sequence against real files in a temporary
 * folder and compares the loaded records, and the files it saves, with tables of expected values.
 * The tables are the core: a row pairs a label or key with a getter that turns a record field into
 * text, so one loop can check flags, numbers and strings alike. The hand-written input file is
 * built from the same rows that later check the load and the save. The home folder override and
 * the atomic write hook are process-wide state, so they are set and reset by small guard objects
 * whose lifetimes must not be reordered carelessly. Other tests cover passwords in a credential
 * store, address building, room limits, numbered lists, an interrupted save and concurrent
 * writers.
 */
#include "core/config/ConfConfig.h"
#include "ConfigTestFiles.h"
#include "core/records/RoomRecords.h"
#include "keystone/baselib/WStringConvert.h"
#include "platform/AtomicFile.h"
#include "platform/CredentialStore.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kvtest::readFile;
using kvtest::writeFile;

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

// Allows four bytes per wide character, the longest UTF-8 sequence, plus one for the terminator:
// two characters get a 9-byte buffer.
std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    std::vector<char> buffer(w.size() * 4 + 1, '\0');
    // The converter is told one byte less than the buffer holds. The buffer starts zero-filled, so
    // the last byte stays zero and the return below, which reads up to the first zero, has an end
    // even when the converter fills all it was offered.
    WBASELIB::ConvertUnicodeToUtf8(w.c_str(), buffer.data(), int(buffer.size()) - 1);
    return buffer.data();
}

// The reverse of utf8(). A UTF-8 text has at least as many bytes as characters, so one wide slot
// per byte plus a terminator is enough: "zoë" is 4 bytes, gets 5 slots and uses 4 of them with the
// terminator.
std::wstring wide(const std::string& s) {
    std::vector<wchar_t> buffer(s.size() + 1, L'\0');
    WBASELIB::ConvertUtf8ToUnicode(s.c_str(), buffer.data(), int(buffer.size()));
    return buffer.data();
}

// A configuration folder of its own, with the home (data folder) pointed at it too.
class ConfigFolder {
public:
    // tmp is already constructed when this body runs, and still exists when the destructor body
    // runs, so the home never points at a folder that is not there. The override is a single
    // process-wide setting: with several ConfigFolder objects alive the last one built is the
    // home, and destroying any of them resets it for the others too.
    ConfigFolder() { platform::setHomeDirOverride(tmp.path()); }
    ~ConfigFolder() { platform::setHomeDirOverride(""); }

    // Ends with a slash, while open() passes the second path without one. The path defaults are
    // expected with exactly one slash in either form; the folder test passes the program path
    // without a trailing slash.
    std::wstring dir() const { return wide(tmp.path() + "/"); }
    std::string file(const std::string& name) const { return tmp.file(name); }
    void put(const std::string& name, const std::string& bytes) const { writeFile(tmp.file(name), bytes); }
    std::string config() const { return readFile(tmp.file("config.xml")); }

    // The application's start-up sequence.
    std::unique_ptr<CConfConfig> open(platform::CredentialStore* store = nullptr) const {
        // The store is passed on as a plain pointer and stays the caller's. The tests declare it
        // before the configuration and so destroy it after.
        auto config = std::make_unique<CConfConfig>(store);
        // The paths go in before InitConfig because path defaults such as the download folder are
        // built from them. LoadConfig comes last, so that values from config.xml replace the
        // built-in defaults and keys the file lacks keep them. Any file a test wants loaded must
        // therefore be put in the folder before open() is called.
        config->SetConfigPath(dir(), wide(tmp.path()));
        config->InitConfig();
        config->LoadConfig(nullptr);
        return config;
    }

    // Public because the tests and expand() build expected paths from it.
    kvtest::TempDir tmp;
};

// An installed client: the program's folder (the first path) holds the delivered test sound;
// the configuration folder (the second), which is the user's, holds what the user's files
// default to.
TEST(ConfConfigFolders, TheTestSoundIsTheProgramsAndTheUsersFilesAreInTheConfigurationFolder) {
    // Two separate folders, unlike ConfigFolder, which uses one for both paths: only here would a
    // default built from the wrong one of the two show up.
    kvtest::TempDir program, data;
    CConfConfig config(nullptr);
    config.SetConfigPath(wide(program.path()), wide(data.path()));
    // Stops before LoadConfig, so the values read below are purely the defaults derived from the
    // two paths.
    config.InitConfig();
    AVParam av;
    ASSERT_TRUE(config.ReadAVParam(av));
    EXPECT_EQ(av.TestSoundAudioPath, wide(program.path() + "/Sound/LoopyMusic.wav"));
    EXPECT_EQ(av.PhotoSavePath, wide(data.path() + "/Photo"));
    FileParam file;
    ASSERT_TRUE(config.ReadFileParam(file));
    EXPECT_EQ(file.DownloadPath, wide(data.path() + "/RecvFiles"));
}

// The bar is added only once out has text: {"a", "b"} gives "a|b". Empty items at the front
// therefore leave no bar, while a later empty one does, as {"a", ""} gives "a|".
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : "|") + i;
    return out;
}

// A snapshot of the two records that the keys of "root" end up in. The rows read from it and not
// from the configuration, so a getter needs no access to the object under test.
struct Loaded {
    ClientConfig client;
    LoginParam login;
};

// The results of the two reads are not checked here; a read that fills nothing shows up as wrong
// values in the rows.
Loaded readBack(CConfConfig& config) {
    Loaded l;
    config.ReadClientConfig(l.client);
    config.ReadLoginParam(l.login);
    return l;
}

// Turns a pointer to a ClientConfig member into a getter that yields text, so fields of different
// types fit one table. Wide text becomes UTF-8, narrow text is returned as it is, and the rest
// goes through int64_t: an int8_t flag prints as "1", and a uint32_t of 0xFFFFFFFF would print as
// 4294967295 and not as -1.
template <typename T>
std::function<std::string(const Loaded&)> client(T ClientConfig::*field) {
    // Captures the member pointer by value because the getter outlives this call.
    return [field](const Loaded& l) {
        if constexpr (std::is_same_v<T, std::wstring>)
            return utf8(l.client.*field);
        else if constexpr (std::is_same_v<T, std::string>)
            return l.client.*field;
        else
            return std::to_string(int64_t(l.client.*field));
    };
}

// The key is only a label for failure messages; nothing is looked up by it. That is why some rows
// can carry labels such as "(no key) RoomWndMode" or a remark in brackets.
struct RootRow {
    const char* key;
    std::function<std::string(const Loaded&)> get;
    std::string fromFixture;
    std::string byDefault;
};

// Every key of the product's "root", the nested lists, and what the login record takes
// from them: the fixture's value, and the built-in default when the key is missing.
std::vector<RootRow> rootRows() {
    // Flattens the list into one text, eight fields joined by commas for each entry and bars
    // between entries, so a field that is swapped, lost or carried over from the entry before
    // changes the result. The order of the entries counts as well.
    auto third = [](const Loaded& l) {
        std::vector<std::string> out;
        for (const auto& t : l.client.ThirdLoginList)
            out.push_back(utf8(t.ThirdName + L"," + t.ClientID + L"," + t.ClientSecret + L"," + t.Scope +
                               L"," + t.RedirectUrl + L"," + t.OAuthUrl + L"," + t.TokenUrl + L"," +
                               t.ResultUrl));
        return join(out);
    };
    // Keeps the order of the list, so the expected text also fixes which of two pairs with the
    // same name was kept.
    auto custom = [](const Loaded& l) {
        std::vector<std::string> out;
        for (const auto& [k, v] : l.client.AppCustomParam) out.push_back(k + "=" + v);
        return join(out);
    };
    // The third column is wanted with the fixture files, the fourth when the key is absent. Rows
    // marked "(no key)" have the same value in both, which shows that loading a file does not
    // disturb them. FrontSrvAppID comes out as 21 because 65557 is 65536 + 21. The "Login" rows
    // repeat the service addresses of the default server list, since the login record takes them
    // from there when the user has set none.
    return {
        {"GroupName", client(&ClientConfig::GroupName), "Grüppe 会议", "Korvani"},
        {"ProductName", client(&ClientConfig::ProductName), "KorvaniTest", "KorvaniDesktop"},
        {"BuildNum", client(&ClientConfig::BuildNum), "4711", ""},
        {"Version", client(&ClientConfig::Version), "09.01.02.03", "03.08.03.05"},
        {"ProductSeries", client(&ClientConfig::ProductSeries), "7", "1"},
        {"ProductID", client(&ClientConfig::ProductID), "KVS999", "KVS001"},
        {"ClientType", client(&ClientConfig::ClientType), "3", "1"},
        {"ClientLimit", client(&ClientConfig::ClientLimit), "25", "0"},
        {"TerminalType", client(&ClientConfig::TerminalType), "2", "1"},
        {"ClientMode", client(&ClientConfig::ClientMode), "4", "1"},
        {"DownloadBitrate", client(&ClientConfig::DownloadBitrate), "2048", "1000"},
        {"FrontSrvAppID", client(&ClientConfig::FrontSrvAppID), "21", "20"},  // 65557 keeps its low 16 bits
        {"RoomAppID", client(&ClientConfig::RoomAppID), "12", "11"},
        {"SupportScreenDevice", client(&ClientConfig::SupportScreenDevice), "1", "0"},
        {"OverlayNameOnLocalVideo", client(&ClientConfig::OverlayNameOnLocalVideo), "0", "1"},
        {"OverlayNameOnRemoteVideo", client(&ClientConfig::OverlayNameOnRemoteVideo), "1", "0"},
        {"ShowUserListTree", client(&ClientConfig::ShowUserListTree), "1", "0"},
        {"InitWndMode", client(&ClientConfig::InitWndMode), "2", "1"},
        {"InitWndVideoRelayID", client(&ClientConfig::InitWndVideoRelayID), "5", "0"},
        {"InitWndDataActive", client(&ClientConfig::InitWndDataActive), "0", "1"},
        {"MaxVideoSplitCount", client(&ClientConfig::MaxVideoSplitCount), "9", "16"},
        {"MaxFrameRate", client(&ClientConfig::MaxFrameRate), "25", "30"},
        {"MaxVideoWidth", client(&ClientConfig::MaxVideoWidth), "1280", "720"},
        {"MaxVideoHeight", client(&ClientConfig::MaxVideoHeight), "720", "576"},
        {"MaxVideoBitrate", client(&ClientConfig::MaxVideoBitrate), "1024", "512"},
        {"MaxMediaBitrate", client(&ClientConfig::MaxMediaBitrate), "384", "256"},
        {"SupportDualMode", client(&ClientConfig::SupportDualMode), "0", "1"},
        {"SupportMultiVideoChannel", client(&ClientConfig::SupportMultiVideoChannel), "0", "1"},
        {"EnableAudio", client(&ClientConfig::EnableAudio), "0", "1"},
        {"EnableVideo", client(&ClientConfig::EnableVideo), "0", "1"},
        {"EnableWB", client(&ClientConfig::EnableWB), "0", "1"},
        {"EnableWEB", client(&ClientConfig::EnableWEB), "0", "1"},
        {"EnableVNC", client(&ClientConfig::EnableVNC), "0", "1"},
        {"EnableMedia", client(&ClientConfig::EnableMedia), "0", "1"},
        {"EnableChat", client(&ClientConfig::EnableChat), "0", "1"},
        {"EnableFile", client(&ClientConfig::EnableFile), "0", "1"},
        {"EnableVote", client(&ClientConfig::EnableVote), "0", "1"},
        {"AdConfig", client(&ClientConfig::AdConfig), "ads <off> & \"quiet\"", ""},
        {"(no key) UseVVDevice", client(&ClientConfig::UseVVDevice), "0", "0"},
        {"(no key) SupportAVMix", client(&ClientConfig::SupportAVMix), "1", "1"},
        {"(no key) RoomWndMode", client(&ClientConfig::RoomWndMode), "0", "0"},
        {"(no key) MaxAudioBrdCount", client(&ClientConfig::MaxAudioBrdCount), "300", "300"},
        {"(no key) MaxVideoBrdCount", client(&ClientConfig::MaxVideoBrdCount), "300", "300"},
        {"(no key) MaxVideoRcvCountChair", client(&ClientConfig::MaxVideoRcvCountChair), "300", "300"},
        {"(no key) MaxVideoRcvCountAttender", client(&ClientConfig::MaxVideoRcvCountAttender), "300", "300"},
        {"DefaultServerList/Server", [](const Loaded& l) { return join(l.client.DefaultServerList); },
         "10.1.2.3|front.example.test", ""},
        {"DefaultServerList/WebServices", client(&ClientConfig::WebServices),
         "http://ws.example.test/kvmeetingApi/kvService;http://ws2.example.test/x", ""},
        {"DefaultServerList/T5Services", client(&ClientConfig::T5Services), "t5.example.test:7000", ""},
        {"DefaultServerList/ImServices", client(&ClientConfig::ImServices), "im.example.test:7100", ""},
        {"Login WebServiceAddr", [](const Loaded& l) { return utf8(l.login.WebServiceAddr); },
         "http://ws.example.test/kvmeetingApi/kvService;http://ws2.example.test/x", ""},
        {"Login T5ServiceAddr", [](const Loaded& l) { return utf8(l.login.T5ServiceAddr); },
         "t5.example.test:7000", ""},
        {"Login ImServiceAddr", [](const Loaded& l) { return utf8(l.login.ImServiceAddr); },
         "im.example.test:7100", ""},
        {"Login SetServerAddr (1 without default servers)",
         [](const Loaded& l) { return std::to_string(l.login.SetServerAddr); }, "0", "1"},
        {"AppCustomParam (first of two names, pairs without a value skipped)", custom, "alpha=first|gamma=γ",
         ""},
        {"ThirdLogin", third,
         "Google,Google-ClientID-1,Google-ClientSecret-1,Google-Scope-1,Google-RedirectUrl-1,Google-OAuthUrl-"
         "1,"
         "Google-TokenUrl-1,Google-ResultUrl-1|Facebook,Facebook-ClientID-2,Facebook-ClientSecret-2,Facebook-"
         "Scope-2,"
         "Facebook-RedirectUrl-2,Facebook-OAuthUrl-2,Facebook-TokenUrl-2,Facebook-ResultUrl-2",
         ""},
    };
}

// Loads both fixtures through the normal start-up, checks the table in one pass, then tries the
// lookups by name, which the table cannot express.
TEST(ConfConfig, TheProductsRootLoadsIntoTheRecords) {
    ConfigFolder folder;
    folder.put("config.xml", kvtest::configFixture("config.xml"));
    folder.put("third_config.xml", kvtest::configFixture("third_config.xml"));
    auto config = folder.open();
    const Loaded l = readBack(*config);
    for (const auto& row : rootRows()) EXPECT_EQ(row.get(l), row.fromFixture) << row.key;

    EXPECT_TRUE(config->IsHardwareClient());
    std::string value;
    EXPECT_TRUE(config->ReadAppCustomParam("gamma", value));
    EXPECT_EQ(value, "γ");
    // A null name has to be answered with false, not dereferenced.
    EXPECT_FALSE(config->ReadAppCustomParam(nullptr, value));
    ST_THIRD_LOGIN google;
    EXPECT_FALSE(config->ReadThirdLgoin(L"google", google));  // names match exactly
    // ASSERT and not EXPECT, since the secret compared next is only meaningful if the entry was
    // found.
    ASSERT_TRUE(config->ReadThirdLgoin(L"Google", google));
    EXPECT_EQ(google.ClientSecret, L"Google-ClientSecret-1");

    ThirdContactsConfig contacts;
    ASSERT_TRUE(config->ReadThirdContacts(L"Google", contacts));
    EXPECT_EQ(contacts.RedirectUrl, L"g-redirect");
    EXPECT_EQ(contacts.TokenUrl, L"g-token");
    EXPECT_EQ(contacts.ResultRequestHeader, L"g-header");
    // An entry without a token address has none; the one before it is not borrowed.
    ASSERT_TRUE(config->ReadThirdContacts(L"Outlook", contacts));
    // The same record object served the Google lookup before, so it still held "g-token". An empty
    // value here proves that the lookup overwrites fields the entry does not have.
    EXPECT_EQ(contacts.TokenUrl, L"");
    EXPECT_EQ(contacts.ResultUrl, L"o-result");
    // An empty name is refused, and so is one that differs only in case.
    EXPECT_FALSE(config->ReadThirdContacts(L"", contacts));
    EXPECT_FALSE(config->ReadThirdContacts(L"google", contacts));
}

TEST(ConfConfig, MissingRootKeysKeepTheBuiltInDefaults) {
    // Three ways to have no usable keys: an entry with no text puts no file at all, one has a root
    // without children, and one breaks off inside an element. The last must not leave its "x"
    // behind in Version, so a broken file counts as a whole and not up to the point of the error.
    for (const char* file : {"", "<root />\n", "<root>\n    <Version>x\n"}) {
        ConfigFolder folder;
        if (*file) folder.put("config.xml", std::string(kDeclaration) + file);
        auto config = folder.open();
        // Comes from a file without default servers, so SetServerAddr is 1 here and LastServerAddr
        // is empty. That combination decides the address link at the end of the loop.
        const Loaded l = readBack(*config);
        for (const auto& row : rootRows())
            EXPECT_EQ(row.get(l), row.byDefault) << row.key << " in '" << file << "'";
        EXPECT_FALSE(config->IsHardwareClient());
        ThirdContactsConfig contacts;
        EXPECT_FALSE(config->ReadThirdContacts(L"Google", contacts));
        // A copy, because MakeLoginAddrLink writes into the record it is given and the snapshot is
        // const.
        LoginParam login = l.login;
        NetworkParam net;
        config->ReadNetParam(net);
        EXPECT_FALSE(config->MakeLoginAddrLink(login, net));  // until the user sets a server
    }
}

// One row per key of a user-settings section: the value a hand-written file gives, the
// built-in default, and whether the key is only loaded or only saved.
struct Sections {
    // A snapshot of the user's records, taken in one go by readSections(). Each record is a member
    // so that at() can reach a field with two member pointers, the record first and then the
    // field.
    SysParam sys;
    LoginParam login;
    AudioParam audio;
    // Channel 0 and one higher channel, each from a section of its own ("Video0" and "Video3"). A
    // read that ignored the channel number would give both the same FrameRate, while the table
    // expects 25 and 15.
    VideoParam video0, video3;
    CameraParam cam0, cam2;
    FileParam file;
    RecordParam record;
    CaptionParam caption;
    NetworkParam net;
    AVParam av;
    LocalRecordParam localRecord;
    MediaShareParam mediaShare;
    MsgNotifyParam msgNotify;
    VideoOSDParam osd;
    DocShareParam docShare;
    HotKeyDef hotKey;
    UIConfig ui;
};

// Reads through the public calls, one per record, so the tests see what the application would see.
// Results are not checked; a failed read appears as a wrong value in the rows.
Sections readSections(CConfConfig& c) {
    Sections s;
    c.ReadSysParam(s.sys);
    c.ReadLoginParam(s.login);
    c.ReadAudioParam(s.audio);
    c.ReadVideoParam(s.video0, 0);
    c.ReadVideoParam(s.video3, 3);
    c.ReadCameraParam(s.cam0, 0);
    c.ReadCameraParam(s.cam2, 2);
    c.ReadFileParam(s.file);
    c.ReadRecordParam(s.record);
    c.ReadCaptionParam(s.caption);
    c.ReadNetParam(s.net);
    c.ReadAVParam(s.av);
    c.ReadLocalRecordParam(s.localRecord);
    c.ReadMediaShareParam(s.mediaShare);
    c.ReadMsgNotifyParam(s.msgNotify);
    c.ReadOSDParam(s.osd);
    c.ReadDocShareParam(s.docShare);
    c.ReadHotKeyDefParam(s.hotKey);
    c.ReadUIConfig(s.ui);
    return s;
}

// Says which halves of the round trip a key takes part in. A kLoadOnly key is read from the file
// but not written by a save, so what the file already had stays. A kSaveOnly key is written but
// its value in the file is ignored on loading, so the record keeps its default and the next save
// puts that default in the file.
enum Direction { kBoth, kLoadOnly, kSaveOnly };

// Rows of one section must stand next to each other, because sectionsFile() starts a new element
// whenever the section changes. The value in inFile goes into the XML and is searched for in the
// saved file just as it is, so it must not hold characters that XML escapes.
struct SectionRow {
    const char* section;
    const char* key;
    std::function<std::string(const Sections&)> get;
    std::string inFile;     // what the hand-written file holds
    std::string byDefault;  // "@dir/" and "@data/" stand for the two folders
    Direction direction = kBoth;
};

// Like client(), but with two steps: the first pointer picks the record within Sections, the
// second the field within that record.
template <typename R, typename T>
std::function<std::string(const Sections&)> at(R Sections::*record, T R::*field) {
    return [record, field](const Sections& s) {
        // Read as (s.*record).*field: the operator groups from the left, so the record is selected
        // first.
        const T& v = s.*record.*field;
        if constexpr (std::is_same_v<T, std::wstring>)
            return utf8(v);
        else if constexpr (std::is_same_v<T, std::string>)
            return v;
        else
            return std::to_string(int64_t(v));
    };
}

// A new key needs only a row here to be checked for its default, its load and its save.
std::vector<SectionRow> sectionRows() {
    using S = Sections;
    // The proxy settings sit one level deeper than at() can reach, inside NetworkParam::Proxy, so
    // they get a getter of their own. It is generic because the fields differ in type: character
    // arrays for the texts, integers for type and port.
    auto proxy = [](auto member) {
        return [member](const Sections& s) {
            // v is a reference to the array itself, so sizeof gives the full capacity, and strnlen
            // stops there even if the text has no terminator. The reference must be stripped
            // before the array test below, as a reference type is never an array type.
            const auto& v = s.net.Proxy.*member;
            if constexpr (std::is_array_v<std::remove_reference_t<decltype(v)>>)
                return std::string(v, strnlen(v, sizeof v));
            else
                return std::to_string(int64_t(v));
        };
    };
    // Some values are tied to rules elsewhere. The Video0 size of 704 x 400 lies within the
    // client's default limits of 720 x 576; a larger one would be read lowered and the row would
    // fail. VideoCapture equals its channel number in file and default alike, because with several
    // channels the channel decides it. SetServerAddr lists 0 as its default, but without default
    // servers the test expects 1.
    return {
        {"System", "Language", at(&S::sys, &SysParam::Language), "2", "1"},
        {"System", "NotifyP2PSW", at(&S::sys, &SysParam::NotifyP2PSW), "0", "1"},
        {"System", "UpgradeSilentVersion", at(&S::sys, &SysParam::UpgradeSilentVersion), "1.2.3", ""},
        {"System", "AutoRun", at(&S::sys, &SysParam::AutoRun), "1", "0"},
        {"System", "ShowDept", at(&S::sys, &SysParam::ShowDept), "1", "0"},
        {"Login", "LastServerAddr", at(&S::login, &LoginParam::LastServerAddr), "srv.example.test", ""},
        {"Login", "LastUserName", at(&S::login, &LoginParam::LastUserName), "zoë", ""},
        {"Login", "SavePwd", at(&S::login, &LoginParam::SavePwd), "1", "0"},
        {"Login", "LoginRoomID", at(&S::login, &LoginParam::LoginRoomID), "123456", "0"},
        {"Login", "SetServerAddr", at(&S::login, &LoginParam::SetServerAddr), "1", "0"},
        {"Login", "UnRegister", at(&S::login, &LoginParam::UnRegister), "1", "0"},
        {"Login", "AutoLogin", at(&S::login, &LoginParam::AutoLogin), "1", "0"},
        {"Login", "IsNeedMD5Encode", at(&S::login, &LoginParam::IsNeedMD5Encode), "0", "1"},
        {"Login", "AccountType", at(&S::login, &LoginParam::AccountType), "3", "1"},
        {"Login", "WebServiceAddr", at(&S::login, &LoginParam::WebServiceAddr), "http://mine.example.test/ws",
         ""},
        {"Login", "T5ServiceAddr", at(&S::login, &LoginParam::T5ServiceAddr), "t5.mine:1", ""},
        {"Login", "ImServiceAddr", at(&S::login, &LoginParam::ImServiceAddr), "im.mine:2", ""},
        {"Audio", "AudioCapture", at(&S::audio, &AudioParam::AudioCapture), "2", "0"},
        {"Audio", "AudioPlayer", at(&S::audio, &AudioParam::AudioPlayer), "3", "0"},
        {"Audio", "AudioInput", at(&S::audio, &AudioParam::AudioInput), "1", "0"},
        {"Audio", "CaptureVolume", at(&S::audio, &AudioParam::CaptureVolume), "55", "100"},
        {"Audio", "PlayerVolume", at(&S::audio, &AudioParam::PlayerVolume), "66", "100"},
        {"Audio", "CapVolumeAutoAdjust", at(&S::audio, &AudioParam::CapVolumeAutoAdjust), "0", "1"},
        {"Audio", "AudioEncoder", at(&S::audio, &AudioParam::AudioEncoder), "7", "6"},
        {"Audio", "AEC", at(&S::audio, &AudioParam::AEC), "0", "1"},
        {"Audio", "ANS", at(&S::audio, &AudioParam::ANS), "0", "1"},
        {"Audio", "FEC", at(&S::audio, &AudioParam::FEC), "0", "1"},
        {"Audio", "AGC", at(&S::audio, &AudioParam::AGC), "0", "1"},
        {"Audio", "VAD", at(&S::audio, &AudioParam::VAD), "1", "0"},
        {"Audio", "AutoAdjust", at(&S::audio, &AudioParam::AutoAdjust), "0", "1", kSaveOnly},
        {"Audio", "AudioEngine", at(&S::audio, &AudioParam::AudioEngine), "0", "1", kSaveOnly},
        {"Audio", "LastCapDevName", at(&S::audio, &AudioParam::LastCapDevName), "Mic «1»", ""},
        {"Audio", "LastPlayDevName", at(&S::audio, &AudioParam::LastPlayDevName), "Speaker", ""},
        {"Video0", "VideoEncoder", at(&S::video0, &VideoParam::VideoEncoder), "4", "3"},
        {"Video0", "EncoderMode", at(&S::video0, &VideoParam::EncoderMode), "1", "2"},
        {"Video0", "FrameRate", at(&S::video0, &VideoParam::FrameRate), "25", "10"},
        {"Video0", "VBRQuality", at(&S::video0, &VideoParam::VBRQuality), "80", "70"},
        {"Video0", "Bitrate", at(&S::video0, &VideoParam::Bitrate), "512000", "256000"},
        {"Video0", "KeyFrameInterval", at(&S::video0, &VideoParam::KeyFrameInterval), "40", "20"},
        {"Video0", "VideoCapture", at(&S::video0, &VideoParam::VideoCapture), "0", "0"},
        {"Video0", "VideoWidth", at(&S::video0, &VideoParam::VideoWidth), "704", "640"},
        {"Video0", "VideoHeight", at(&S::video0, &VideoParam::VideoHeight), "400", "480"},
        {"Video0", "VideoInput", at(&S::video0, &VideoParam::VideoInput), "2", "0"},
        {"Video0", "VideoStandand", at(&S::video0, &VideoParam::VideoStandand), "0", "1"},
        {"Video0", "AutoAdjust", at(&S::video0, &VideoParam::AutoAdjust), "0", "1", kSaveOnly},
        {"Video0", "Denoise", at(&S::video0, &VideoParam::Denoise), "0", "1"},
        {"Video0", "ShowSysTime", at(&S::video0, &VideoParam::ShowSysTime), "1", "0"},
        {"Video0", "ShowUserName", at(&S::video0, &VideoParam::ShowUserName), "0", "1"},
        {"Video0", "VSlip", at(&S::video0, &VideoParam::VSlip), "1", "0"},
        {"Video3", "FrameRate", at(&S::video3, &VideoParam::FrameRate), "15", "10"},
        {"Video3", "VideoCapture", at(&S::video3, &VideoParam::VideoCapture), "3", "3"},
        {"Cam0", "DevIndex", at(&S::cam0, &CameraParam::DevIndex), "4", "0"},
        {"Cam0", "CameraType", at(&S::cam0, &CameraParam::CameraType), "1", "0"},
        {"Cam0", "ControlPort", at(&S::cam0, &CameraParam::ControlPort), "2", "0"},
        {"Cam0", "BaudRate", at(&S::cam0, &CameraParam::BaudRate), "4800", "9600"},
        {"Cam0", "AddrCode", at(&S::cam0, &CameraParam::AddrCode), "3", "1"},
        {"Cam2", "DevIndex", at(&S::cam2, &CameraParam::DevIndex), "5", "2"},
        {"File", "DownloadPath", at(&S::file, &FileParam::DownloadPath), "/data/in", "@dir/RecvFiles"},
        {"File", "FileFixedFolder", at(&S::file, &FileParam::FileFixedFolder), "/data/fixed", "", kLoadOnly},
        {"Record", "RecordType", at(&S::record, &RecordParam::RecordType), "1", "2"},
        {"Record", "RecordQuality", at(&S::record, &RecordParam::RecordQuality), "3", "2"},
        {"Record", "RecordProfile", at(&S::record, &RecordParam::RecordProfile), "4", "2"},
        {"Record", "RecordRect", at(&S::record, &RecordParam::RecordRect), "0", "1"},
        {"Record", "RecordLeft", at(&S::record, &RecordParam::RecordLeft), "-10", "0"},
        {"Record", "RecordTop", at(&S::record, &RecordParam::RecordTop), "20", "0"},
        {"Record", "RecordWidth", at(&S::record, &RecordParam::RecordWidth), "800", "0"},
        {"Record", "RecordHeight", at(&S::record, &RecordParam::RecordHeight), "600", "0"},
        {"Record", "ClipUponWnd", at(&S::record, &RecordParam::ClipUponWnd), "1", "0"},
        {"Record", "RecordAudio", at(&S::record, &RecordParam::RecordAudio), "0", "1"},
        {"Record", "RecordVideo", at(&S::record, &RecordParam::RecordVideo), "0", "1"},
        {"Record", "RecordChat", at(&S::record, &RecordParam::RecordChat), "0", "1"},
        {"Record", "RecordWB", at(&S::record, &RecordParam::RecordWB), "0", "1"},
        {"Record", "RecordWE", at(&S::record, &RecordParam::RecordWE), "0", "1"},
        {"Record", "RecordVNC", at(&S::record, &RecordParam::RecordVNC), "0", "1"},
        {"Record", "MaxFileSize", at(&S::record, &RecordParam::MaxFileSize), "900", "500"},
        {"Record", "RecordPath", at(&S::record, &RecordParam::RecordPath), "/data/rec", "@dir/Record"},
        {"SubTitles", "ScrollSpeed", at(&S::caption, &CaptionParam::ScrollSpeed), "50", "100"},
        {"SubTitles", "Color", at(&S::caption, &CaptionParam::Color), "255", "16711680"},
        {"SubTitles", "RollCount", at(&S::caption, &CaptionParam::RollCount), "5", "3"},
        {"SubTitles", "Duration", at(&S::caption, &CaptionParam::Duration), "9", "0"},
        {"Network", "SetServerPort", at(&S::net, &NetworkParam::SetServerPort), "1", "0"},
        {"Network", "ServerPort", at(&S::net, &NetworkParam::ServerPort), "8443", "1089"},
        {"Network", "UseProxy", at(&S::net, &NetworkParam::UseProxy), "1", "0"},
        {"Network", "ProxyType", proxy(&WNET_PROXY::type), "16385", "16387"},
        {"Network", "ProxyPort", proxy(&WNET_PROXY::port), "3128", "1080"},
        {"Network", "ProxyAddr", proxy(&WNET_PROXY::host), "proxy.example.test", ""},
        {"Network", "ProxyUserName", proxy(&WNET_PROXY::user), "proxyuser", ""},
        {"Network", "QOS", at(&S::net, &NetworkParam::QOS), "1", "0"},
        {"Network", "PreferLoginIP", at(&S::net, &NetworkParam::PreferLoginIP), "0", "1"},
        {"Network", "ReusePort", at(&S::net, &NetworkParam::ReusePort), "0", "1"},
        {"Network", "MTU", at(&S::net, &NetworkParam::MTU), "1400", "1024"},
        {"AVSetting", "VideoPollTime", at(&S::av, &AVParam::VideoPollTime), "30", "15"},
        {"AVSetting", "VideoDispMode", at(&S::av, &AVParam::VideoDispMode), "1", "3"},
        {"AVSetting", "OpenScreenDevice", at(&S::av, &AVParam::OpenScreenDevice), "1", "0"},
        {"AVSetting", "VNCShareStopVideoBrd", at(&S::av, &AVParam::VNCShareStopVideoBrd), "1", "0"},
        {"AVSetting", "MediaShareStopVideoBrd", at(&S::av, &AVParam::MediaShareStopVideoBrd), "0", "1"},
        {"AVSetting", "LastAudioCapDevCount", at(&S::av, &AVParam::LastAudioCapDevCount), "2", "0"},
        {"AVSetting", "LastAudioPlayDevCount", at(&S::av, &AVParam::LastAudioPlayDevCount), "3", "0"},
        {"AVSetting", "PhotoSavePath", at(&S::av, &AVParam::PhotoSavePath), "/data/photo", "@dir/Photo"},
        {"AVSetting", "TestSoundAudioPath", at(&S::av, &AVParam::TestSoundAudioPath), "/data/t.wav",
         "@dir/Sound/LoopyMusic.wav", kLoadOnly},
        {"AVSetting", "DefaultVideoCapIndex", at(&S::av, &AVParam::DefaultVideoCapIndex), "1", "0"},
        {"LocalRecord", "Enable", at(&S::localRecord, &LocalRecordParam::Enable), "1", "0"},
        {"LocalRecord", "RecordAudio", at(&S::localRecord, &LocalRecordParam::RecordAudio), "0", "1"},
        {"LocalRecord", "RecordVideo", at(&S::localRecord, &LocalRecordParam::RecordVideo), "0", "1"},
        {"LocalRecord", "RecordPath", at(&S::localRecord, &LocalRecordParam::RecordPath), "/data/local",
         "@dir/LocalRecord"},
        {"LocalRecord", "SaveDays", at(&S::localRecord, &LocalRecordParam::SaveDays), "30", "7"},
        {"LocalRecord", "MaxFileSize", at(&S::localRecord, &LocalRecordParam::MaxFileSize), "100", "500"},
        {"MediaShare", "AudioCodec", at(&S::mediaShare, &MediaShareParam::AudioCodec), "1", "7"},
        {"MediaShare", "AudioFEC", at(&S::mediaShare, &MediaShareParam::AudioFEC), "0", "1"},
        {"MediaShare", "VideoCodec", at(&S::mediaShare, &MediaShareParam::VideoCodec), "2", "3"},
        {"MediaShare", "VideoFrameRate", at(&S::mediaShare, &MediaShareParam::VideoFrameRate), "5", "15"},
        {"MediaShare", "VideoBitrate", at(&S::mediaShare, &MediaShareParam::VideoBitrate), "64000", "128000"},
        {"MediaShare", "ShareAudio", at(&S::mediaShare, &MediaShareParam::ShareAudio), "0", "1"},
        {"MediaShare", "ShareVideo", at(&S::mediaShare, &MediaShareParam::ShareVideo), "0", "1"},
        {"MediaShare", "UseRawVideoSize", at(&S::mediaShare, &MediaShareParam::UseRawVideoSize), "1", "0"},
        {"MediaShare", "AutoAdjust", at(&S::mediaShare, &MediaShareParam::AutoAdjust), "0", "1"},
        {"MediaShare", "ShowPlayList", at(&S::mediaShare, &MediaShareParam::ShowPlayList), "0", "1"},
        {"MsgNotify", "MsgFlashWnd", at(&S::msgNotify, &MsgNotifyParam::MsgFlashWnd), "0", "1"},
        {"MsgNotify", "MsgAudioNotify", at(&S::msgNotify, &MsgNotifyParam::MsgAudioNotify), "1", "0"},
        {"MsgNotify", "MsgPopupWindow", at(&S::msgNotify, &MsgNotifyParam::MsgPopupWindow), "1", "0"},
        {"MsgNotify", "ChatMsgHotShow", at(&S::msgNotify, &MsgNotifyParam::ChatMsgHotShow), "0", "1"},
        {"MsgNotify", "MsgAudioPath", at(&S::msgNotify, &MsgNotifyParam::MsgAudioPath), "/s/m.wav",
         "@data/Sound/notify.wav"},
        {"MsgNotify", "KnockWndNotify", at(&S::msgNotify, &MsgNotifyParam::KnockWndNotify), "0", "1"},
        {"MsgNotify", "KnockAudioNotify", at(&S::msgNotify, &MsgNotifyParam::KnockAudioNotify), "0", "1"},
        {"MsgNotify", "KnockAudioPath", at(&S::msgNotify, &MsgNotifyParam::KnockAudioPath), "/s/k.wav",
         "@data/Sound/knocking.wav"},
        {"MsgNotify", "ShowUserTips", at(&S::msgNotify, &MsgNotifyParam::ShowUserTips), "1", "0"},
        {"MsgNotify", "SaveChatMsg", at(&S::msgNotify, &MsgNotifyParam::SaveChatMsg), "1", "0"},
        {"MsgNotify", "ChatMsgSavePath", at(&S::msgNotify, &MsgNotifyParam::ChatMsgSavePath), "/s/chat",
         "@data/Chat"},
        {"OSD", "DateTimePos", at(&S::osd, &VideoOSDParam::DateTimePos), "1", "3"},
        {"OSD", "DateTimeSize", at(&S::osd, &VideoOSDParam::DateTimeSize), "1", "2"},
        {"OSD", "DateTimeColor", at(&S::osd, &VideoOSDParam::DateTimeColor), "255", "16744448"},
        {"OSD", "UserNamePos", at(&S::osd, &VideoOSDParam::UserNamePos), "2", "1"},
        {"OSD", "UserNameSize", at(&S::osd, &VideoOSDParam::UserNameSize), "3", "2"},
        {"OSD", "UserNameColor", at(&S::osd, &VideoOSDParam::UserNameColor), "65280", "16744448"},
        {"DocShare", "OutType", at(&S::docShare, &DocShareParam::OutType), "1", "2"},
        {"DocShare", "SaveNotify", at(&S::docShare, &DocShareParam::SaveNotify), "0", "1"},
        {"DocShare", "SaveInServer", at(&S::docShare, &DocShareParam::SaveInServer), "1", "0"},
        {"HotKey", "Enable", at(&S::hotKey, &HotKeyDef::Enable), "1", "0"},
        {"HotKey", "MicMute", at(&S::hotKey, &HotKeyDef::MicMute), "101", "0"},
        {"HotKey", "SoundMute", at(&S::hotKey, &HotKeyDef::SoundMute), "102", "0"},
        {"HotKey", "FullScreen", at(&S::hotKey, &HotKeyDef::FullScreen), "103", "0"},
        {"HotKey", "CycleVideoLayout", at(&S::hotKey, &HotKeyDef::CycleVideoLayout), "104", "0"},
        {"HotKey", "IncVolume", at(&S::hotKey, &HotKeyDef::IncVolume), "105", "0"},
        {"HotKey", "DecVolume", at(&S::hotKey, &HotKeyDef::DecVolume), "106", "0"},
        {"HotKey", "Speak", at(&S::hotKey, &HotKeyDef::Speak), "107", "0"},
        {"HotKey", "DataControl", at(&S::hotKey, &HotKeyDef::DataControl), "108", "0"},
        {"HotKey", "Record", at(&S::hotKey, &HotKeyDef::Record), "109", "0"},
        {"HotKey", "Quit", at(&S::hotKey, &HotKeyDef::Quit), "110", "0"},
        {"UI", "StartPage", at(&S::ui, &UIConfig::StartPage), "1", "3"},
        {"UI", "ShowAVTestWizard", at(&S::ui, &UIConfig::ShowAVTestWizard), "0", "1"},
    };
}

// "config.xml" built from the rows (and the product's one default server), in section order.
std::string sectionsFile(const std::vector<SectionRow>& rows) {
    // Two top-level elements that differ only in case: "root" carries the product's settings and
    // "Root" the user's. Names are therefore case-sensitive, and the sections must go into the
    // second one.
    std::string out = std::string(kDeclaration) +
                      "<root>\n    <DefaultServerList>\n        <Server>10.0.0.1</Server>\n"
                      "    </DefaultServerList>\n</root>\n<Root>\n";
    // The section whose element is currently open; empty until the first row, so nothing is closed
    // before it.
    std::string open;
    for (const auto& r : rows) {
        // Compares text, as the left side is a std::string, so it does not matter whether equal
        // section names share an address. Rows Video0, Video0, Cam0 give two elements; Video0,
        // Cam0, Video0 would give three, with Video0 twice.
        if (open != r.section) {
            if (!open.empty()) out += "    </" + open + ">\n";
            open = r.section;
            out += "    <" + open + ">\n";
        }
        out += "        <" + std::string(r.key) + ">" + r.inFile + "</" + r.key + ">\n";
    }
    // The loop closes a section only when the next begins, so the last one is closed here. This
    // relies on there being at least one row.
    return out + "    </" + open + ">\n</Root>\n";
}

// Replaces a mark only at the start of the text. In a folder /tmp/x, "@dir/Photo" becomes
// "/tmp/x/Photo" and "@data/Chat" becomes "/tmp/x/Documents/Chat", since ConfigFolder points the
// home at the same folder. Texts without a mark come back unchanged.
std::string expand(std::string text, const ConfigFolder& folder) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@dir/", folder.tmp.path() + "/"},
                                      {"@data/", folder.tmp.path() + "/Documents/"}})
        if (text.rfind(mark, 0) == 0) text = value + text.substr(mark.size());
    return text;
}

// The section (by its tag) of a saved file.
std::string sectionOf(const std::string& file, const std::string& section) {
    // The line break and the exact indent of four spaces tie the match to a direct child of
    // "Root". The key "Record" inside "HotKey" is indented by eight and followed by its value, so
    // it is not taken for the section "Record". A change in how the writer indents would make
    // every section appear absent.
    const std::string open = "\n    <" + section + ">\n", close = "\n    </" + section + ">\n";
    const size_t begin = file.find(open);
    // Empty text means that the section is not in the file; OneSaveIsOneFileWrite relies on this
    // to tell written sections from unwritten ones.
    if (begin == std::string::npos) return {};
    return file.substr(begin, file.find(close, begin) + close.size() - begin);
}

TEST(ConfConfig, EverySectionKeyLoadsDefaultsAndSaves) {
    // One set of rows serves the three stages: defaults from an empty file, loading a full one,
    // and saving it again.
    const auto rows = sectionRows();
    {
        SCOPED_TRACE("defaults with an empty Root");
        ConfigFolder folder;
        folder.put("config.xml", std::string(kDeclaration) + "<Root />\n");
        auto config = folder.open();
        const Sections s = readSections(*config);
        for (const auto& r : rows) {
            // Without default servers SetServerAddr is forced to 1.
            const std::string want =
                std::string(r.key) == "SetServerAddr" ? "1" : expand(r.byDefault, folder);
            EXPECT_EQ(r.get(s), want) << r.section << "/" << r.key;
        }
    }
    // The folder of the first stage is gone by now. Had it lived on, its destructor would later
    // reset the home override that this one sets, and the "@data/" defaults would no longer match.
    ConfigFolder folder;
    folder.put("config.xml", sectionsFile(rows));
    auto config = folder.open();
    const Sections s = readSections(*config);
    for (const auto& r : rows) {
        // A save-only key shows its default here although the file holds something else:
        // Audio/AutoAdjust is 0 in the file and is still expected as 1.
        const std::string want = r.direction == kSaveOnly ? expand(r.byDefault, folder) : r.inFile;
        EXPECT_EQ(r.get(s), want) << "loading " << r.section << "/" << r.key;
    }

    // Nothing was changed since loading, so the saved file must hold the same values again, apart
    // from the save-only keys.
    ASSERT_TRUE(config->SaveConfig());
    const std::string saved = folder.config();
    for (const auto& r : rows) {
        // Searches within the section and not the whole file, because several key names occur in
        // more than one: RecordPath, for instance, is in both "Record" and "LocalRecord".
        const std::string section = sectionOf(saved, r.section);
        // For a save-only key the record's default replaces what the file had: Audio/AutoAdjust
        // goes from 0 to 1.
        const std::string value = r.direction == kSaveOnly ? expand(r.byDefault, folder) : r.inFile;
        // Compared byte for byte, so non-ASCII text such as the name of the microphone must be
        // written as plain UTF-8 and not as character references.
        const std::string element = "<" + std::string(r.key) + ">" + value + "</" + r.key + ">";
        // Keys that are not saved stay as the file had them.
        EXPECT_NE(section.find(element), std::string::npos)
            << "saving " << r.section << "/" << r.key << " as " << element;
    }
    kvtest::expectElementsReadableByOthers(folder.file("config.xml"));

    // Into a fresh file, the keys that are only loaded are not written.
    ConfigFolder fresh;
    // No config.xml exists here, so a key found afterwards can only have been written by the two
    // calls below, not kept from earlier content.
    auto empty = fresh.open();
    AVParam av;
    empty->ReadAVParam(av);
    // A value that differs from the default, so that leaving the key out cannot be explained by
    // the field being unset.
    av.TestSoundAudioPath = L"/x/t.wav";
    ASSERT_TRUE(empty->WriteAVParam(av));
    FileParam fileParam;
    fileParam.FileFixedFolder = L"/x/fixed";
    ASSERT_TRUE(empty->WriteFileParam(fileParam));
    EXPECT_EQ(fresh.config().find("TestSoundAudioPath"), std::string::npos);
    EXPECT_EQ(fresh.config().find("FileFixedFolder"), std::string::npos);
    // Shows that the AVSetting section really was written; without this the two checks above would
    // also pass on an empty file.
    EXPECT_NE(fresh.config().find("<PhotoSavePath>"), std::string::npos);

    // "File" without "FileFixedFolder" gives the fixed default; no "File" leaves it empty.
    ConfigFolder other;
    other.put("config.xml",
              std::string(kDeclaration) +
                  "<Root>\n    <File>\n        <DownloadPath>/x</DownloadPath>\n    </File>\n</Root>\n");
    FileParam file;
    // The configuration lives only for this statement; the record is the caller's and is used
    // after it is gone.
    other.open()->ReadFileParam(file);
    EXPECT_EQ(file.FileFixedFolder, L"D:\\");
}

TEST(ConfConfig, DefaultFillersTouchOnlyTheirFields) {
    // No paths, InitConfig or LoadConfig: the fillers work on the record they are handed. The
    // fields get unusual values first, so a field that is left alone can be told from one that is
    // set to its default.
    CConfConfig config;
    AudioParam audio;
    audio.AudioCapture = 5;
    audio.CaptureVolume = 9;
    audio.LastCapDevName = L"mic";
    config.GetDefaultAudioParam(audio);
    // Device choice, volume and device name survive, while encoder and engine get their defaults.
    // A caller can thus reset the tuning without losing the chosen device.
    EXPECT_EQ(audio.AudioCapture, 5);
    EXPECT_EQ(audio.CaptureVolume, 9);
    EXPECT_EQ(audio.LastCapDevName, L"mic");
    EXPECT_EQ(audio.AudioEncoder, 6);
    EXPECT_EQ(audio.AudioEngine, 1);
    VideoParam video;
    video.VideoCapture = 4;
    video.VideoInput = 2;
    config.GetDefaultVideoParam(video);
    EXPECT_EQ(video.VideoCapture, 4);
    EXPECT_EQ(video.VideoInput, 2);
    EXPECT_EQ(video.Bitrate, 256000);
    EXPECT_EQ(video.VideoStandand, 1);
    HotKeyDef keys;
    keys.Enable = 1;
    keys.Quit = 7;
    config.GetDefaultHotKeyDefParam(keys);
    // The switch goes back to 0 but the key assignments stay: Enable is reset from 1, Quit keeps
    // its 7.
    EXPECT_EQ(keys.Enable, 0);
    EXPECT_EQ(keys.Quit, 7);
    NetworkParam net;
    net.MTU = 1;
    config.GetDefaultNetParam(net);
    EXPECT_EQ(net.MTU, 1024);
    // 0x4003 is 16387, the same default that the ProxyType row expects as text.
    EXPECT_EQ(net.Proxy.type, 0x4003u);
    EXPECT_EQ(net.Proxy.port, 1080);
}

// Builds a user file with a single section. The body goes in as it is and must bring its own line
// breaks, since the closing tag follows it directly.
std::string sectionFile(const std::string& section, const std::string& body) {
    return std::string(kDeclaration) + "<Root>\n    <" + section + ">\n" + body + "    </" + section +
           ">\n</Root>\n";
}

TEST(ConfConfig, PasswordsLiveOnlyInTheCredentialStore) {
    ConfigFolder folder;
    // Declared outside the blocks so that it outlasts the configurations opened on it: the second
    // one has to find what the first one stored.
    platform::SyntheticCredentialStore secrets;
    {
        auto config = folder.open(&secrets);
        LoginParam login;
        // Reads the record before changing it, because a write replaces the whole section and not
        // just the password.
        config->ReadLoginParam(login);
        // The password is only kept when this is set; the end of the test clears it and expects
        // the stored password to go.
        login.SavePwd = 1;
        login.UserPwd = "Us3r-Secret!";
        EXPECT_TRUE(config->WriteLoginParam(login));
        NetworkParam net;
        config->ReadNetParam(net);
        std::strcpy(net.Proxy.password, "Pr0xy-Secret!");
        EXPECT_TRUE(config->WriteNetParam(net));
        // A full save takes another path than the two single writes, so it gets its own chance to
        // put a password in the file before the file is searched.
        EXPECT_TRUE(config->SaveConfig());
    }
    const std::string file = folder.config();
    EXPECT_EQ(file.find("Us3r-Secret!"), std::string::npos);
    EXPECT_EQ(file.find("Pr0xy-Secret!"), std::string::npos);
    // The keys stay in the file as empty elements; only their values are held elsewhere.
    EXPECT_NE(file.find("<UserPwd />"), std::string::npos);
    EXPECT_NE(file.find("<ProxyUserPassword />"), std::string::npos);
    // One entry for the login password and one for the proxy password.
    EXPECT_EQ(secrets.size(), 2u);
    kvtest::expectReadableByOthers(folder.file("config.xml"));
    {
        auto config = folder.open(&secrets);
        LoginParam login;
        NetworkParam net;
        config->ReadLoginParam(login);
        config->ReadNetParam(net);
        // The file was just shown not to contain the passwords, so a new configuration object can
        // only have got them from the store.
        EXPECT_EQ(login.UserPwd, "Us3r-Secret!");
        EXPECT_STREQ(net.Proxy.password, "Pr0xy-Secret!");

        // Not remembering removes the kept password; an empty one stays empty.
        login.SavePwd = 0;
        EXPECT_TRUE(config->WriteLoginParam(login));
        std::string kept;
        EXPECT_FALSE(secrets.get("Login", "UserPwd", kept));
        // Only the login password went; the proxy password is a separate entry and stays.
        EXPECT_EQ(secrets.size(), 1u);
    }
    LoginParam reloaded;
    // Opened again from disk, so an empty password here is not merely the state of the earlier
    // object.
    folder.open(&secrets)->ReadLoginParam(reloaded);
    EXPECT_EQ(reloaded.UserPwd, "");
    EXPECT_EQ(folder.config().find("Us3r-Secret!"), std::string::npos);
}

TEST(ConfConfig, ALegacyClearTextPasswordIsReadOnceAndRemoved) {
    ConfigFolder folder;
    // An older style of file, with the password in the element that is now written empty. The
    // store starts out empty, so the first read can only get the value from the file.
    folder.put("config.xml", sectionFile("Login",
                                         "        <SavePwd>1</SavePwd>\n"
                                         "        <UserPwd>old-clear-text</UserPwd>\n"));
    platform::SyntheticCredentialStore secrets;
    {
        auto config = folder.open(&secrets);
        LoginParam login;
        config->ReadLoginParam(login);
        EXPECT_EQ(login.UserPwd, "old-clear-text");
        // The save is what rewrites the file. After it the password must be in the store and no
        // longer in the file; checking only one of the two would miss a password that was lost or
        // one that was copied.
        EXPECT_TRUE(config->SaveConfig());
    }
    EXPECT_EQ(folder.config().find("old-clear-text"), std::string::npos);
    std::string kept;
    EXPECT_TRUE(secrets.get("Login", "UserPwd", kept));
    EXPECT_EQ(kept, "old-clear-text");
}

// No secret service: the password is refused, never written in clear, and the failure is
// reported.
TEST(ConfConfig, WithoutACredentialStoreNoPasswordIsKept) {
    ConfigFolder folder;
    platform::SyntheticCredentialStore secrets;
    // The store is there but refuses to work, which is a different case from passing no store at
    // all.
    secrets.setAvailable(false);
    auto config = folder.open(&secrets);
    LoginParam login;
    config->ReadLoginParam(login);
    login.SavePwd = 1;
    login.UserPwd = "Unkept-Secret";
    // False although the file was written, as the LastUserName check below shows. The result
    // reports the password, so a caller must not take it to mean that nothing was saved.
    EXPECT_FALSE(config->WriteLoginParam(login));
    EXPECT_TRUE(config->PasswordStoreRefused());
    EXPECT_EQ(folder.config().find("Unkept-Secret"), std::string::npos);
    EXPECT_NE(folder.config().find("<LastUserName />"), std::string::npos);  // the rest was saved
    // Removing a password is refused as well: the store is not there to ask.
    login.SavePwd = 0;
    config->WriteLoginParam(login);
    EXPECT_TRUE(config->PasswordStoreRefused());
    secrets.setAvailable(true);
    // Looked at after the store is available again: neither refused write left anything behind for
    // later.
    EXPECT_EQ(secrets.size(), 0u);
    // The refusal is of the last write only.
    login.SavePwd = 1;
    // The record still carries the password from the first attempt, so this write can succeed and
    // clear the refusal flag.
    EXPECT_TRUE(config->WriteLoginParam(login));
    EXPECT_FALSE(config->PasswordStoreRefused());
    EXPECT_EQ(secrets.size(), 1u);
}

// One input and its expected link. setServerAddr chooses between lastServer (1) and the default
// list (0); serverPort counts only when setServerPort is 1.
struct AddrCase {
    const char* name;
    int8_t setServerAddr;
    const wchar_t* lastServer;
    std::vector<std::string> servers;
    int8_t setServerPort;
    int32_t serverPort;
    bool result;
    std::string link;  // "unchanged" keeps the caller's text
};

TEST(ConfConfig, MakeLoginAddrLink) {
    std::vector<std::string> many(60, "10.0.0.1");
    // The link is cut between addresses, never inside one: 1008 bytes plus another 18 would be
    // 1026, so the last four of the 60 servers are dropped whole.
    std::string cut;
    for (int i = 0; i < 56; ++i) cut += "TCP:10.0.0.1:1089;";  // 56 * 18 = 1008 bytes; a 57th would pass 1023
    // The two sources differ in form and in failure. Default servers each end in a semicolon,
    // while the user's single server has none. With no user server the call fails and leaves the
    // text alone; with an empty default list it succeeds and clears the text. The port rule is the
    // same for both. The "localhost" cases need the machine to resolve that name to 127.0.0.1.
    const AddrCase cases[] = {
        {"two default servers, in order",
         0,
         L"",
         {"10.0.0.1", "10.0.0.2"},
         0,
         0,
         true,
         "TCP:10.0.0.1:1089;TCP:10.0.0.2:1089;"},
        {"the user's server, own port", 1, L"10.0.0.9", {"10.0.0.1"}, 1, 8443, true, "TCP:10.0.0.9:8443"},
        {"SetServerPort 0 means 1089", 1, L"10.0.0.9", {}, 0, 5000, true, "TCP:10.0.0.9:1089"},
        {"a name is resolved", 1, L"localhost", {}, 0, 0, true, "TCP:127.0.0.1:1089"},
        {"a default server name is resolved", 0, L"", {"localhost"}, 1, 99, true, "TCP:127.0.0.1:99;"},
        {"no server set", 1, L"", {"10.0.0.1"}, 0, 0, false, "unchanged"},
        {"no default servers", 0, L"10.0.0.9", {}, 0, 0, true, ""},
        {"the text stays within 1024 bytes", 0, L"", many, 0, 0, true, cut},
    };
    for (const auto& c : cases) {
        // A new object for each case, so no server list is carried over. It is used straight after
        // construction, without paths or start-up.
        CConfConfig config;
        ClientConfig client;
        // Reads, changes one field and writes back, so the rest of the client record keeps its
        // defaults.
        config.ReadClientConfig(client);
        client.DefaultServerList = c.servers;
        config.WriteClientConfig(client);
        LoginParam login;
        login.SetServerAddr = c.setServerAddr;
        login.LastServerAddr = c.lastServer;
        // Known text beforehand, so that a link left alone can be told from one that was cleared.
        login.LoginAddrLink = "unchanged";
        NetworkParam net;
        net.SetServerPort = c.setServerPort;
        net.ServerPort = c.serverPort;
        EXPECT_EQ(config.MakeLoginAddrLink(login, net), c.result) << c.name;
        EXPECT_EQ(login.LoginAddrLink, c.link) << c.name;
    }
}

TEST(ConfConfig, AdjustByRoomConfig) {
    // Pairs a client switch with the room switch that can turn it off. The names do not always
    // match, EnableVNC going with EnableApp for example, and the types differ in sign, hence two
    // member pointers.
    struct Flag {
        int8_t ClientConfig::*mine;
        uint8_t RoomConfig::*room;
    };
    const Flag flags[] = {
        {&ClientConfig::EnableWB, &RoomConfig::EnableWB},
        {&ClientConfig::EnableWEB, &RoomConfig::EnableWeb},
        {&ClientConfig::EnableVNC, &RoomConfig::EnableApp},
        {&ClientConfig::EnableMedia, &RoomConfig::EnableMedia},
        {&ClientConfig::EnableChat, &RoomConfig::EnableChat},
        {&ClientConfig::EnableFile, &RoomConfig::EnableFile},
        {&ClientConfig::EnableVote, &RoomConfig::EnableVote},
        {&ClientConfig::EnableAudio, &RoomConfig::EnableAudio},
        {&ClientConfig::EnableVideo, &RoomConfig::EnableVideo},
        {&ClientConfig::SupportMultiVideoChannel, &RoomConfig::EnableMultiVideo},
        {&ClientConfig::SupportDualMode, &RoomConfig::EnableDualDisp},
        {&ClientConfig::SupportAVMix, &RoomConfig::EnableAVMix},
    };
    // Tries all four combinations for every pair: the switch ends up on only if both the client
    // and the room have it on. A room can take a feature away but cannot grant one the client
    // lacks.
    for (size_t i = 0; i < std::size(flags); ++i) {
        for (int mine = 0; mine < 2; ++mine) {
            for (int room = 0; room < 2; ++room) {
                // Must be new for each combination, because the adjustment changes the stored
                // client record and a switch turned off by one room would stay off for the next.
                CConfConfig config;
                ClientConfig c;
                config.ReadClientConfig(c);
                c.*flags[i].mine = int8_t(mine);
                config.WriteClientConfig(c);
                RoomConfig r;
                r.*flags[i].room = uint8_t(room);
                config.AdjustByRoomConfig(r);
                config.ReadClientConfig(c);
                EXPECT_EQ(c.*flags[i].mine, mine && room)
                    << "flag " << i << " client " << mine << " room " << room;
            }
        }
    }

    // Pairs a client limit with a room limit; want is the smaller of the client's default and
    // roomValue.
    struct Limit {
        uint32_t ClientConfig::*mine;
        uint32_t RoomConfig::*room;
        uint32_t roomValue;
        uint32_t want;
    };
    // The rows are chosen so that each side wins at times: 16 against 300 gives 16, and 400
    // against 300 gives 300. The value 0xFFFFFFFF guards the comparison itself, since compared as
    // signed it would be -1 and beat 300.
    const Limit limits[] = {
        {&ClientConfig::MaxAudioBrdCount, &RoomConfig::AudioBrdCount, 16, 16},
        {&ClientConfig::MaxVideoBrdCount, &RoomConfig::VideoBrdCount, 400, 300},
        {&ClientConfig::MaxVideoRcvCountChair, &RoomConfig::VideoRcvCountChair, 5, 5},
        {&ClientConfig::MaxVideoRcvCountAttender, &RoomConfig::VideoRcvCountAttender, 0xFFFFFFFFu, 300},
        {&ClientConfig::MaxVideoWidth, &RoomConfig::VideoWidth, 640, 640},
        {&ClientConfig::MaxVideoHeight, &RoomConfig::VideoHeight, 480, 480},
        {&ClientConfig::MaxVideoBitrate, &RoomConfig::VideoBitrate, 1000, 512},
        {&ClientConfig::MaxFrameRate, &RoomConfig::VideoFrameRate, 15, 15},
        {&ClientConfig::MaxMediaBitrate, &RoomConfig::VideoBitrate2, 128, 128},
    };
    CConfConfig config;
    RoomConfig room;
    room.WndMode = 2;
    for (const auto& l : limits) room.*l.room = l.roomValue;
    // The result is the room's window mode, which is also copied to RoomWndMode and, if not 0, to
    // InitWndMode.
    EXPECT_EQ(config.AdjustByRoomConfig(room), 2);
    ClientConfig c;
    config.ReadClientConfig(c);
    for (const auto& l : limits) EXPECT_EQ(c.*l.mine, l.want);
    EXPECT_EQ(c.RoomWndMode, 2);
    EXPECT_EQ(c.InitWndMode, 2);

    // A second room only narrows further; window mode 0 leaves the initial mode alone.
    RoomConfig wider = room;
    wider.WndMode = 0;
    wider.VideoWidth = 1280;
    // The width is compared with the 640 left by the first room, not with the default of 720, so
    // 1280 changes nothing. RoomWndMode follows the new room down to 0, while InitWndMode keeps
    // the 2 from before.
    EXPECT_EQ(config.AdjustByRoomConfig(wider), 0);
    config.ReadClientConfig(c);
    EXPECT_EQ(c.MaxVideoWidth, 640u);
    EXPECT_EQ(c.RoomWndMode, 0);
    EXPECT_EQ(c.InitWndMode, 2);
}

TEST(ConfConfig, VideoAndCameraChannels) {
    ConfigFolder folder;
    // Both sizes exceed the default limits of 720 x 576, and each is lowered by itself without
    // keeping the proportions.
    folder.put("config.xml", sectionFile("Video2",
                                         "        <VideoWidth>1280</VideoWidth>\n"
                                         "        <VideoHeight>1024</VideoHeight>\n"));
    auto config = folder.open();
    VideoParam v;
    // A stored size above the client's limits is read lowered; the file keeps it.
    ASSERT_TRUE(config->ReadVideoParam(v, 2));
    EXPECT_EQ(v.VideoWidth, 720u);
    EXPECT_EQ(v.VideoHeight, 576u);
    v.FrameRate = 12;
    // Deliberately not the channel number, so the 3 read back below must have come from the
    // channel.
    v.VideoCapture = 0;
    ASSERT_TRUE(config->WriteVideoParam(v, 3));  // several channels: VideoCapture is the channel
    VideoParam back;
    config->ReadVideoParam(back, 3);
    EXPECT_EQ(back.VideoCapture, 3);
    EXPECT_EQ(back.FrameRate, 12);
    // Reading and writing treat a channel out of range differently: a read is moved to the last
    // channel, 5, while a write to 6 is refused. Cameras are refused in both directions.
    config->ReadVideoParam(back, 9);  // limited to channel 5
    EXPECT_EQ(back.VideoCapture, 5);
    EXPECT_FALSE(config->WriteVideoParam(v, 6));
    // The write to channel 3 has rewritten the file in the meantime. Channel 2 still has its
    // stored 1280, so the lowering happens in the copy handed out and not in the stored record.
    EXPECT_NE(sectionOf(folder.config(), "Video2").find("<VideoWidth>1280</VideoWidth>"), std::string::npos);

    CameraParam cam;
    EXPECT_FALSE(config->ReadCameraParam(cam, 6));
    EXPECT_FALSE(config->WriteCameraParam(cam, 6));
    cam.BaudRate = 2400;
    ASSERT_TRUE(config->WriteCameraParam(cam, 4));
    CameraParam cam0, cam4;
    config->ReadCameraParam(cam0, 0);
    config->ReadCameraParam(cam4, 4);
    EXPECT_EQ(cam4.BaudRate, 2400);
    // Channel 0 still has the default, so the write to channel 4 reached only that channel.
    EXPECT_EQ(cam0.BaudRate, 9600);

    // One channel only: every channel means channel 0, and VideoCapture is kept as given.
    ClientConfig c;
    config->ReadClientConfig(c);
    c.SupportMultiVideoChannel = 0;
    config->WriteClientConfig(c);
    // With a single channel the write to 3 and the read of 5 both go to channel 0, so the new
    // FrameRate comes back although the numbers differ. VideoCapture returns as 4 and is not
    // replaced by a channel number.
    v.FrameRate = 7;
    v.VideoCapture = 4;
    ASSERT_TRUE(config->WriteVideoParam(v, 3));
    VideoParam zero;
    config->ReadVideoParam(zero, 5);
    EXPECT_EQ(zero.FrameRate, 7);
    EXPECT_EQ(zero.VideoCapture, 4);
    cam.BaudRate = 1200;
    // cam4 was read as 2400 earlier; getting 1200 from channel 4 after writing channel 5 shows
    // that both now mean channel 0.
    ASSERT_TRUE(config->WriteCameraParam(cam, 5));
    config->ReadCameraParam(cam4, 4);
    EXPECT_EQ(cam4.BaudRate, 1200);
}

TEST(ConfConfig, LoginListsLoadWithoutGapsOrDuplicates) {
    ConfigFolder folder;
    // The numbers in the keys run from 0 to 9. ServerAddr1 is absent, so c moves up to second
    // place; the repeated "same" is taken once; UserName9 is the last number looked at, so
    // UserName10 is ignored. A list may start late too, as NickName3 alone gives one entry.
    folder.put("config.xml", sectionFile("Login",
                                         "        <ServerAddr0>a</ServerAddr0>\n"
                                         "        <ServerAddr2>c</ServerAddr2>\n"
                                         "        <UserName0>same</UserName0>\n"
                                         "        <UserName1>same</UserName1>\n"
                                         "        <UserName9>last</UserName9>\n"
                                         "        <UserName10>beyond</UserName10>\n"
                                         "        <NickName3>n</NickName3>\n"));
    LoginParam login;
    folder.open()->ReadLoginParam(login);
    EXPECT_EQ(login.ServerAddrList, (std::vector<std::wstring>{L"a", L"c"}));
    EXPECT_EQ(login.UserNameList, (std::vector<std::wstring>{L"same", L"last"}));
    EXPECT_EQ(login.NickNameList, (std::vector<std::wstring>{L"n"}));
}

// A shorter list removes the numbers the longer one left, so it reloads as saved.
TEST(ConfConfig, SavingAShorterListRemovesStaleKeys) {
    ConfigFolder folder;
    auto config = folder.open();
    LoginParam login;
    config->ReadLoginParam(login);
    login.UserNameList = {L"u0", L"u1", L"u2"};
    // The folder had no file, so the list was empty after the read and entry s9 gets key number 9.
    for (int i = 0; i < 12; ++i) login.ServerAddrList.push_back(L"s" + std::to_wstring(i));
    ASSERT_TRUE(config->WriteLoginParam(login));
    std::string section = sectionOf(folder.config(), "Login");
    EXPECT_NE(section.find("<ServerAddr9>s9</ServerAddr9>"), std::string::npos);
    EXPECT_EQ(section.find("<ServerAddr10>"), std::string::npos);  // ten are saved

    login.UserNameList = {L"only"};
    login.ServerAddrList = {};
    ASSERT_TRUE(config->WriteLoginParam(login));
    section = sectionOf(folder.config(), "Login");
    EXPECT_EQ(section.find("<UserName1>"), std::string::npos);
    EXPECT_EQ(section.find("<UserName2>"), std::string::npos);
    // Searched for without a number, so one check covers every numbered key. LastServerAddr and
    // SetServerAddr do not match, as their tags begin differently.
    EXPECT_EQ(section.find("<ServerAddr"), std::string::npos);
    LoginParam reloaded;
    // Reloads from disk, because what matters is that old numbers do not come back as entries of
    // the shorter list.
    folder.open()->ReadLoginParam(reloaded);
    EXPECT_EQ(reloaded.UserNameList, (std::vector<std::wstring>{L"only"}));

    CaptionParam caption;
    // Subtitles are limited on the other side: all twelve are written, count included, but a load
    // takes only ten. The server list above was already cut to ten when it was saved.
    for (int i = 0; i < 12; ++i) caption.SubTitles.push_back(L"t" + std::to_wstring(i));
    ASSERT_TRUE(config->WriteCaptionParam(caption));
    section = sectionOf(folder.config(), "SubTitles");
    EXPECT_NE(section.find("<SubTitleCount>12</SubTitleCount>"), std::string::npos);
    EXPECT_NE(section.find("<SubTitle11>t11</SubTitle11>"), std::string::npos);
    CaptionParam loaded;
    folder.open()->ReadCaptionParam(loaded);
    EXPECT_EQ(loaded.SubTitles.size(), 10u);  // at most ten are read
    // Going from 12 to 3 makes numbers 3 to 11 stale; the checks below look at the first and the
    // last of these.
    caption.SubTitles.resize(3);
    ASSERT_TRUE(config->WriteCaptionParam(caption));
    section = sectionOf(folder.config(), "SubTitles");
    EXPECT_EQ(section.find("<SubTitle3>"), std::string::npos);
    EXPECT_EQ(section.find("<SubTitle11>"), std::string::npos);

    MediaShareParam media;
    // More than the limit of 100. The saved count must be the number of items written and not the
    // length of the list, so it says 100 and the last key is number 99.
    for (int i = 0; i < 120; ++i) media.PlayList.push_back(L"p" + std::to_wstring(i));
    ASSERT_TRUE(config->WriteMediaShareParam(media));
    section = sectionOf(folder.config(), "MediaShare");
    EXPECT_NE(section.find("<PlayListCount>100</PlayListCount>"), std::string::npos);
    EXPECT_NE(section.find("<PlayItem99>p99</PlayItem99>"), std::string::npos);
    EXPECT_EQ(section.find("<PlayItem100>"), std::string::npos);
    media.PlayList.resize(2);
    ASSERT_TRUE(config->WriteMediaShareParam(media));
    EXPECT_EQ(sectionOf(folder.config(), "MediaShare").find("<PlayItem2>"), std::string::npos);
    kvtest::expectReadableByOthers(folder.file("config.xml"));
}

TEST(ConfConfig, CountedListsLoadAsCounted) {
    struct Case {
        const char* body;
        size_t subtitles;
        size_t playItems;
    };
    // Both kinds of list have a count, but they use it differently. With a count of 3 and number 1
    // absent, the subtitles give a and c, while the play list ends after a. In the second case the
    // count of -1 does not stop the subtitles from loading, and the play list, which has an item
    // but no count, stays empty.
    const Case cases[] = {
        {"    <SubTitles>\n        <SubTitleCount>3</SubTitleCount>\n        <SubTitle0>a</SubTitle0>\n"
         "        <SubTitle2>c</SubTitle2>\n    </SubTitles>\n"
         "    <MediaShare>\n        <PlayListCount>3</PlayListCount>\n        <PlayItem0>a</PlayItem0>\n"
         "        <PlayItem2>c</PlayItem2>\n    </MediaShare>\n",
         2, 1},  // a missing subtitle is skipped; the play list stops at the first gap
        {"    <SubTitles>\n        <SubTitleCount>-1</SubTitleCount>\n        <SubTitle0>a</SubTitle0>\n"
         "    </SubTitles>\n    <MediaShare>\n        <PlayItem0>a</PlayItem0>\n    </MediaShare>\n",
         1, 0},  // a negative count is a large one; no count means no play list
    };
    for (const auto& c : cases) {
        ConfigFolder folder;
        folder.put("config.xml", std::string(kDeclaration) + "<Root>\n" + c.body + "</Root>\n");
        auto config = folder.open();
        CaptionParam caption;
        MediaShareParam media;
        config->ReadCaptionParam(caption);
        config->ReadMediaShareParam(media);
        EXPECT_EQ(caption.SubTitles.size(), c.subtitles) << c.body;
        EXPECT_EQ(media.PlayList.size(), c.playItems) << c.body;
    }
}

// Counts file writes through the process-wide hook for as long as it lives. The hook holds a
// pointer to this object, so it is removed in the destructor, before the pointer would go stale,
// and the object must not be copied or moved while counting.
struct WriteCounter {
    int writes = 0;
    WriteCounter() { platform::setAtomicWriteHook(&WriteCounter::count, this); }
    ~WriteCounter() { platform::setAtomicWriteHook(nullptr, nullptr); }
    // Static because the hook takes a plain function; the object comes back through the second
    // argument.
    static void count(const std::string&, void* self) { ++static_cast<WriteCounter*>(self)->writes; }
};

TEST(ConfConfig, OneSaveIsOneFileWrite) {
    ConfigFolder folder;
    auto config = folder.open();
    // Set up after the start-up sequence, so only the writes of this test are counted.
    WriteCounter counter;
    ASSERT_TRUE(config->SaveConfig());
    EXPECT_EQ(counter.writes, 1);
    VideoParam v;
    config->ReadVideoParam(v, 0);
    // One call changes one channel but saves the whole group of video sections, and that must
    // still cost a single write: the total goes from 1 to 2.
    ASSERT_TRUE(config->WriteVideoParam(v, 0));  // all six video sections
    EXPECT_EQ(counter.writes, 2);
    // Every section but "UI" is in the file.
    const std::string file = folder.config();
    for (const char* s :
         {"System", "Login", "Audio", "Video0", "Video5", "Cam0", "Cam5", "File", "Record", "SubTitles",
          "Network", "AVSetting", "LocalRecord", "MediaShare", "MsgNotify", "OSD", "DocShare", "HotKey"})
        EXPECT_FALSE(sectionOf(file, s).empty()) << s;
    // SaveConfig leaves this section out; it reaches the file only through SaveUIConfig or
    // WriteUIConfig.
    EXPECT_TRUE(sectionOf(file, "UI").empty());
    ASSERT_TRUE(config->SaveUIConfig());
    EXPECT_FALSE(sectionOf(folder.config(), "UI").empty());
}

// The child stops for good between the complete temporary file and the rename; the parent
// kills it there. The old file must still load as it was.
TEST(ConfConfig, ASaveKilledBeforeTheRenameLeavesTheOldFile) {
    // A first, complete save gives a known old file. The child then starts a second save with
    // another StartPage, so 1 means the old file, 2 the interrupted save and 3 the one after it.
    ConfigFolder folder;
    {
        auto config = folder.open();
        UIConfig ui;
        ui.StartPage = 1;
        ASSERT_TRUE(config->WriteUIConfig(ui));
    }
    const std::string before = folder.config();
    int ready[2];
    // The child reports over this pipe that it has reached the hook, so the parent need not guess
    // how long to wait before killing it.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // A lambda that is to become a plain function pointer cannot capture anything, so the
        // descriptor is passed to it through a static variable.
        static int signalFd;
        signalFd = ready[1];
        // Set only in the child. After the fork the two processes have separate memory, so the
        // parent's own saves later run without this hook.
        platform::setAtomicWriteHook(
            [](const std::string&, void*) {
                const char byte = 'x';
                (void)!write(signalFd, &byte, 1);
                // pause() returns after a handled signal, so it is repeated; only the parent's
                // SIGKILL, which cannot be handled, ends the child.
                for (;;) pause();
            },
            nullptr);
        auto config = folder.open();
        UIConfig ui;
        ui.StartPage = 2;
        config->WriteUIConfig(ui);
        // _exit and not a return, so that the child never runs the destructors of the parent's
        // test objects or goes on with the remaining tests.
        _exit(3);  // the hook never returns
    }
    // Without this the parent would itself hold a writing end, and the pipe would not report a
    // hang-up if the child died early.
    close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    // Waits ten seconds at most. poll also returns 1 if the child exits and the pipe closes, so
    // this alone does not prove that the hook was reached; the WIFSIGNALED check below tells a
    // child stopped in the hook from one that ended by itself.
    const bool reached = poll(&p, 1, 10000) == 1;
    // Done even after a timeout and before any assertion can leave the test, so waitpid has
    // something to collect and no stopped child remains.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    ASSERT_TRUE(reached) << "the child never reached the rename";
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(folder.config(), before);
    // The new content is fully in the temporary file, which shows that the save stopped just
    // before the rename and not before anything was written.
    EXPECT_NE(readFile(folder.file("config.xml.tmp")).find("<StartPage>2</StartPage>"), std::string::npos);
    UIConfig ui;
    auto config = folder.open();
    config->ReadUIConfig(ui);
    EXPECT_EQ(ui.StartPage, 1);
    ui.StartPage = 3;
    ASSERT_TRUE(config->WriteUIConfig(ui));  // the leftover is simply replaced
    EXPECT_NE(folder.config().find("<StartPage>3</StartPage>"), std::string::npos);
    kvtest::expectReadableByOthers(folder.file("config.xml"));
}

// The web-service actions write the login record on their worker while the main thread saves
// other sections.
TEST(ConfConfig, WritesFromTwoThreadsKeepTheFileWhole) {
    ConfigFolder folder;
    auto config = folder.open();
    std::thread worker([&] {
        // Each thread reads, changes and writes only its own section, but each write puts the
        // whole file on disk. If one of them saved an outdated copy of the other's section, the
        // final file would lack the last value of that thread.
        for (int i = 0; i < 50; ++i) {
            LoginParam login;
            config->ReadLoginParam(login);
            login.KeyCode = L"key" + std::to_wstring(i);
            login.LastUserName = L"user" + std::to_wstring(i);
            config->WriteLoginParam(login);
        }
    });
    for (int i = 0; i < 50; ++i) {
        AudioParam audio;
        config->ReadAudioParam(audio);
        audio.CaptureVolume = i;
        config->WriteAudioParam(audio);
    }
    // The file is judged only after both threads are done; joining also has to come before config
    // and folder are destroyed, since the worker uses config by reference.
    worker.join();
    AudioParam audio;
    LoginParam login;
    // A new object reads from disk, so the checks concern the file and not the shared records in
    // memory.
    auto reloaded = folder.open();
    reloaded->ReadAudioParam(audio);
    reloaded->ReadLoginParam(login);
    // The last round of each loop is i = 49, and both final values must be present whichever
    // thread happened to write last.
    EXPECT_EQ(audio.CaptureVolume, 49);
    EXPECT_EQ(login.LastUserName, L"user49");
    kvtest::expectReadableByOthers(folder.file("config.xml"));
}

}  // namespace
