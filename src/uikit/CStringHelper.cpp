/*
 * Trims strings in place and converts between UTF-8 and code points; input that cannot be
 * converted turns into U+FFFD instead of an error. Decoding walks the bytes once and keeps the
 * range allowed for the next byte; encoding filters each value first and then writes one to four
 * bytes. The trimming functions hand back the caller's own string, so calls can be nested.
 */
#include "uikit/CStringHelper.h"

#include <cstdint>

namespace Korvani {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isBlank(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isScalarValue(std::uint32_t v) {
    return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// Expects a scalar value, which ws2s sees to. U+4E2D takes the three-byte branch: 0xE0 | 0x04,
// 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD.
void appendUtf8(std::string& out, std::uint32_t v) {
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
    } else if (v < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (v >> 6)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (v >> 12)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (v >> 18)));
        out.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
    }
}

}  // namespace

std::string& CStringHelper::trim(std::string& s) {
    // The end goes first, so that ltrim has fewer bytes to shift.
    return ltrim(rtrim(s));
}

std::string& CStringHelper::ltrim(std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(static_cast<unsigned char>(s[i]))) ++i;
    s.erase(0, i);
    return s;
}

std::string& CStringHelper::rtrim(std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && isBlank(static_cast<unsigned char>(s[n - 1]))) --n;
    // n may equal the size, which erases nothing; a string of blanks alone gives 0 and ends up
    // empty.
    s.erase(n);
    return s;
}

std::wstring CStringHelper::s2ws(const std::string& utf8) {
    std::wstring out;
    // Enough for any input, since each output character uses up at least one byte.
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // Well-formed sequences (Unicode, table 3-7): the lead byte fixes the length and the
        // range of the second byte; later bytes are 80..BF.
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;
        std::uint32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
            // E0 with a second byte below A0 would be an overlong form, ED with one above 9F a
            // surrogate.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        ++i;
        // Bytes 80..C1 and F5..FF start no sequence.
        if (length == 0) {
            out.push_back(static_cast<wchar_t>(kReplacement));
            continue;
        }
        // The sequence ends at the first byte that cannot continue it; that byte is read again
        // as the start of what follows.
        int taken = 1;
        while (taken < length && i < size) {
            const unsigned char c = p[i];
            if (c < low || c > high) break;
            value = (value << 6) | (c & 0x3F);
            low = 0x80;
            high = 0xBF;
            ++i;
            ++taken;
        }
        // E4 B8 41 stops at 41 with 2 of 3 bytes taken: one U+FFFD goes out here, and the next
        // round reads 41 as "A".
        out.push_back(static_cast<wchar_t>(taken == length ? value : kReplacement));
    }
    return out;
}

std::string CStringHelper::ws2s(const std::wstring& wide) {
    std::string out;
    out.reserve(wide.size());
    for (const wchar_t ch : wide) {
        // Where wchar_t is signed, a negative value becomes a huge unsigned one and fails
        // isScalarValue.
        const auto v = static_cast<std::uint32_t>(ch);
        appendUtf8(out, isScalarValue(v) ? v : kReplacement);
    }
    return out;
}

}  // namespace Korvani
