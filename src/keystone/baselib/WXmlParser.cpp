/*
 * Builds and reads command messages held in a TinyXML element. WXmlParser_LoadCommand screens raw
 * bytes and parses them into the caller's element; the getters and setters then work on that
 * element's attributes and on its child fields. Field access goes through firstField, so when a
 * name occurs twice the readers and Set functions see only the first child, while the Add
 * functions append without looking for an existing one. Nothing is kept between calls: the message
 * lives entirely in the element passed in, and the texts returned point into it, so they last only
 * while that attribute does.
 */
#include "keystone/baselib/WXmlParser.h"

#include "keystone/baselib/WStringConvert.h"
#include "keystone/baselib/WXmlHelper.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// TinyXML's integer reading of an attribute text.
int readInt(const char* text) {
    // Reads an optional sign and digits and stops at the first other character: "12ab" gives 12,
    // and text without digits gives 0. Callers therefore cannot tell a malformed number from a
    // real 0.
    return int(strtol(text, nullptr, 10));
}

TiXmlElement* firstField(TiXmlElement* command, const char* name) {
    if (!command || !name) return nullptr;
    return command->FirstChildElement(name);
}

// UTF-8 of a wide text; empty optional-like flag through the return value.
bool wideToUtf8(const wchar_t* value, std::vector<char>& out) {
    // Four bytes per character: a character outside the basic plane takes four in UTF-8.
    out.assign(wcslen(value) * 4 + 1, '\0');
    return WBASELIB::ConvertUnicodeToUtf8(value, out.data(), int(out.size())) > 0;
}

// The full text form is 38 characters long, so any other return value counts as a failed
// conversion.
bool guidText(const _GUID& value, char (&text)[64]) {
    return WBASELIB::StringFromGUID2(value, text, int(sizeof text)) == 38;
}

bool setVal(TiXmlElement* field, const char* value) {
    field->SetAttribute("val", value);
    return true;
}

// Converts before touching the field, so a failed conversion leaves an earlier "val" in place.
bool setVal(TiXmlElement* field, const wchar_t* value) {
    std::vector<char> utf8;
    if (!wideToUtf8(value, utf8)) return false;
    field->SetAttribute("val", utf8.data());
    return true;
}

bool setVal(TiXmlElement* field, int value) {
    field->SetAttribute("val", value);
    return true;
}

bool setVal(TiXmlElement* field, const _GUID& value) {
    char text[64];
    if (!guidText(value, text)) return false;
    field->SetAttribute("val", text);
    return true;
}

// The type of the value selects the setVal overload, so one body serves narrow, wide, integer and
// GUID values.
template <typename T>
bool setField(TiXmlElement* command, const char* name, const T& value) {
    TiXmlElement* field = firstField(command, name);
    return field && setVal(field, value);
}

template <typename T>
bool addField(TiXmlElement* command, const char* name, const T& value) {
    if (!command || !name) return false;
    // LinkEndChild takes ownership of the new element, so it is not deleted here, and the value
    // goes in through the node it returns.
    TiXmlNode* node = command->LinkEndChild(new TiXmlElement(name));
    TiXmlElement* field = node ? node->ToElement() : nullptr;
    return field && setVal(field, value);
}

// TinyXML's whitespace in UTF-8 mode: isspace, plus the byte-order mark and two other
// three-byte sequences it skips.
size_t skipXmlSpace(const std::string& text, size_t pos) {
    while (pos < text.size()) {
        // isspace needs a non-negative argument; UTF-8 bytes above 0x7F would be negative where
        // char is signed.
        unsigned char c = static_cast<unsigned char>(text[pos]);
        if (isspace(c)) {
            ++pos;
        } else if (c == 0xEF && pos + 2 < text.size() &&
                   ((text[pos + 1] == '\xBB' && text[pos + 2] == '\xBF') ||
                    (text[pos + 1] == '\xBF' && (text[pos + 2] == '\xBE' || text[pos + 2] == '\xBF')))) {
            // The length test above requires all three bytes, so a sequence cut off at the end of
            // the text stops the loop instead of being read past.
            pos += 3;
        } else {
            break;
        }
    }
    return pos;
}

// TinyXML's element parser asserts (aborting the process) when the text ends right after
// '<' and optional whitespace; such a text is no element anyway.
bool endsAfterOpeningBracket(const std::string& text) {
    size_t pos = skipXmlSpace(text, 0);
    if (pos >= text.size() || text[pos] != '<') return false;
    // For "< " the scan starts at 1 and reaches the size 2, giving true; for "<a" it stops at 1,
    // giving false.
    return skipXmlSpace(text, pos + 1) >= text.size();
}

}  // namespace

