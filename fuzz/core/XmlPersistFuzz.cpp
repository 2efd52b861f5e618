// The user-settings half of "config.xml" is read back at every start from whatever the file
// holds. Whatever it holds, the store must read every value of every section in every form
// (narrow and wide, into short buffers, numbers, passwords) without leaving its output, and
// a value then written and saved must read back as written:
//  - a file that does not parse is kept aside, byte for byte, never overwritten, and the file
//    written instead always loads;
//  - the other top-level nodes of a file of valid UTF-8 (the read-only client settings "root"
//    among them) are written back exactly as they were loaded;
//  - a text (valid UTF-8, without characters XML 1.0 cannot carry) reads back unchanged, cut
//    to the 255 bytes a read takes, but for what TinyXML's file form cannot keep (Carriable);
//    a number reads back as the same number, and a password comes back from the credential
//    store, never from the file.
//
// Input: number(4, little-endian) length(1) value(length) then the text of "config.xml".
#include <dirent.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../ScratchDir.h"
#include "core/config/XmlPersist.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlHelper.h"
#include "platform/CredentialStore.h"

namespace {

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

// Whether `text` is valid UTF-8 (strictly: no overlong forms, no surrogates); with `xml`, also
// of characters XML 1.0 can carry.
bool Utf8(const std::string& text, bool xml) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
        if (n == 0 || i + n > text.size()) return false;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1Fu : n == 3 ? c & 0x0Fu : c & 0x07u;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (xml && ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || cp == 0xFFFE || cp == 0xFFFF))
            return false;
        i += n;
    }
    return true;
}

// Valid UTF-8 of characters XML 1.0 can carry: what a text must be to be kept unchanged. The
// file keeps some texts only in CDATA ("&#x", runs of spaces, spaces at the ends, nothing but
// white space), where TinyXML reads a carriage return as a line feed and which "]]>" ends.
bool Carriable(const std::string& text) {
    const bool spaces = text.find_first_not_of(" \t\n\r") == std::string::npos || text.front() == ' ' ||
                        text.back() == ' ' || text.find("  ") != std::string::npos;
    const bool cdata = spaces || text.find("&#x") != std::string::npos;
    if ((cdata && text.find('\r') != std::string::npos) || (spaces && text.find("]]>") != std::string::npos))
        return false;
    return Utf8(text, true);
}

// The text of Root/Fuzz/Secret in the written file, where a password must never be.
std::string SecretInFile() {
    TiXmlDocument doc;
    WBASELIB::TiXmlLoadFile(doc, (fuzzfiles::Scratch().path() + "config.xml").c_str());
    TiXmlElement* root = doc.FirstChildElement("Root");
    TiXmlElement* section = root ? root->FirstChildElement("Fuzz") : nullptr;
    TiXmlElement* secret = section ? section->FirstChildElement("Secret") : nullptr;
    const char* text = secret ? secret->GetText() : nullptr;
    return text ? text : "";
}

std::wstring Wide(const char* text) {
    std::vector<wchar_t> out(std::strlen(text) + 1, L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, out.data(), int(out.size())) <= 0) return std::wstring();
    return out.data();
}

// Every value of every section, read every way.
void ReadEverything(CXmlPersist& store) {
    TiXmlDocument doc;
    WBASELIB::TiXmlLoadFile(doc, (fuzzfiles::Scratch().path() + "loaded.xml").c_str());
    TiXmlElement* root = doc.FirstChildElement("Root");
    for (TiXmlElement* section = root ? root->FirstChildElement() : nullptr; section;
         section = section->NextSiblingElement()) {
        const std::wstring name = Wide(section->Value());
        if (name.empty() || !store.OpenKey(name.c_str())) continue;
        for (TiXmlElement* value = section->FirstChildElement(); value; value = value->NextSiblingElement()) {
            const std::wstring key = Wide(value->Value());
            if (key.empty()) continue;
            std::string narrow;
            std::wstring wide;
            char shortNarrow[6];
            unsigned narrowSize = sizeof shortNarrow;
            wchar_t shortWide[6];
            unsigned wideSize = 6;
            int number = 0;
            store.ReadStringValueA(key.c_str(), narrow);
            store.ReadStringValueA(key.c_str(), shortNarrow, narrowSize);
            store.ReadStringValueW(key.c_str(), wide);
            store.ReadStringValueW(key.c_str(), shortWide, wideSize);
            store.ReadIntValue(key.c_str(), number);
            store.ReadPassword(key.c_str(), narrow);
        }
        store.CloseKey();
    }
}

