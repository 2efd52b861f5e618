/*
 * Keeps named settings in an in-memory TinyXML document and writes the whole file again when a
 * section with changes is closed. A caller runs Init, opens a section with CreateKey or OpenKey,
 * reads or writes its values and closes it; CloseKey and EndBatch decide whether WriteFile is due.
 * Root and CurrentKey point into Document, so they are reset whenever the document is replaced.
 * Text values pass through SetText, which checks their encoding and picks plain text or CDATA,
 * while passwords go to the credential store and leave an empty element behind.
 */
#include "core/config/XmlPersist.h"

#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlHelper.h"
#include "keystone/framework/FrameLog.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CredentialStore.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kFileName[] = "config.xml";
// Longest key or section name, and the string forms of the text reads (with terminator).
constexpr int kNameBytes = 256;
constexpr unsigned kTextChars = 256;
// UTF-8 form of a wide value: at most 1023 bytes and the terminator.
constexpr int kWideValueBytes = 1024;
// Names tried for the copy of an unreadable file within the same second.
constexpr int kAsideAttempts = 100;

// Lines go to the core's component log; the configuration loads before that log exists,
// so until then they go to standard error instead of being lost.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The pointer is loaded once per line, so the test and the call see the same log even if
    // another thread sets it in between.
    if (IWLog* log = g_pFrameLog.load())
        log->RealPrintA2(format, args);
    else
        std::vfprintf(stderr, format, args);
    va_end(args);
}

// A null pointer and a failed conversion both give an empty string, which CreateKey, SetText,
// WritePassword and WriteIntValue refuse as a name.
std::string narrow(const wchar_t* text) {
    if (!text) return {};
    char buffer[kNameBytes] = {};
    if (WBASELIB::ConvertUnicodeToUtf8(text, buffer, kNameBytes - 1) == 0) return {};
    return buffer;
}