int WXmlParser_LoadCommand(TiXmlElement& command, const char* text, int length) {
    if (!text || length <= 0) return 0;
    // TinyXML reads up to a terminator; the copy bounds it to the bytes we were given.
    std::string copy(text, strnlen(text, size_t(length)));
    // Must run before the padding is appended: a NUL is not whitespace, so the scan would stop at
    // the padding and never reach the end of the text.
    if (endsAfterOpeningBracket(copy)) return 0;
    copy.append(WBASELIB::kTiXmlParsePadding, '\0');
    // Nesting is measured before Parse because TinyXML descends into child elements recursively,
    // and deep input would use up the stack.
    if (WBASELIB::TiXmlParseDepth(copy.c_str(), true) > WBASELIB::kTiXmlMaxDepth) return 0;
    if (!command.Parse(copy.c_str(), nullptr, TIXML_ENCODING_UTF8)) return 0;
    // The name is compared only after parsing, so an element with another root name is already
    // filled when 0 is returned.
    return command.ValueStr() == "cmd" ? 1 : 0;
}

const char* WXmlParser_GetCommand(TiXmlElement* command, unsigned short& id) {
    if (!command) return nullptr;
    const char* text = command->Attribute("id");
    // The mask wraps values outside 16 bits: "65537" yields 1 and "-1" yields 65535.
    if (text) id = static_cast<unsigned short>(readInt(text) & 0xFFFF);
    return text;
}

bool WXmlParser_SetCommand(TiXmlElement* command, unsigned short id) {
    if (!command) return false;
    // Widening to int selects the numeric overload and keeps the written id within 0 to 65535.
    command->SetAttribute("id", int(id));
    return true;
}

const char* WXmlParser_GetVersion(TiXmlElement* command) {
    return command ? command->Attribute("ver") : nullptr;
}

bool WXmlParser_SetVersion(TiXmlElement* command, const char* version) {
    if (!command || !version) return false;
    command->SetAttribute("ver", version);
    return true;
}

const char* WXmlParser_GetSeqnum(TiXmlElement* command, int& seq) {
    if (!command) return nullptr;
    const char* text = command->Attribute("seq");
    if (text) seq = readInt(text);
    return text;
}

bool WXmlParser_SetSeqnum(TiXmlElement* command, int seq) {
    if (!command) return false;
    command->SetAttribute("seq", seq);
    return true;
}

const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, char* buffer, int size) {
    TiXmlElement* field = firstField(command, name);
    if (!field) return nullptr;
    const char* text = field->Attribute("val");
    if (!text || !buffer) return text;
    size_t length = strlen(text);
    // The terminator needs room too: size 4 accepts "abc" but refuses "abcd". On refusal the
    // buffer is not touched.
    if (size <= 0 || length >= size_t(size)) return nullptr;
    memcpy(buffer, text, length + 1);
    return text;
}

const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, wchar_t* buffer, int size) {
    TiXmlElement* field = firstField(command, name);
    // Unlike the narrow reader, this one treats a null buffer as failure. The result on success is
    // still the UTF-8 text, not the converted one.
    if (!field || !buffer || size <= 0) return nullptr;
    const char* text = field->Attribute("val");
    if (!text) return nullptr;
    if (WBASELIB::ConvertUtf8ToUnicode(text, buffer, size) == 0) return nullptr;
    return text;
}

const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, int& value) {
    TiXmlElement* field = firstField(command, name);
    if (!field) return nullptr;
    const char* text = field->Attribute("val");
    // A missing child returns earlier and leaves the value alone; only a child without "val"
    // resets it to 0.
    value = text ? readInt(text) : 0;
    return text;
}

const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, _GUID& guid) {
    TiXmlElement* field = firstField(command, name);
    if (!field) return nullptr;
    const char* text = field->Attribute("val");
    if (!text) return nullptr;
    wchar_t wide[64];
    if (WBASELIB::ConvertUtf8ToUnicode(text, wide, 64) == 0) return nullptr;
    // Guarantees a terminator for GUIDFromString, whatever the conversion wrote at the end of the
    // array.
    wide[63] = L'\0';
    // The outcome is not checked, so a non-null return shows that the text was converted, not that
    // the GUID was replaced.
    WBASELIB::GUIDFromString(wide, &guid);
    return text;
}

bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const char* value) {
    return value && setField(command, name, value);
}
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const wchar_t* value) {
    // The null test must come first, since wideToUtf8 measures the text with wcslen.
    return value && setField(command, name, value);
}
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, int value) {
    return setField(command, name, value);
}
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const _GUID& value) {
    return setField(command, name, value);
}

bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const char* value) {
    // Rejecting null before addField keeps a child without a value from being linked.
    return value && addField(command, name, value);
}
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const wchar_t* value) {
    return value && addField(command, name, value);
}
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, int value) {
    return addField(command, name, value);
}
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const _GUID& value) {
    return addField(command, name, value);
}