// The top-level nodes other than "Root" of the file `name`, printed, in order; `parsed`
// tells whether the file loads the way the store loads it.
std::vector<std::string> Others(const std::string& name, bool& parsed) {
    TiXmlDocument doc;
    parsed = WBASELIB::TiXmlLoadFile(doc, (fuzzfiles::Scratch().path() + name).c_str());
    std::vector<std::string> out;
    for (TiXmlNode* node = parsed ? doc.FirstChild() : nullptr; node; node = node->NextSibling()) {
        if (node->ToElement() && std::strcmp(node->Value(), "Root") == 0) continue;
        if (node->ToDeclaration()) continue;
        TiXmlPrinter printer;
        node->Accept(&printer);
        out.push_back(printer.Str());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzfiles::ScratchDir& dir = fuzzfiles::ScratchHome();
    if (size < 5) return 0;
    int number = 0;
    std::memcpy(&number, data, 4);
    const size_t length = std::min<size_t>(data[4], size - 5);
    const std::string value(reinterpret_cast<const char*>(data) + 5, length);
    const std::string file(reinterpret_cast<const char*>(data) + 5 + length, size - 5 - length);
    dir.Clear();
    dir.Write("config.xml", file);
    dir.Write("loaded.xml", file);
    const std::wstring folder(dir.path().begin(), dir.path().end());

    platform::SyntheticCredentialStore secrets;
    bool written = false;
    bool passwordKept = false;
    const std::string text = value.substr(0, value.find('\0'));
    {
        CXmlPersist store(&secrets);
        if (!store.Init(folder.c_str())) Fail("the store did not start from a fresh file");
        ReadEverything(store);
        if (!store.CreateKey(L"Fuzz")) Fail("a section could not be made");
        written = store.WriteStringValueA(L"Text", text.c_str());
        store.WriteIntValue(L"Number", number);
        passwordKept = store.WritePassword(L"Secret", text.c_str());
        if (!store.CloseKey()) Fail("the file could not be written");
    }

    std::string now;
    if (!dir.Read("config.xml", now)) Fail("no file after writing");
    if (passwordKept && !SecretInFile().empty()) Fail("a password was written to the file");
    bool parsedBefore = false, parsedAfter = false;
    const std::vector<std::string> before = Others("loaded.xml", parsedBefore);
    const std::vector<std::string> after = Others("config.xml", parsedAfter);
    if (!parsedAfter) Fail("the store wrote a file it cannot read");
    // TinyXML reads invalid UTF-8 leniently but cannot print all of it back the same way: the
    // promise holds for files of valid UTF-8.
    if (parsedBefore && Utf8(file.substr(0, file.find('\0')), false) && before != after)
        Fail("a top-level node changed on its way through the store");
    if (!parsedBefore && !file.empty()) {
        bool kept = false;
        if (DIR* d = opendir(dir.path().c_str())) {
            while (dirent* e = readdir(d)) {
                std::string aside;
                if (std::strncmp(e->d_name, "config.xml.unreadable-", 22) == 0 &&
                    dir.Read(e->d_name, aside) && aside == file)
                    kept = true;
            }
            closedir(d);
        }
        if (!kept) Fail("an unreadable file was not kept aside as it was");
    }

    CXmlPersist again(&secrets);
    if (!again.Init(folder.c_str()) || !again.OpenKey(L"Fuzz")) Fail("the written section is gone");
    int back = 0;
    if (!again.ReadIntValue(L"Number", back) || back != number) Fail("a number did not read back");
    std::string read;
    const bool found = again.ReadStringValueA(L"Text", read);
    if (written && !text.empty() && Carriable(text) && (!found || read != text.substr(0, 255)))
        Fail("a text did not read back as written");
    if (passwordKept && !text.empty()) {
        std::string secret;
        if (!again.ReadPassword(L"Secret", secret) || secret != text.substr(0, 255))
            Fail("a password did not come back from the store");
    }
    return 0;
}
