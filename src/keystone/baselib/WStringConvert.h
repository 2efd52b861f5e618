// Character-set conversion between wide text (32-bit wchar_t), UTF-8, 16-bit text
// (UTF-16LE, no byte-order mark) and narrow "ANSI" text (read as GB2312, written as ASCII);
// the text form of GUIDs; in-place case change, replacement and character counts.
// Every function is reentrant: each conversion opens and closes its own converter.
#pragma once

#include <cstdint>

#include "keystone/baselib/WGuid.h"

namespace WBASELIB {

// Length of a UTF-8 sequence by its first byte.
extern const unsigned char utf8_look_for_table[256];

// Converts `inBytes` bytes of `in` from `fromCode` to `toCode` into `out`, which is zeroed
// first. Returns the bytes written, 0 on any failure (what was converted before an error stays
// in `out`). The result is terminated only when it is shorter than `out`.
int StringConvert(const char* fromCode, const char* toCode, char* in, int inBytes, char* out, int outBytes);

// The converters measure their input up to its terminator; an empty input writes one
// terminator and returns 1. `size` and the result count output units (bytes, 16-bit units or
// wide characters); 0 means failure.
int ConvertUnicodeToAnsi(const wchar_t* in, char* out, int size);
int ConvertAnsiToUnicode(const char* in, wchar_t* out, int size);
int ConvertUtf8ToUnicode(const char* in, wchar_t* out, int size);
int ConvertUnicodeToUtf8(const wchar_t* in, char* out, int size);
int ConvertUtf8ToAnsi(const char* in, char* out, int size);
int ConvertAnsiToUtf8(const char* in, char* out, int size);
int ConvertAnsiToUnicode16(const char* in, unsigned short* out, int size);
int ConvertUnicode16ToAnsi(const unsigned short* in, char* out, int size);
int ConvertUtf8ToUnicode16(const char* in, unsigned short* out, int size);
int ConvertUnicode16ToUtf8(const unsigned short* in, char* out, int size);
// These two have no empty-input rule: an empty input gives 0 and leaves `out` untouched.
int ConvertUnicodeToUnicode16(const wchar_t* in, unsigned short* out, int size);
int ConvertUnicode16ToUnicode(const unsigned short* in, wchar_t* out, int size);

// Writes "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (lower case); returns 38, or 0 when the
// buffer is null or holds fewer than 39 characters.
int StringFromGUID2(const _GUID& guid, char* buffer, int size);
int StringFromGUID2(const _GUID& guid, wchar_t* buffer, int size);

// Reads the text form back. 0 on success; 1 when the text is not 38 characters long;
// 0x80070057 for null arguments or a text that does not follow the form (`out` unchanged).
// The wide form lower-cases `text` in place.
int32_t GUIDFromString(wchar_t* text, _GUID* out);
// As above after reading the text as narrow text; 0x8007000E when it cannot be converted.
int32_t GUIDFromString(const char* text, _GUID* out);

// In-place case change; each returns its argument (null gives null). The wide forms leave
// text with characters outside ASCII, or of 256 characters or more, unchanged.
char* _strupr(char* text);
char* _strlwr(char* text);
wchar_t* _wcsupr(wchar_t* text);
wchar_t* _wcslwr(wchar_t* text);

// Replaces every `from` by `to` in place; returns `text`.
char* strreplace(char* text, char from, char to);
wchar_t* wcsreplace(wchar_t* text, wchar_t from, wchar_t to);

// 16-bit units before the first 0 unit.
int u16strlen(const unsigned short* text);
// UTF-8 characters in `text`; a sequence cut short by the terminator counts as one.
int utf8strlen(char* text);

}  // namespace WBASELIB
