// convert over any 32-bit values (four bytes each, little-endian): characters of the table give
// lower-case letters (and ":" or "^"), every other one exactly its low byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "uikit/chinesetopinyin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::wstring text;
    // A tail of one to three bytes is left unread, so 7 bytes give one value. Adding to i, not
    // subtracting from size, keeps the test from wrapping when size is below 4.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const std::uint32_t v = std::uint32_t(data[i]) | std::uint32_t(data[i + 1]) << 8 |
                                std::uint32_t(data[i + 2]) << 16 | std::uint32_t(data[i + 3]) << 24;
        text.push_back(static_cast<wchar_t>(v));
    }
    std::string expected;
    for (const wchar_t ch : text) {
        // Going through 32 bits first stops a negative wchar_t from sign-extending where unsigned
        // long has 64 bits.
        const auto codePoint = static_cast<unsigned long>(static_cast<std::uint32_t>(ch));
        const long index = chinesetopinyin::searchUnicodePinYinIdx(codePoint);
        // -1 is the one negative index allowed, for a character outside the table; the bounds must
        // hold before sPinYinData is indexed below.
        if (index < -1 || index >= chinesetopinyin::kPinYinCount) std::abort();
        if (index < 0) {
            expected.push_back(static_cast<char>(codePoint & 0xFF));
            continue;
        }
        if (chinesetopinyin::sPinYinData[index].codePoint != codePoint) std::abort();
        const std::string alone = chinesetopinyin::convert(std::wstring(1, ch));
        // strspn stops at a zero byte, so one inside the result also fails the size comparison.
        if (alone.empty() || std::strspn(alone.c_str(), "abcdefghijklmnopqrstuvwxyz:^") != alone.size())
            std::abort();
        expected += alone;
    }
    // The expected text was joined from single-character conversions, so this also checks that
    // neighbours don't affect each other's output.
    if (chinesetopinyin::convert(text) != expected) std::abort();
    return 0;
}
