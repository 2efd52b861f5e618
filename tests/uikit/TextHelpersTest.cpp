// The text helpers: trimming, UTF-8 and wide conversion (also of ill-formed input), and the
// pinyin form of wide strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uikit/CStringHelper.h"
#include "uikit/chinesetopinyin.h"

namespace {

using Korvani::CStringHelper;

// Writes each byte as two upper-case hex digits and a space, so "\xC3(" becomes "C3 28 ". The
// traces below use it because ill-formed or non-printing bytes would be unreadable in a failure
// message.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: where char is signed, 0xE4 would be negative and c >> 4 would
    // index before the start of digits. Here 0xE4 gives indices 14 and 4, which print as E4.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// The texts are std::string, not const char*, because one case holds a NUL that has to count as an
// ordinary character.
struct TrimCase {
    const char* name;
    std::string input;
    std::string trimmed, left, right;
};

TEST(StringHelper, TrimRemovesOnlyAsciiWhiteSpace) {
    const TrimCase cases[] = {
        {"blanks", " \t\n\v\f\r ", "", "", ""},
        {"empty", "", "", "", ""},
        {"both_ends", " \tab c\r\n", "ab c", "ab c\r\n", " \tab c"},
        {"no_break_space_stays", "\xC2\xA0x ", "\xC2\xA0x", "\xC2\xA0x ", "\xC2\xA0x"},
        {"high_bytes_stay", "\x85 a \xA0", "\x85 a \xA0", "\x85 a \xA0", "\x85 a \xA0"},
        {"inner_nul_stays", std::string(" a\0b ", 5), std::string("a\0b", 3), std::string("a\0b ", 4),
         std::string(" a\0b", 4)},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        // trim edits its argument in place, so the three helpers each start from a fresh copy of
        // the input.
        std::string s = c.input, l = c.input, r = c.input;
        // Comparing addresses shows that trim returns the very string it was given; the next check
        // then reads the edited text from s itself.
        EXPECT_EQ(&CStringHelper::trim(s), &s);
        EXPECT_EQ(s, c.trimmed);
        EXPECT_EQ(CStringHelper::ltrim(l), c.left);
        EXPECT_EQ(CStringHelper::rtrim(r), c.right);
    }
}

// Checks each pair in both directions. A wide string holds one code point per wchar_t, so 0x1F601
// is a single element, which needs a wchar_t wider than 16 bits. As an example, E4 B8 AD carries
// the bits 0x4, 0x38 and 0x2D, and 0x4000 + 0xE00 + 0x2D is 0x4E2D.
TEST(StringHelper, WellFormedTextRoundTrips) {
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"", L""},
        {"plain ASCII", L"plain ASCII"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"\xE4\xB8\xAD\xE6\x96\x87", {0x4E2D, 0x6587}},        // 中文
        {"\xC3\xBC\xE2\x82\xAC", {0xFC, 0x20AC}},              // ü €
        {"\xF0\x9F\x98\x81", {0x1F601}},                       // emoji
        {"\xF4\x8F\xBF\xBF\xEF\xBF\xBF", {0x10FFFF, 0xFFFF}},  // the last code points
        {"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},        // around the surrogates
    };
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE(hex(utf8));
        EXPECT_EQ(CStringHelper::s2ws(utf8), wide);
        EXPECT_EQ(CStringHelper::ws2s(wide), utf8);
    }
}

// A cut sequence gives one replacement for the whole valid start: E4 B8 is one. When the second
// byte cannot follow the lead byte, the lead is replaced alone and decoding resumes at the next
// byte, so E0 80 AF gives three.
TEST(StringHelper, EachIllFormedSequenceBecomesOneReplacement) {
    const wchar_t R = 0xFFFD;
    const std::vector<std::pair<std::string, std::wstring>> cases = {
        {"\xC3", {R}},                        // cut after the lead byte
        {"\xE4\xB8", {R}},                    // cut three-byte sequence
        {"a\xF0\x9F\x98z", {L'a', R, L'z'}},  // cut four-byte sequence inside text
        {"\x80\xBF", {R, R}},                 // lone continuation bytes
        {"\xC0\xAF", {R, R}},                 // overlong "/"
        {"\xE0\x80\xAF", {R, R, R}},          // overlong three-byte form
        {"\xED\xA0\x80", {R, R, R}},          // an encoded surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},   // above U+10FFFF
        {"\xF5\x80", {R, R}},                 // lead byte never valid
        {"\xFF", {R}},
        {"\xE4\xB8\xE6\x96\x87", {R, 0x6587}},  // the byte that breaks a sequence starts the next
        {"\xC3(", {R, L'('}},
    };
    // There is no check back through ws2s, because a replacement no longer tells which bytes it
    // stood for.
    for (const auto& [utf8, wide] : cases) {
        SCOPED_TRACE(hex(utf8));
        EXPECT_EQ(CStringHelper::s2ws(utf8), wide);
    }
}

