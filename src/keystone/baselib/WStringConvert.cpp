/*
 * Converts text between encodings through iconv and, partly on top of that, reads GUID text and
 * changes case. Most of the Convert functions only pick a pair of encoding names for the convert
 * template, which measures the input, settles the empty case and calls StringConvert.
 * ConvertUnicodeToUnicode16 and ConvertUnicode16ToUnicode call StringConvert directly because they
 * treat empty input differently. Parsing a GUID chains several of these steps: narrow text is
 * widened, lower-cased by way of an ASCII copy and then scanned.
 */
#include "keystone/baselib/WStringConvert.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iconv.h>

namespace WBASELIB {

namespace {

// Encoding names. 16-bit text is little-endian without a byte-order mark: the NTLM hash
// consumes it unchanged, and glibc's "unicode" would prepend a mark.
constexpr const char* kWide = "WCHAR_T";
// Describes wchar_t buffers, so it relies on wchar_t being 32 bits wide and little-endian.
constexpr const char* kUtf32 = "UTF-32LE";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf16 = "UTF-16LE";
constexpr const char* kAnsiIn = "GB2312";
constexpr const char* kAnsiOut = "ASCII";

// The narrow copy that the wide case changes work on.
constexpr int kCaseBufferBytes = 256;

template <typename T>
int unitsOf(const T* text) {
    int n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The common shape of the converters: empty input gives one terminator and 1.
template <typename In, typename Out>
int convert(const char* from, const char* to, const In* in, Out* out, int size) {
    if (!in) return 0;
    const int units = unitsOf(in);
    // Only here does the result count the terminator. The 1 comes back even when there was no room
    // to write it.
    if (units == 0) {
        if (out && size > 0) out[0] = 0;
        return 1;
    }
    if (!out || size <= 0) return 0;
    const int bytes =
        StringConvert(from, to, reinterpret_cast<char*>(const_cast<In*>(in)), units * int(sizeof(In)),
                      reinterpret_cast<char*>(out), size * int(sizeof(Out)));
    return bytes / int(sizeof(Out));
}

}  // namespace

// No entry is 0, so utf8strlen moves forward on malformed bytes too.
const unsigned char utf8_look_for_table[256] = {
    // 0x00 - 0xBF: single bytes (continuation bytes count as one)
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 0xC0 - 0xDF
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // 0xE0 - 0xEF
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // 0xF0 - 0xF7, 0xF8 - 0xFB, 0xFC - 0xFD, 0xFE - 0xFF
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1};

int StringConvert(const char* fromCode, const char* toCode, char* in, int inBytes, char* out, int outBytes) {
    if (!fromCode || !toCode || !in || !out || inBytes < 0 || outBytes < 0) return 0;
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
    // Supplies the terminator whenever the output leaves room, since iconv writes none;
    // changeWideCase relies on it.
    std::memset(out, 0, size_t(outBytes));
    char* src = in;
    size_t srcLeft = size_t(inBytes);
    char* dst = out;
    size_t dstLeft = size_t(outBytes);
    // iconv lowers dstLeft as it writes, which gives the result below. Running out of room is an
    // error: five ASCII characters into a 4-byte buffer return 0, not 4.
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1)) {
        std::perror("iconv failed");
        // A failed conversion thus leaves errno at 0, and callers can tell it only by the returned
        // 0.
        errno = 0;
        return 0;
    }
    return outBytes - int(dstLeft);
}

int ConvertUnicodeToAnsi(const wchar_t* in, char* out, int size) {
    return convert(kWide, kAnsiOut, in, out, size);
}
// Reads GB2312, where a Chinese character takes two bytes, so the count can be smaller than the
// byte length of `in`.
int ConvertAnsiToUnicode(const char* in, wchar_t* out, int size) {
    return convert(kAnsiIn, kUtf32, in, out, size);
}
int ConvertUtf8ToUnicode(const char* in, wchar_t* out, int size) {
    return convert(kUtf8, kUtf32, in, out, size);
}
int ConvertUnicodeToUtf8(const wchar_t* in, char* out, int size) {
    return convert(kUtf32, kUtf8, in, out, size);
}
// Writes GB2312, unlike the other converters to narrow text, so the Chinese characters it covers
// come out as two bytes each.
int ConvertUtf8ToAnsi(const char* in, char* out, int size) {
    return convert(kUtf8, kAnsiIn, in, out, size);
}
// Reads strict ASCII, unlike ConvertAnsiToUnicode: a byte above 0x7F makes the conversion fail.
int ConvertAnsiToUtf8(const char* in, char* out, int size) {
    return convert(kAnsiOut, kUtf8, in, out, size);
}
int ConvertAnsiToUnicode16(const char* in, unsigned short* out, int size) {
    return convert(kAnsiOut, kUtf16, in, out, size);
}
int ConvertUnicode16ToAnsi(const unsigned short* in, char* out, int size) {
    return convert(kUtf16, kAnsiOut, in, out, size);
}
int ConvertUtf8ToUnicode16(const char* in, unsigned short* out, int size) {
    return convert(kUtf8, kUtf16, in, out, size);
}
int ConvertUnicode16ToUtf8(const unsigned short* in, char* out, int size) {
    return convert(kUtf16, kUtf8, in, out, size);
}

// The little-endian converter writes no byte-order mark, so there is no leading unit to drop.
int ConvertUnicodeToUnicode16(const wchar_t* in, unsigned short* out, int size) {
    if (!in || !out || size <= 0) return 0;
    const int units = unitsOf(in);
    if (units == 0) return 0;
    const int bytes = StringConvert(kWide, kUtf16, reinterpret_cast<char*>(const_cast<wchar_t*>(in)),
                                    units * int(sizeof(wchar_t)), reinterpret_cast<char*>(out),
                                    size * int(sizeof(unsigned short)));
    return bytes / int(sizeof(unsigned short));
}

