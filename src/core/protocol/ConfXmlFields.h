// Field access of the conference commands: a field is a child element whose attribute "val"
// holds the value; a group is a child element holding fields. Built on the base library's
// XML command helpers; these add the conference protocol's rules (unsigned values written as
// signed 32-bit numbers, numbers cut to the receiving width, texts kept to a length, a field
// without "val" counted as missing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "keystone/baselib/WGuid.h"

class TiXmlElement;

namespace ConfXml {

// --- Writing ---------------------------------------------------------------------------

// A new child group element `name` at the end of `parent`.
TiXmlElement* AddGroup(TiXmlElement* parent, const char* name);
void AddInt(TiXmlElement* parent, const char* name, int value);
// Unsigned 32-bit values travel as the signed number with the same 32 bits.
inline void AddU32(TiXmlElement* parent, const char* name, uint32_t value) {
    AddInt(parent, name, static_cast<int32_t>(value));
}
// Narrow text byte for byte; null is written as an empty text.
void AddBytes(TiXmlElement* parent, const char* name, const char* value);
// Wide text as UTF-8; null is written as an empty text.
void AddText(TiXmlElement* parent, const char* name, const wchar_t* value);
void AddGuid(TiXmlElement* parent, const char* name, const _GUID& value);

// The UTF-8 of `text` cut to at most `maxBytes` bytes, never inside a character; null or a
// text that does not convert gives what converted before the fault.
std::string Utf8Prefix(const wchar_t* text, size_t maxBytes);

// --- Reading ---------------------------------------------------------------------------
// Each reader leaves `out` unchanged and answers false when the field is missing.

TiXmlElement* Child(TiXmlElement* parent, const char* name);
bool ReadInt(TiXmlElement* parent, const char* name, int& out);

// The number cut to the width of T.
template <typename T>
bool ReadNum(TiXmlElement* parent, const char* name, T& out) {
    int value = 0;
    if (!ReadInt(parent, name, value)) return false;
    out = static_cast<T>(value);
    return true;
}

bool ReadBytes(TiXmlElement* parent, const char* name, std::string& out);
// UTF-8 text kept to at most `maxChars` characters (0: all of it); a text that does not
// convert counts as missing.
bool ReadText(TiXmlElement* parent, const char* name, std::wstring& out, size_t maxChars);
bool ReadGuid(TiXmlElement* parent, const char* name, _GUID& out);

// Plain attributes of an element (the few groups that carry values that way).
bool AttrInt(TiXmlElement* element, const char* name, int& out);
bool AttrText(TiXmlElement* element, const char* name, std::wstring& out, size_t maxChars);

// Wide text from UTF-8 as ReadText does it.
bool Utf8ToWide(const char* text, std::wstring& out, size_t maxChars);

// The 16 bits of a decimal number as the protocol reads them.
uint16_t ToU16(const char* text);

}  // namespace ConfXml