TEST(StringHelper, DecodingStopsAtTheEndOfTheString) {
    // The bytes after the string's end would complete the sequence; they must not be read.
    const char buffer[] = "\xE4\xB8\xAD";
    EXPECT_EQ(CStringHelper::s2ws(std::string(buffer, 2)), std::wstring(1, wchar_t(0xFFFD)));
    // With the third byte inside the length, the same buffer decodes to one character.
    EXPECT_EQ(CStringHelper::s2ws(std::string(buffer, 3)), std::wstring(1, wchar_t(0x4E2D)));
}

TEST(StringHelper, ValuesThatAreNotScalarValuesBecomeReplacements) {
    // U+FFFD in UTF-8: 0xF000 + 0xFC0 + 0x3D is 0xFFFD.
    const std::string R = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {{0xD800}, R},
        {{0xDFFF, L'x'}, R + "x"},
        {{0xD83D, 0xDE01}, R + R},  // a UTF-16 pair is two values, not one code point
        {{0x110000}, R},
        {{wchar_t(-1)}, R},
    };
    for (const auto& [wide, utf8] : cases) {
        SCOPED_TRACE(hex(utf8));
        EXPECT_EQ(CStringHelper::ws2s(wide), utf8);
    }
}

struct ConvertCase {
    const char* name;
    std::wstring text;
    std::string pinyin;
};

// A value that has no table entry adds its low byte to the result: 0xFF0C gives 0x0C, 0x1F601
// gives 0x01 and -2 gives 0xFE. ASCII letters stay as they are by the same rule. 0x3000 gives a
// NUL byte, so its expected text is built with a length; a plain literal would compare as empty.
TEST(Pinyin, ConvertUsesFirstReadingsAndLowBytes) {
    const ConvertCase cases[] = {
        {"empty", L"", ""},
        {"two_characters", {0x4E2D, 0x6587}, "zhongwen"},                  // 中文
        {"first_reading_only", {0x91CD}, "zhong"},                         // 重, never chong
        {"latin_kept_as_is", {0x5F20, 0x4E09, L'A', L'B'}, "zhangsanAB"},  // 张三AB
        {"u_colon", {0x5415}, "lu:"},                                      // 吕
        {"e_circumflex", {0x6B38}, "e^"},                                  // 欸
        {"no_reading", {0x4E06}, "none"},                                  // 丆
        {"ling_before_the_block", {0x3007}, "ling"},                       // 〇
        {"outside_multiple_of_256", {0x3000}, std::string(1, '\0')},
        {"outside_low_byte", {0xFF0C, 0x1F601}, "\x0C\x01"},  // full-width comma, emoji
        {"around_the_block", {0x4DFF, 0x9FA6}, "\xFF\xA6"},
        {"negative_value", {wchar_t(-2)}, "\xFE"},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chinesetopinyin::convert(c.text), c.pinyin);
    }
}

// Index 0 belongs to 0x3007, and the block from 0x4E00 to 0x9FA5 follows from index 1. The index
// is therefore the code point - 0x4E00 + 1: for 0x9FA5 that is 20901 + 1 = 20902. Since 0 is a
// hit, a miss has to be told by -1.
TEST(Pinyin, SearchFindsOnlyTableEntries) {
    const std::pair<unsigned long, long> cases[] = {
        {0x3007, 0}, {0x4E00, 1}, {0x4E2D, 1 + 0x2D}, {0x9FA5, 20902}, {0x9FA6, -1},
        {0x41, -1},  {0, -1},     {0x4DFF, -1},       {0x3008, -1},    {0xFFFFFFFFul, -1},
    };
    for (const auto& [codePoint, index] : cases) {
        SCOPED_TRACE(codePoint);
        EXPECT_EQ(chinesetopinyin::searchUnicodePinYinIdx(codePoint), index);
    }
}

}  // namespace