// A surrogate pair joins into one wide character, so the count can be below the number of input
// units.
int ConvertUnicode16ToUnicode(const unsigned short* in, wchar_t* out, int size) {
    if (!in || !out || size <= 0) return 0;
    const int units = unitsOf(in);
    if (units == 0) return 0;
    const int bytes = StringConvert(kUtf16, kWide, reinterpret_cast<char*>(const_cast<unsigned short*>(in)),
                                    units * int(sizeof(unsigned short)), reinterpret_cast<char*>(out),
                                    size * int(sizeof(wchar_t)));
    return bytes / int(sizeof(wchar_t));
}

namespace {
// 32 hex digits, 4 hyphens and 2 braces; a buffer needs one more for the terminator.
constexpr int kGuidChars = 38;
// Data1, Data2 and Data3 plus the eight bytes of Data4.
constexpr int kGuidFields = 11;
}  // namespace

int StringFromGUID2(const _GUID& g, char* buffer, int size) {
    if (!buffer || size < kGuidChars + 1) return 0;
    return std::snprintf(buffer, size_t(size), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                         g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                         g.Data4[5], g.Data4[6], g.Data4[7]);
}

int StringFromGUID2(const _GUID& g, wchar_t* buffer, int size) {
    if (!buffer || size < kGuidChars + 1) return 0;
    return std::swprintf(buffer, size_t(size), L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1,
                         g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                         g.Data4[5], g.Data4[6], g.Data4[7]);
}

int32_t GUIDFromString(wchar_t* text, _GUID* out) {
    if (!text || !out) return int32_t(0x80070057);
    if (std::wcslen(text) != size_t(kGuidChars)) return 1;
    _wcslwr(text);
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    int consumed = 0;
    // %n is not part of the returned count and is reached only when the closing brace matches, so
    // 11 good fields with another last character leave `consumed` at 0. The widths are upper
    // limits: shorter fields match as well, and `consumed` can then end below 38.
    const int fields = std::swscanf(text, L"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}%n", &d1, &d2,
                                    &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &consumed);
    // A text that merely has the right length is not taken for an identifier.
    if (fields != kGuidFields || consumed != kGuidChars) return int32_t(0x80070057);
    out->Data1 = d1;
    out->Data2 = uint16_t(d2);
    out->Data3 = uint16_t(d3);
    for (int i = 0; i < 8; ++i) out->Data4[i] = uint8_t(b[i]);
    return 0;
}

// Works on a local copy, so `text` keeps its case. Text too long for 64 wide characters fails in
// the conversion; empty text converts with a result of 1 and is then turned down by the length
// check.
int32_t GUIDFromString(const char* text, _GUID* out) {
    if (!text || !out) return int32_t(0x80070057);
    wchar_t wide[64];
    if (ConvertAnsiToUnicode(text, wide, 64) == 0) return int32_t(0x8007000E);
    wide[63] = 0;  // a 64-character text fills the buffer without a terminator
    return GUIDFromString(wide, out);
}

char* _strupr(char* text) {
    if (!text) return nullptr;
    // The cast keeps bytes above 0x7F from reaching toupper as negative values, for which its
    // behaviour is undefined.
    for (char* p = text; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

char* _strlwr(char* text) {
    if (!text) return nullptr;
    for (char* p = text; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

namespace {
// In the ASCII copy one character is one byte, so the text keeps its length. 255 characters and
// the terminator just fit the copy.
wchar_t* changeWideCase(wchar_t* text, char* (*change)(char*)) {
    if (!text) return nullptr;
    const int units = unitsOf(text);
    if (units >= kCaseBufferBytes) return text;
    char narrow[kCaseBufferBytes];
    // Fails on a character outside ASCII, at a point where `text` has not been written to.
    if (ConvertUnicodeToAnsi(text, narrow, kCaseBufferBytes) == 0) return text;
    change(narrow);
    // units + 1 is exactly the space the text and its terminator occupy. StringConvert zeroes the
    // whole size it is given, so a larger value would write past the text.
    ConvertAnsiToUnicode(narrow, text, units + 1);
    return text;
}
}  // namespace

wchar_t* _wcsupr(wchar_t* text) {
    return changeWideCase(text, _strupr);
}
wchar_t* _wcslwr(wchar_t* text) {
    return changeWideCase(text, _strlwr);
}

char* strreplace(char* text, char from, char to) {
    if (!text) return nullptr;
    // The end test runs on the next character, so replacing by 0 carries on to the old terminator:
    // "a,b,c" with ',' changed to 0 becomes three terminated pieces.
    for (char* p = text; *p; ++p)
        if (*p == from) *p = to;
    return text;
}

wchar_t* wcsreplace(wchar_t* text, wchar_t from, wchar_t to) {
    if (!text) return nullptr;
    for (wchar_t* p = text; *p; ++p)
        if (*p == from) *p = to;
    return text;
}

int u16strlen(const unsigned short* text) {
    return text ? unitsOf(text) : 0;
}

int utf8strlen(char* text) {
    if (!text) return 0;
    const int bytes = int(std::strlen(text));
    int count = 0;
    int pos = 0;
    // For the bytes 61 C3 A9, pos goes 0, 1, 3 and count ends at 2. A last sequence cut short
    // moves pos past `bytes`, which ends the loop before anything behind the terminator is read.
    while (pos < bytes && count < bytes) {
        ++count;
        pos += utf8_look_for_table[static_cast<unsigned char>(text[pos])];
    }
    return count;
}

}  // namespace WBASELIB