// Directories may be long and hold any character a file name can: converted whole.
bool directoryBytes(const wchar_t* directory, std::string& out) {
    out.clear();
    // No directory is not a failure: Init then uses the bare file name, relative to the working
    // directory.
    if (!directory || !*directory) return true;
    // UTF-8 needs at most four bytes per character, so a folder of 10 characters gets 41 bytes,
    // the terminator included.
    std::vector<char> buffer(std::wcslen(directory) * 4 + 1, '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(directory, buffer.data(), int(buffer.size()) - 1) == 0) return false;
    out = buffer.data();
    return true;
}

// Decodes one UTF-8 sequence at `p` (strictly: no overlong forms, no surrogates). Returns
// its length, 0 when invalid.
size_t decodeUtf8(const unsigned char* p, size_t left, uint32_t& cp) {
    // The first byte gives the length and the top bits, each further byte adds six. For C3 A9 the
    // first byte leaves 3, and (3 << 6) | 0x29 is 0xE9.
    const unsigned char c = p[0];
    size_t n;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off at the end of the text is refused instead of
    // read past its end.
    if (n > left) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Smallest code point that needs each length, indexed by n. C0 80 decodes to 0 with n = 2,
    // which is below 0x80, so this overlong form is refused.
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Surrogates and values above 0x10FFFF need no test here, because decodeUtf8 has already refused
// them.
bool isXmlChar(uint32_t cp) {
    if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp != 0xFFFE && cp != 0xFFFF;
}

// The text as the file can carry it: false for invalid UTF-8; characters outside XML 1.0's
// character range are left out.
bool xmlText(const std::string& in, std::string& out) {
    // On false `out` holds just the part before the bad byte, so callers must drop it. A control
    // character such as 0x01 is skipped without failing the text.
    out.clear();
    out.reserve(in.size());
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        uint32_t cp = 0;
        size_t n = decodeUtf8(p, left, cp);
        if (n == 0) return false;
        if (isXmlChar(cp)) out.append(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
    }
    return true;
}

// A null or empty value passes, so a declaration without an encoding or standalone part is not
// taken for a damaged one.
bool plainDeclarationValue(const char* value) {
    for (; value && *value; ++value)
        if (!std::isalnum(static_cast<unsigned char>(*value)) && *value != '.' && *value != '-' &&
            *value != '_')
            return false;
    return true;
}

// TinyXML reads a declaration whose values hold quotes or brackets (a damaged file) but
// prints them as they are, which leaves a file it cannot read again: such a declaration is
// replaced by the standard one.
void replaceDamagedDeclaration(TiXmlDocument& doc) {
    for (TiXmlNode* node = doc.FirstChild(); node; node = node->NextSibling()) {
        const TiXmlDeclaration* d = node->ToDeclaration();
        if (!d || (plainDeclarationValue(d->Version()) && plainDeclarationValue(d->Encoding()) &&
                   plainDeclarationValue(d->Standalone())))
            continue;
        // ReplaceChild deletes the old node, so the loop must end here: `node` may no longer be
        // asked for its sibling.
        doc.ReplaceChild(node, TiXmlDeclaration("1.0", "UTF-8", ""));
        return;
    }
}

// Builds a name that is free at this moment, because rename would silently replace an existing
// file. A second copy within the same second gets "-1" appended, the next one "-2".
std::string asideName(const std::string& path) {
    const int64_t wallUs = platform::clock().wallUs();
    time_t seconds = time_t(wallUs / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string base = path + ".unreadable-" + stamp;
    std::string name = base;
    for (int i = 1; i < kAsideAttempts && access(name.c_str(), F_OK) == 0; ++i)
        name = base + "-" + std::to_string(i);
    return name;
}

}  // namespace

CXmlPersist::CXmlPersist(platform::CredentialStore* store) : Store(store), Document(new TiXmlDocument) {}

CXmlPersist::~CXmlPersist() {
    Release();
}

bool CXmlPersist::Init(const wchar_t* directory) {
    // Runs while FilePath still names the previous file, so pending changes of an earlier Init go
    // to the file they belong to.
    CloseKey();
    Document.reset(new TiXmlDocument);
    Root = nullptr;
    CurrentKey = nullptr;
    Modified = false;
    WriteBlocked = false;

    std::string dir;
    if (!directoryBytes(directory, dir)) {
        logLine("config: the configuration folder name cannot be converted; settings are not kept\n");
        // With no path and no Root, CreateKey and OpenKey fail from here on, so nothing can be
        // read or written until another Init succeeds.
        FilePath.clear();
        return false;
    }
    FilePath = dir + kFileName;
    Document->SetValue(FilePath.c_str());
    if (!WBASELIB::TiXmlLoadFile(*Document, FilePath.c_str())) {
        // A missing file and an empty one are ordinary first starts. A regular file with content
        // that failed to load is the case worth keeping.
        struct stat st {};
        if (::stat(FilePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            // The user's file (and its read-only "root") must survive our fresh start.
            const std::string aside = asideName(FilePath);
            if (::rename(FilePath.c_str(), aside.c_str()) == 0) {
                logLine("config: %s is unreadable (%s, row %d column %d); kept as %s\n", FilePath.c_str(),
                        Document->ErrorDesc(), Document->ErrorRow(), Document->ErrorCol(), aside.c_str());
            } else {
                logLine("config: %s is unreadable and cannot be moved aside (%s); it is left unchanged\n",
                        FilePath.c_str(), std::strerror(errno));
                // The settings still work in memory; WriteFile refuses to replace the file as long
                // as this is set.
                WriteBlocked = true;
            }
        }
        // A failed load can leave a partly parsed tree, which must not be mixed with the fresh
        // document.
        Document->Clear();
        Document->LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
        Modified = true;
    } else {
        replaceDamagedDeclaration(*Document);
    }
    Root = Document->FirstChildElement("Root");
    if (!Root) {
        // LinkEndChild hands the new element over to the document, which deletes it later. The
        // result of Init depends on Root alone, not on whether this first write succeeded.
        TiXmlNode* node = Document->LinkEndChild(new TiXmlElement("Root"));
        Root = node ? node->ToElement() : nullptr;
        Modified = true;
        WriteFile();
    }
    return Root != nullptr;
}

// The order matters: closing may hand a last write to the saver, and the flush waits for it before
// the document is dropped. FilePath is kept.
void CXmlPersist::Release() {
    CloseKey();
    Flush();
    Document.reset(new TiXmlDocument);
    Root = nullptr;
    CurrentKey = nullptr;
    Modified = false;
}

bool CXmlPersist::OpenKey(const wchar_t* name) {
    if (!name || !Root) return false;
    // The previous section is closed, and perhaps written, before the lookup, so a name that is
    // not found leaves no section open. A null name returns earlier and leaves the open section
    // alone.
    CloseKey();
    CurrentKey = Root->FirstChildElement(narrow(name).c_str());
    return CurrentKey != nullptr;
}

bool CXmlPersist::CreateKey(const wchar_t* name) {
    if (!name || !Root) return false;
    CloseKey();
    const std::string section = narrow(name);
    if (section.empty()) return false;
    CurrentKey = Root->FirstChildElement(section.c_str());
    if (!CurrentKey) {
        TiXmlNode* node = Root->LinkEndChild(new TiXmlElement(section.c_str()));
        CurrentKey = node ? node->ToElement() : nullptr;
        // A new section counts as a change even when no value follows, so closing it writes the
        // file.
        Modified = true;
    }
    return CurrentKey != nullptr;
}

bool CXmlPersist::CloseKey() {
    // Without an open section there is nothing to do, even if changes are pending from a batch;
    // EndBatch writes those.
    if (!CurrentKey) return true;
    CurrentKey = nullptr;
    if (!Modified || BatchDepth > 0) return true;
    return WriteFile();
}

void CXmlPersist::BeginBatch() {
    ++BatchDepth;
}

bool CXmlPersist::EndBatch() {
    // An EndBatch without a matching BeginBatch leaves the depth at 0. With two nested batches the
    // inner end takes it from 2 to 1 and writes nothing; if a section is still open at the outer
    // end, its CloseKey writes.
    if (BatchDepth > 0) --BatchDepth;
    if (BatchDepth > 0 || CurrentKey || !Modified || !Root) return true;
    return WriteFile();
}

TiXmlElement* CXmlPersist::FindValue(const wchar_t* key) const {
    if (!CurrentKey || !key) return nullptr;
    return CurrentKey->FirstChildElement(narrow(key).c_str());
}

// An element without text, or with empty text, counts as missing.
const char* CXmlPersist::ValueText(const wchar_t* key) const {
    if (!CurrentKey || !key) return nullptr;
    const char* text = WBASELIB::TiXmlGetValue(CurrentKey, narrow(key).c_str());
    return text && *text ? text : nullptr;
}

bool CXmlPersist::ReadStringValueA(const wchar_t* key, std::string& out) {
    const char* text = ValueText(key);
    if (!text) return false;
    out.assign(text, strnlen(text, kTextChars - 1));
    return true;
}

bool CXmlPersist::ReadStringValueA(const wchar_t* key, char* buffer, unsigned& size) {
    const char* text = ValueText(key);
    if (!text || !buffer) return false;
    std::strncpy(buffer, text, size);
    return true;
}

bool CXmlPersist::ReadStringValueW(const wchar_t* key, std::wstring& out) {
    wchar_t buffer[kTextChars];
    unsigned size = kTextChars;
    if (!ReadStringValueW(key, buffer, size)) return false;
    out = buffer;
    return true;
}

bool CXmlPersist::ReadStringValueW(const wchar_t* key, wchar_t* buffer, unsigned& size) {
    const char* text = ValueText(key);
    if (!text || !buffer || size == 0) return false;
    // Converted into a scratch buffer first, so a failed or too long conversion leaves the
    // caller's buffer as it was.
    std::vector<wchar_t> wide(size, L'\0');
    const int n = WBASELIB::ConvertUtf8ToUnicode(text, wide.data(), int(size));
    if (n <= 0 || unsigned(n) >= size) return false;  // must fit with its terminator
    std::memcpy(buffer, wide.data(), size * sizeof(wchar_t));
    return true;
}

bool CXmlPersist::ReadPassword(const wchar_t* key, std::string& out) {
    if (!CurrentKey || !key) return false;
    std::string secret;
    // The store is asked under the same section and key names that WritePassword uses, so renaming
    // either one loses the saved password.
    if (Store && Store->get(CurrentKey->Value(), narrow(key), secret)) {
        out = secret.substr(0, kTextChars - 1);
        return true;
    }
    return ReadStringValueA(key, out);
}

bool CXmlPersist::ReadIntValue(const wchar_t* key, int& out) {
    // Tested first so that a missing or empty value leaves `out` unchanged.
    if (!ValueText(key)) return false;
    return WBASELIB::TiXmlGetElementValue(CurrentKey, narrow(key).c_str(), out) != nullptr;
}

bool CXmlPersist::SetText(const wchar_t* key, const std::string& utf8) {
    if (!CurrentKey || !key) return false;
    const std::string name = narrow(key);
    if (name.empty()) return false;
    std::string text;
    if (!xmlText(utf8, text)) {
        logLine("config: %s/%s is not valid UTF-8 and is not written\n", CurrentKey->Value(), name.c_str());
        return false;
    }
    // The printer passes "&#x...;" through unescaped, so such text goes into a CDATA section.
    const bool entity = text.find("&#x") != std::string::npos;
    // "]]>" would end a CDATA section early, so a text that needs CDATA for an entity and also
    // holds this mark has no usable form.
    const bool cdataEnd = text.find("]]>") != std::string::npos;
    if (entity && cdataEnd) {
        logLine("config: %s/%s cannot be written as XML text\n", CurrentKey->Value(), name.c_str());
        return false;
    }
    // Outside CDATA the reader drops a text of white space only, condenses runs of spaces
    // and trims them at the ends; inside it keeps all but carriage returns.
    const bool spaces =
        !text.empty() && (text.find_first_not_of(" \t\n\r") == std::string::npos || text.front() == ' ' ||
                          text.back() == ' ' || text.find("  ") != std::string::npos);
    // "a  b" and " a" become CDATA and keep their spaces, "a b" stays plain. Text with "]]>" or a
    // carriage return stays plain even when it has such spaces.
    const bool cdata = entity || (spaces && !cdataEnd && text.find('\r') == std::string::npos);
    if (text.empty()) {
        // An empty value is an empty element, which reads back as missing.
        if (TiXmlElement* element = CurrentKey->FirstChildElement(name.c_str()))
            element->Clear();
        else
            CurrentKey->LinkEndChild(new TiXmlElement(name.c_str()));
        Modified = true;
        return true;
    }
    TiXmlElement* element = WBASELIB::TiXmlSetElementValue(CurrentKey, name.c_str(), text.c_str());
    if (!element) return false;
    // Set in both directions, because the text node may be an old one still marked as CDATA from
    // an earlier value.
    if (TiXmlNode* first = element->FirstChild(); first && first->ToText()) first->ToText()->SetCDATA(cdata);
    Modified = true;
    return true;
}

bool CXmlPersist::WriteStringValueA(const wchar_t* key, const char* text) {
    if (!text) return false;
    return SetText(key, text);
}

bool CXmlPersist::WriteStringValueW(const wchar_t* key, const wchar_t* text) {
    if (!CurrentKey || !key || !text) return false;
    char buffer[kWideValueBytes] = {};
    if (WBASELIB::ConvertUnicodeToUtf8(text, buffer, kWideValueBytes - 1) == 0) return false;
    return SetText(key, buffer);
}

bool CXmlPersist::WritePassword(const wchar_t* key, const char* text) {
    if (!CurrentKey || !key || !text) return false;
    const std::string name = narrow(key);
    if (name.empty()) return false;
    const std::string section = CurrentKey->Value();
    bool kept;
    if (!*text) {
        // Erasing without a store counts as done, since no password can be kept there. The store
        // changes at once, even while a batch holds back the file.
        kept = !Store || Store->erase(section, name);
    } else {
        kept = Store && Store->set(section, name, text);
        if (!kept)
            logLine("config: no credential store available; the password of %s/%s is not kept\n",
                    section.c_str(), name.c_str());
    }
    // The element stays, empty, so that a password an older file held in clear is gone.
    TiXmlElement* element = CurrentKey->FirstChildElement(name.c_str());
    if (element)
        element->Clear();
    else
        CurrentKey->LinkEndChild(new TiXmlElement(name.c_str()));
    Modified = true;
    return kept;
}

bool CXmlPersist::WriteIntValue(const wchar_t* key, int value) {
    if (!CurrentKey || !key) return false;
    const std::string name = narrow(key);
    if (name.empty() || !WBASELIB::TiXmlSetElementValue(CurrentKey, name.c_str(), value)) return false;
    Modified = true;
    return true;
}

void CXmlPersist::DeleteNumberedValues(const wchar_t* prefix, unsigned first) {
    if (!CurrentKey || !prefix) return;
    const std::string head = narrow(prefix);
    TiXmlElement* element = CurrentKey->FirstChildElement();
    while (element) {
        // Fetched before the removal, which deletes `element` together with its link to the next
        // one.
        TiXmlElement* next = element->NextSiblingElement();
        const std::string name = element->ValueStr();
        if (name.size() > head.size() && name.compare(0, head.size(), head) == 0) {
            const std::string digits = name.substr(head.size());
            // With prefix "Item" and first 3, "Item3" and "Item10" go, while "Item2", "Item03" and
            // "ItemX" stay. Nine digits at most keep the number within range of strtoul.
            const bool canonical = digits.find_first_not_of("0123456789") == std::string::npos &&
                                   (digits.size() == 1 || digits[0] != '0') && digits.size() <= 9;
            if (canonical && std::strtoul(digits.c_str(), nullptr, 10) >= first) {
                CurrentKey->RemoveChild(element);
                Modified = true;
            }
        }
        element = next;
    }
}

void CXmlPersist::SetWriteInBackground(bool on) {
    // Waiting first keeps an older write in the saver from landing after a newer one made
    // directly.
    if (!on) Flush();
    Background = on;
}

bool CXmlPersist::Flush() {
    return Saver ? Saver->Flush() : true;
}

bool CXmlPersist::ReadBinaryValue(const wchar_t*, unsigned char*, unsigned&) {
    return false;
}

void CXmlPersist::WriteBinaryValue(const wchar_t*, unsigned char*, unsigned) {}

bool CXmlPersist::WriteFile() {
    // Cleared before the attempt, so a write that fails is not repeated by the next close unless
    // another change marks the document again.
    Modified = false;
    if (WriteBlocked) {
        logLine("config: %s is not replaced: the unreadable file there could not be moved aside\n",
                FilePath.c_str());
        return false;
    }
    char* data = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&data, &size);
    if (!memory) return false;
    const bool printed = Document->SaveFile(memory);
    // The stream sets `data` and `size` for good when it is closed; the buffer then belongs to
    // this method and is freed after the copy.
    std::fclose(memory);
    std::string bytes(data ? data : "", size);
    std::free(data);
    // The document was printed on this thread and the saver gets just the bytes, so the caller may
    // go on changing the tree while the file is written.
    if (printed && Background) {
        if (!Saver)
            Saver = std::make_unique<platform::AtomicFileSaver>([](const std::string& path, const std::string& error) {
                logLine("config: writing %s failed: %s\n", path.c_str(), error.c_str());
            });
        Saver->Save(FilePath, std::move(bytes));
        return true;
    }
    std::string error;
    if (!printed || !platform::writeFileAtomically(FilePath, bytes, &error)) {
        logLine("config: writing %s failed: %s\n", FilePath.c_str(), printed ? error.c_str() : "print");
        return false;
    }
    return true;
}
