/*
 * Writes single values into a TinyXML command tree and reads them back, leaving the field format
 * to the WXmlParser helpers. Writers turn a null text into an empty one before passing it on.
 * Readers answer false for a missing value, so callers can preset a default and ignore the answer.
 * Wide text from a field or an attribute passes through Utf8ToWide, so both follow the same length
 * and failure rules.
 */
#include "core/protocol/ConfXmlFields.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlParser.h"

namespace ConfXml {

namespace {

// Reads the leading number and ignores what follows: "12ab" gives 12, and a text without a number
// gives 0. The text must not be null.
int decimal(const char* text) {
    return static_cast<int>(std::strtol(text, nullptr, 10));
}

}  // namespace

// The tree takes ownership of the new element; the returned pointer is for filling it and must not
// be deleted.
TiXmlElement* AddGroup(TiXmlElement* parent, const char* name) {
    TiXmlNode* node = parent->LinkEndChild(new TiXmlElement(name));
    return node ? node->ToElement() : nullptr;
}

void AddInt(TiXmlElement* parent, const char* name, int value) {
    WXmlParser_AddFieldValue(parent, name, value);
}

void AddBytes(TiXmlElement* parent, const char* name, const char* value) {
    WXmlParser_AddFieldValue(parent, name, value ? value : "");
}

void AddText(TiXmlElement* parent, const char* name, const wchar_t* value) {
    WXmlParser_AddFieldValue(parent, name, value ? value : L"");
}

void AddGuid(TiXmlElement* parent, const char* name, const _GUID& value) {
    WXmlParser_AddFieldValue(parent, name, value);
}

std::string Utf8Prefix(const wchar_t* text, size_t maxBytes) {
    if (!text || !*text || maxBytes == 0) return std::string();
    // The converter stops before the first character that does not fit; what it wrote stays.
    std::vector<char> buffer(maxBytes + 1, '\0');
    // The limit passed is one less than the buffer size, so a zero stays behind the text. The
    // converter's result is not checked; the length comes from the first zero.
    WBASELIB::ConvertUnicodeToUtf8(text, buffer.data(), static_cast<int>(maxBytes));
    return std::string(buffer.data(), strnlen(buffer.data(), maxBytes));
}

TiXmlElement* Child(TiXmlElement* parent, const char* name) {
    return parent ? parent->FirstChildElement(name) : nullptr;
}

bool ReadInt(TiXmlElement* parent, const char* name, int& out) {
    int value = 0;
    if (!WXmlParser_GetFieldValue(parent, name, value)) return false;
    out = value;
    return true;
}

bool ReadBytes(TiXmlElement* parent, const char* name, std::string& out) {
    const char* text = WXmlParser_GetFieldValue(parent, name, static_cast<char*>(nullptr), 0);
    if (!text) return false;
    out = text;
    return true;
}

bool Utf8ToWide(const char* text, std::wstring& out, size_t maxChars) {
    if (!text) return false;
    const size_t bytes = std::strlen(text);
    if (bytes == 0) {
        out.clear();
        return true;
    }
    // UTF-8 never gives more characters than it has bytes; one more keeps the terminator.
    std::wstring wide(bytes + 1, L'\0');
    const int chars = WBASELIB::ConvertUtf8ToUnicode(text, &wide[0], static_cast<int>(bytes + 1));
    if (chars <= 0) return false;
    // Cutting at the first zero makes the length independent of whether the count includes the
    // terminator: "abc" gets 4 places and ends as 3 characters either way.
    wide.resize(wcsnlen(wide.c_str(), static_cast<size_t>(chars)));
    if (maxChars != 0 && wide.size() > maxChars) wide.resize(maxChars);
    // The output changes only here, after the conversion has succeeded.
    out.swap(wide);
    return true;
}

bool ReadText(TiXmlElement* parent, const char* name, std::wstring& out, size_t maxChars) {
    return Utf8ToWide(WXmlParser_GetFieldValue(parent, name, static_cast<char*>(nullptr), 0), out, maxChars);
}

bool ReadGuid(TiXmlElement* parent, const char* name, _GUID& out) {
    return WXmlParser_GetFieldValue(parent, name, out) != nullptr;
}

bool AttrInt(TiXmlElement* element, const char* name, int& out) {
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text) return false;
    out = decimal(text);
    return true;
}

bool AttrText(TiXmlElement* element, const char* name, std::wstring& out, size_t maxChars) {
    return Utf8ToWide(element ? element->Attribute(name) : nullptr, out, maxChars);
}

// Keeps the low 16 bits: 65537 becomes 1 and -1 becomes 65535.
uint16_t ToU16(const char* text) {
    return static_cast<uint16_t>(decimal(text) & 0xFFFF);
}

}  // namespace ConfXml
