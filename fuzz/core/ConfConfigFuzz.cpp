// "config.xml" and "third_config.xml" lie beside the program, where other programs and people
// edit them: whatever they hold, loading the configuration and reading every record out of
// it must stay inside what was read, and the application key taken from it must still be 32
// upper-case hexadecimal digits. The same text goes through every typed reader of the XML
// helpers (narrow and wide text into short buffers, integers, GUIDs, decimals, lists), which
// must each stay inside its output.
//
// Input: the text of "config.xml", optionally followed by "\n#third#\n" and the text of
// "third_config.xml".
#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../ScratchDir.h"
#include "core/actions/WebActionSupport.h"
#include "core/config/ConfConfig.h"
#include "core/config/ConfigRecords.h"
#include "keystone/baselib/WXmlHelper.h"
#include "platform/CredentialStore.h"

namespace {

constexpr char kSeparator[] = "\n#third#\n";

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

// Every typed reader on every child name of every element.
void ReadAll(TiXmlElement* element, int depth) {
    if (!element || depth > 32) return;
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const char* name = child->Value();
        char narrow[8];
        wchar_t wide[8];
        int number = 0;
        double real = 0;
        _GUID guid{};
        WBASELIB::TiXmlGetValue(element, name);
        WBASELIB::TiXmlGetValue(element, name, narrow, sizeof narrow);
        WBASELIB::TiXmlGetNextValue(child, name);
        WBASELIB::TiXmlGetElementValue(element, name, narrow, sizeof narrow);
        WBASELIB::TiXmlGetElementValue(element, name, wide, sizeof wide / sizeof wide[0]);
        WBASELIB::TiXmlGetElementValue(element, name, number);
        WBASELIB::TiXmlGetElementValue(element, name, guid);
        WBASELIB::TiXmlGetElementValue(element, name, real);
        ReadAll(child, depth + 1);
    }
}

void ReadRecords(CConfConfig& config) {
    ClientConfig client;
    config.ReadClientConfig(client);
    for (const ST_THIRD_LOGIN& third : client.ThirdLoginList) {
        ST_THIRD_LOGIN out;
        config.ReadThirdLgoin(third.ThirdName.c_str(), out);
    }
    for (const wchar_t* name : {L"Google", L"Outlook", L""}) {
        ThirdContactsConfig contacts;
        config.ReadThirdContacts(name, contacts);
    }
    LoginParam login;
    config.ReadLoginParam(login);
    NetworkParam net;
    config.ReadNetParam(net);
    config.MakeLoginAddrLink(login, net);
    SysParam sys;
    config.ReadSysParam(sys);
    AVParam av;
    config.ReadAVParam(av);
    for (uint8_t channel = 0; channel < CConfConfig::kChannels; ++channel) {
        VideoParam video;
        config.ReadVideoParam(video, channel);
        CameraParam camera;
        config.ReadCameraParam(camera, channel);
    }
    AudioParam audio;
    config.ReadAudioParam(audio);
    FileParam file;
    config.ReadFileParam(file);
    RecordParam record;
    config.ReadRecordParam(record);
    CaptionParam caption;
    config.ReadCaptionParam(caption);
    LocalRecordParam local;
    config.ReadLocalRecordParam(local);
    MediaShareParam share;
    config.ReadMediaShareParam(share);
    MsgNotifyParam notify;
    config.ReadMsgNotifyParam(notify);
    VideoOSDParam osd;
    config.ReadOSDParam(osd);
    DocShareParam doc;
    config.ReadDocShareParam(doc);
    HotKeyDef keys;
    config.ReadHotKeyDefParam(keys);
    UIConfig ui;
    config.ReadUIConfig(ui);
    const std::string key = wsaction::ApplicationKey(&config);
    if (key.size() != 32) Fail("an application key that is not 32 digits long");
    for (char c : key)
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F'))
            Fail("an application key with a character that is no upper-case hexadecimal digit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::ScratchDir& dir = fuzzfiles::ScratchHome();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find(kSeparator);
    const std::string main = input.substr(0, cut);
    dir.Clear();
    dir.Write("config.xml", main);
    if (cut != std::string::npos) dir.Write("third_config.xml", input.substr(cut + sizeof kSeparator - 1));

    platform::SyntheticCredentialStore store;
    CConfConfig config(&store);
    config.SetConfigPath(L"", std::wstring(dir.path().begin(), dir.path().end()));
    config.LoadConfig(nullptr);
    ReadRecords(config);

    // TinyXML may step up to three bytes past the end inside a cut UTF-8 sequence: padded.
    const std::string padded = main.substr(0, main.find('\0')) + std::string(4, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    ReadAll(doc.RootElement(), 0);
    return 0;
}
