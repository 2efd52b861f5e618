/*
 * Checks text conversion between narrow, UTF-8, 16-bit and wide strings, the in-place case and
 * replace helpers, and the text form of GUIDs. Conversions are driven as raw bytes: a Converter
 * hides the character types, and run() adds the input terminator, lays guard bytes behind the
 * output and returns an Outcome. One parameterised suite compares that Outcome with what the iconv
 * program makes of the same input, and a second one feeds input that has to fail. The plain tests
 * pin fixed code points, empty input, refused arguments and the GUID round trip. Expected bytes
 * are little-endian with a 4-byte wchar_t.
 */
#include "keystone/baselib/WStringConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/TestSupport.h"

namespace {

using namespace WBASELIB;
using Bytes = std::string;

// glibc's iconv program converts `in` from `from` to `to`; it is the reference for our results.
Bytes iconvOracle(const char* from, const char* to, const Bytes& in) {
    // Problems come back as a text in angle brackets rather than as a test failure raised here, so
    // they surface in the caller's checks on the expected bytes.
    const std::string prog = kvtest::findProgram("iconv");
    if (prog.empty()) return "<no iconv>";
    kvtest::TempDir dir;
    const std::string src = dir.file("in"), dst = dir.file("out");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the child process reads it.
    std::ofstream(src, std::ios::binary) << in;
    kvtest::PeerProcess p({prog, "-f", from, "-t", to, src}, dst);
    if (!kvtest::waitFor([&] { return !p.running(); }, std::chrono::seconds(10))) return "<iconv hung>";
    // This is a wait status, not an exit code, hence the macros; a child ended by a signal counts
    // as failed too.
    const int status = p.stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<iconv failed>";
    std::ifstream f(dst, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Lowest byte first, four bytes for each code point: 0x1F600 becomes 00 F6 01 00.
Bytes u32le(std::initializer_list<uint32_t> cps) {
    Bytes b;
    for (uint32_t c : cps)
        for (int i = 0; i < 4; ++i) b.push_back(char((c >> (8 * i)) & 0xFF));
    return b;
}

// Takes code units, not code points, so a character above U+FFFF is passed as its surrogate pair.
// 0x4F60 becomes the bytes 60 4F.
Bytes u16le(std::initializer_list<uint16_t> units) {
    Bytes b;
    for (uint16_t u : units) {
        b.push_back(char(u & 0xFF));
        b.push_back(char(u >> 8));
    }
    return b;
}

// One converter seen through bytes: its input is terminated with a unit of `inUnit` bytes and
// its output buffer holds `size` units of `outUnit` bytes, followed by guard bytes.
struct Converter {
    const char* name;
    int inUnit;
    int outUnit;
    // The pointers are untyped so that functions with different character types fit one table;
    // `size` counts output units, not bytes.
    std::function<int(const void* in, void* out, int size)> call;
};

// Both character types are deduced from the function's signature and the unit widths are taken
// from them, so widths and function cannot disagree. The lambda casts the pointers back, which
// means that the buffers passed in must be aligned for In and Out.
template <typename In, typename Out>
Converter make(const char* name, int (*fn)(const In*, Out*, int)) {
    return {name, int(sizeof(In)), int(sizeof(Out)), [fn](const void* in, void* out, int size) {
                return fn(static_cast<const In*>(in), static_cast<Out*>(out), size);
            }};
}

// The text is used only in failure messages; the behaviour comes from the function pointer.
const Converter kUnicodeToAnsi = make("ConvertUnicodeToAnsi", ConvertUnicodeToAnsi);
const Converter kAnsiToUnicode = make("ConvertAnsiToUnicode", ConvertAnsiToUnicode);
const Converter kUtf8ToUnicode = make("ConvertUtf8ToUnicode", ConvertUtf8ToUnicode);
const Converter kUnicodeToUtf8 = make("ConvertUnicodeToUtf8", ConvertUnicodeToUtf8);
const Converter kUtf8ToAnsi = make("ConvertUtf8ToAnsi", ConvertUtf8ToAnsi);
const Converter kAnsiToUtf8 = make("ConvertAnsiToUtf8", ConvertAnsiToUtf8);
const Converter kAnsiToUnicode16 = make("ConvertAnsiToUnicode16", ConvertAnsiToUnicode16);
const Converter kUnicode16ToAnsi = make("ConvertUnicode16ToAnsi", ConvertUnicode16ToAnsi);
const Converter kUtf8ToUnicode16 = make("ConvertUtf8ToUnicode16", ConvertUtf8ToUnicode16);
const Converter kUnicode16ToUtf8 = make("ConvertUnicode16ToUtf8", ConvertUnicode16ToUtf8);
const Converter kUnicodeToUnicode16 = make("ConvertUnicodeToUnicode16", ConvertUnicodeToUnicode16);
const Converter kUnicode16ToUnicode = make("ConvertUnicode16ToUnicode", ConvertUnicode16ToUnicode);

constexpr int kGuard = 8;
constexpr char kGuardByte = char(0xA5);

struct Outcome {
    int result;
    Bytes out;     // the whole output buffer
    bool guardOk;  // nothing written past the buffer
};

Outcome run(const Converter& c, const Bytes& in, int size) {
    // The terminator must be as wide as one input unit: four zero bytes for wide text, two for
    // 16-bit text, one for narrow text.
    Bytes input = in + Bytes(size_t(c.inUnit), '\0');
    // The vector's heap storage is suitably aligned for wide and 16-bit units, which the
    // characters inside a std::string need not be.
    std::vector<unsigned char> raw(input.begin(), input.end());
    // The whole buffer starts as guard bytes, not just its tail, so tests can also tell units that
    // were never written. Four wide units give 4 * 4 + 8 = 24 bytes.
    std::vector<char> out(size_t(size * c.outUnit + kGuard), kGuardByte);
    Outcome r;
    r.result = c.call(raw.data(), out.data(), size);
    r.out.assign(out.data(), size_t(size * c.outUnit));
    r.guardOk = std::all_of(out.end() - kGuard, out.end(), [](char b) { return b == kGuardByte; });
    return r;
}

// One row drives both sides: `input` goes to `conv` and, labelled `from`, to the iconv program,
// whose output is the expectation.
struct OracleCase {
    const char* what;
    const Converter* conv;
    Bytes input;
    const char* from;  // encodings the oracle is asked for
    const char* to;
    int size;  // output units; 0 = exactly the oracle's length
};

class ConversionAgainstIconv : public ::testing::TestWithParam<OracleCase> {};

TEST_P(ConversionAgainstIconv, MatchesOracle) {
    const OracleCase& t = GetParam();
    const Bytes expected = iconvOracle(t.from, t.to, t.input);
    // Makes the division below exact. An error text can stop here as well: "<no iconv>" has 10
    // bytes, which is no multiple of a 4-byte unit, and the message prints it.
    ASSERT_EQ(expected.size() % size_t(t.conv->outUnit), 0u) << expected;
    const int units = int(expected.size()) / t.conv->outUnit;
    ASSERT_GT(units, 0);
    const bool exact = t.size == 0;
    // For "abcd" to UTF-16 the oracle gives 8 bytes, so an exact row gets a buffer of 4 units,
    // with the guard bytes directly behind them.
    const int size = exact ? units : t.size;

    const Outcome r = run(*t.conv, t.input, size);
    // The result counts output units without the terminator: "Hello" to wide text gives 5, not 6
    // and not 20.
    EXPECT_EQ(r.result, units) << t.conv->name;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << t.conv->name;
    EXPECT_TRUE(r.guardOk) << t.conv->name << " wrote past its buffer";
    if (!exact) {
        // The buffer was zeroed first, so a shorter result is terminated.
        EXPECT_EQ(r.out.substr(expected.size()), Bytes(r.out.size() - expected.size(), '\0'));
    }
}

const Bytes kNi = "\xc4\xe3";                         // GB2312 for U+4F60
const Bytes kNiHao = "\xc4\xe3\xba\xc3";              // GB2312 for U+4F60 U+597D
const Bytes kNiHaoUtf8 = "\xe4\xbd\xa0\xe5\xa5\xbd";  // UTF-8 for the same
const Bytes kGrin = "\xf0\x9f\x98\x80";               // UTF-8 of U+1F600, four bytes

// Unit counts differ between the two sides: U+1F600 is four UTF-8 bytes, two 16-bit units or one
// wide unit, so the surrogate pair with 'q' turns three units into two. The narrow encoding also
// depends on the converter: the row from UTF-8 expects GB2312 output, while the rows from wide and
// 16-bit text expect ASCII.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionAgainstIconv,
    ::testing::Values(
        OracleCase{"ascii", &kAnsiToUnicode, "Hello", "GB2312", "UTF-32LE", 16},
        OracleCase{"gb2312 pair", &kAnsiToUnicode, "a" + kNi, "GB2312", "UTF-32LE", 8},
        OracleCase{"utf8 4 byte", &kUtf8ToUnicode, kGrin + "x", "UTF-8", "UTF-32LE", 8},
        OracleCase{"wide to utf8 4 byte", &kUnicodeToUtf8, u32le({0x1F600, 'a'}), "UTF-32LE", "UTF-8", 16},
        OracleCase{"wide to ascii", &kUnicodeToAnsi, u32le({'o', 'k', '!'}), "UTF-32LE", "ASCII", 8},
        OracleCase{"utf8 to gb2312", &kUtf8ToAnsi, kNiHaoUtf8, "UTF-8", "GB2312", 8},
        OracleCase{"ascii to utf8", &kAnsiToUtf8, "plain", "ASCII", "UTF-8", 8},
        OracleCase{"ascii to utf16", &kAnsiToUnicode16, "Password", "ASCII", "UTF-16LE", 16},
        OracleCase{"utf16 to ascii", &kUnicode16ToAnsi, u16le({'h', 'i'}), "UTF-16LE", "ASCII", 8},
        OracleCase{"utf8 4 byte to utf16", &kUtf8ToUnicode16, kGrin, "UTF-8", "UTF-16LE", 8},
        OracleCase{"utf16 to utf8", &kUnicode16ToUtf8, u16le({0x4F60, 'z'}), "UTF-16LE", "UTF-8", 8},
        OracleCase{"wide to utf16", &kUnicodeToUnicode16, u32le({'a', 'b', 0x20AC}), "UTF-32LE", "UTF-16LE",
                   8},
        OracleCase{"utf16 to wide", &kUnicode16ToUnicode, u16le({0xD83D, 0xDE00, 'q'}), "UTF-16LE",
                   "UTF-32LE", 8},
        // Output that exactly fills the buffer: the full size, and no terminator.
        OracleCase{"exact gb2312", &kAnsiToUnicode, kNiHao, "GB2312", "UTF-32LE", 0},
        OracleCase{"exact utf8", &kUnicodeToUtf8, u32le({0x4F60, 0x597D}), "UTF-32LE", "UTF-8", 0},
        OracleCase{"exact utf16", &kUtf8ToUnicode16, "abcd", "UTF-8", "UTF-16LE", 0},
        OracleCase{"exact wide to utf16", &kUnicodeToUnicode16, u32le({'x', 'y'}), "UTF-32LE", "UTF-16LE",
                   0}),
    [](const ::testing::TestParamInfo<OracleCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in parameter names, and they
        // must be unique within the suite; "utf8 4 byte" becomes utf8_4_byte.
        std::string n = i.param.what;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// These expectations are fixed numbers and need no iconv program.
TEST(StringConvert, KnownCodePoints) {
    wchar_t wide[4] = {};
    ASSERT_EQ(ConvertAnsiToUnicode(kNi.c_str(), wide, 4), 1);
    EXPECT_EQ(uint32_t(wide[0]), 0x4F60u);
    EXPECT_EQ(wide[1], 0);

    // The buffer still holds the previous result, so this call has to overwrite it.
    ASSERT_EQ(ConvertUtf8ToUnicode(kGrin.c_str(), wide, 4), 1);
    EXPECT_EQ(uint32_t(wide[0]), 0x1F600u);

    // 16-bit text is little-endian with no byte-order mark: the NTLM hash takes it as it is.
    unsigned short u16[8] = {};
    ASSERT_EQ(ConvertAnsiToUnicode16("Ab", u16, 8), 2);
    EXPECT_EQ(u16[0], 'A');
    EXPECT_EQ(u16[1], 'b');
    EXPECT_EQ(u16strlen(u16), 2);
    ASSERT_EQ(ConvertUnicodeToUnicode16(L"Ab", u16, 8), 2);
    EXPECT_EQ(u16[0], 'A');  // nothing dropped from the front
    // One character counts as two units. 0x1F600 - 0x10000 = 0xF600; its upper ten bits, 0x3D,
    // give 0xD83D and its lower ten, 0x200, give 0xDE00.
    ASSERT_EQ(ConvertUtf8ToUnicode16(kGrin.c_str(), u16, 8), 2);
    EXPECT_EQ(u16[0], 0xD83D);
    EXPECT_EQ(u16[1], 0xDE00);
}

TEST(StringConvert, EmptyInputWritesOneTerminator) {
    for (const Converter* c :
         {&kUnicodeToAnsi, &kAnsiToUnicode, &kUtf8ToUnicode, &kUnicodeToUtf8, &kUtf8ToAnsi, &kAnsiToUtf8,
          &kAnsiToUnicode16, &kUnicode16ToAnsi, &kUtf8ToUnicode16, &kUnicode16ToUtf8}) {
        const Outcome r = run(*c, "", 4);
        // Here the 1 counts the terminator. One converted character also returns 1, so a caller
        // has to look at the first unit to tell the two apart.
        EXPECT_EQ(r.result, 1) << c->name;
        EXPECT_EQ(r.out.substr(0, size_t(c->outUnit)), Bytes(size_t(c->outUnit), '\0')) << c->name;
        // The remaining three of the four units keep their fill: empty input does not zero the
        // whole buffer, unlike a successful conversion of text.
        EXPECT_EQ(r.out.substr(size_t(c->outUnit)), Bytes(size_t(3 * c->outUnit), kGuardByte)) << c->name;
    }
    // The wide/16-bit pair has no such rule: 0, output untouched.
    for (const Converter* c : {&kUnicodeToUnicode16, &kUnicode16ToUnicode}) {
        const Outcome r = run(*c, "", 4);
        EXPECT_EQ(r.result, 0) << c->name;
        EXPECT_EQ(r.out, Bytes(size_t(4 * c->outUnit), kGuardByte)) << c->name;
    }
}

struct FailureCase {
    const char* what;
    const Converter* conv;
    Bytes input;
    int size;
    Bytes prefix;  // what stays at the start of the buffer
};

class ConversionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ConversionFailure, ReturnsZeroKeepsPrefixAndPrints) {
    const FailureCase& t = GetParam();
    // Starts from a non-zero value, so the 0 expected at the end cannot be a leftover from before
    // the call.
    errno = EINVAL;
    ::testing::internal::CaptureStderr();
    const Outcome r = run(*t.conv, t.input, t.size);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.result, 0);
    // Units converted before the failure stay in the buffer although the result is 0: "abcd" into
    // three wide units leaves a, b and c. Callers must go by the result, not by the buffer.
    EXPECT_EQ(r.out.substr(0, t.prefix.size()), t.prefix);
    EXPECT_TRUE(r.guardOk);
    EXPECT_NE(err.find("iconv failed"), std::string::npos) << err;
    EXPECT_EQ(errno, 0);
}

// In the invalid UTF-8 row, C3 announces a two-byte character but 28 is no continuation byte. In
// the surrogate row, the terminator follows 0xD800 where a low surrogate is needed.
INSTANTIATE_TEST_SUITE_P(
    Table, ConversionFailure,
    ::testing::Values(
        // Narrow output is ASCII: a Chinese character cannot be written.
        FailureCase{"non_ascii_to_ansi", &kUnicodeToAnsi, u32le({'a', 'b', 0x4F60}), 8, "ab"},
        FailureCase{"too_little_room", &kUtf8ToUnicode, "abcd", 3, u32le({'a', 'b', 'c'})},
        FailureCase{"invalid_utf8", &kUtf8ToUnicode16, "a\xc3\x28", 8, u16le({'a'})},
        FailureCase{"lone_surrogate", &kUnicode16ToUtf8, u16le({'k', 0xD800}), 8, "k"}),
    [](const ::testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.what); });

// Every refusal is the same 0, so the result does not tell a null pointer from an unknown charset
// name or a negative size.
TEST(StringConvert, CoreRejectsBadArguments) {
    char in[] = "abc";
    char out[8];
    EXPECT_EQ(StringConvert(nullptr, "UTF-8", in, 3, out, 8), 0);
    EXPECT_EQ(StringConvert("UTF-8", "UTF-8", nullptr, 3, out, 8), 0);
    EXPECT_EQ(StringConvert("UTF-8", "UTF-8", in, 3, nullptr, 8), 0);
    EXPECT_EQ(StringConvert("no-such-charset", "UTF-8", in, 3, out, 8), 0);
    // A negative size has to be caught while it is signed; converted to an unsigned count, -1
    // would describe an enormous buffer.
    EXPECT_EQ(StringConvert("UTF-8", "UTF-8", in, 3, out, -1), 0);
    EXPECT_EQ(ConvertUtf8ToUnicode(nullptr, nullptr, 0), 0);
}

TEST(TextHelpers, CaseAndReplace) {
    // The helpers edit the text in place and return the same pointer, so they need writable
    // arrays, and each check below starts from the text the previous one left.
    char narrow[] = "Mixed-Case 9";
    EXPECT_STREQ(_strupr(narrow), "MIXED-CASE 9");
    EXPECT_STREQ(_strlwr(narrow), "mixed-case 9");
    EXPECT_STREQ(strreplace(narrow, '-', '_'), "mixed_case 9");
    EXPECT_EQ(_strupr(nullptr), nullptr);

    wchar_t wide[] = L"Abc-z";
    EXPECT_STREQ(_wcsupr(wide), L"ABC-Z");
    EXPECT_STREQ(_wcslwr(wide), L"abc-z");
    EXPECT_STREQ(wcsreplace(wide, L'-', L'+'), L"abc+z");

    // Text that narrow ASCII cannot hold stays as it is.
    wchar_t chinese[] = {L'A', wchar_t(0x4F60), 0};
    ::testing::internal::CaptureStderr();
    // The change is all or nothing: 'A' alone could be lower-cased, but it stays because its
    // neighbour has no ASCII form. The capture only keeps the message out of the test output.
    _wcslwr(chinese);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(chinese[0], L'A');
    // The length limit lies between 255 and 256 characters. Text above it is left wholly
    // unchanged, not converted up to the limit.
    std::wstring longText(256, L'Q');
    _wcslwr(longText.data());
    EXPECT_EQ(longText, std::wstring(256, L'Q'));
    std::wstring justFits(255, L'Q');
    _wcslwr(justFits.data());
    EXPECT_EQ(justFits, std::wstring(255, L'q'));
}

TEST(TextHelpers, Utf8Length) {
    char three[] = "\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97";  // three 3-byte characters
    EXPECT_EQ(utf8strlen(three), 3);
    char mixed[] = "a\xc3\xa9\xf0\x9f\x98\x80z";  // a, e-acute, U+1F600, z
    EXPECT_EQ(utf8strlen(mixed), 4);
    // E4 announces three bytes but only two are left. The count is a, b and the broken sequence,
    // and the scan must not step over the terminator.
    char cut[] = "ab\xe4\xbd";  // the last sequence is cut short by the terminator
    EXPECT_EQ(utf8strlen(cut), 3);
    char empty[] = "";
    EXPECT_EQ(utf8strlen(empty), 0);

    struct Row {
        unsigned first;
        unsigned len;
    };
    // Both ends of each lead-byte range are checked. Bytes that cannot start a sequence, 0x80 to
    // 0xBF and 0xFE to 0xFF, count as length 1, so a scan that advances by the entry still moves
    // on.
    for (Row r : {Row{0x00, 1}, Row{0x7F, 1}, Row{0x80, 1}, Row{0xBF, 1}, Row{0xC0, 2}, Row{0xDF, 2},
                  Row{0xE0, 3}, Row{0xEF, 3}, Row{0xF0, 4}, Row{0xF7, 4}, Row{0xF8, 5}, Row{0xFB, 5},
                  Row{0xFC, 6}, Row{0xFD, 6}, Row{0xFE, 1}, Row{0xFF, 1}})
        EXPECT_EQ(utf8_look_for_table[r.first], r.len) << std::hex << r.first;
}

// Comparing raw bytes is valid only while _GUID has no padding between its fields.
bool same(const _GUID& a, const _GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// IID_IUnknown and a GUID with every field and byte distinct.
constexpr _GUID kUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr _GUID kSample = {0xAB7DA4AA, 0x3107, 0x4347, {0xA2, 0x57, 0xA4, 0xDC, 0xEF, 0xB6, 0x65, 0x80}};

TEST(GuidText, FormatAndBufferSize) {
    char buf[40];
    std::memset(buf, 'x', sizeof buf);
    // The text has 32 digits, 4 hyphens and 2 braces, 38 characters in all, so with the terminator
    // 39 is the smallest size accepted. A smaller buffer is not touched.
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(StringFromGUID2(kSample, static_cast<char*>(nullptr), 39), 0);
    ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 38);
    EXPECT_STREQ(buf, "{ab7da4aa-3107-4347-a257-a4dcefb66580}");
    ASSERT_EQ(StringFromGUID2(kUnknown, buf, 39), 38);
    // Leading zeros are kept, which is why the length is the same for every GUID.
    EXPECT_STREQ(buf, "{00000000-0000-0000-c000-000000000046}");

    wchar_t wbuf[40];
    // The size counts characters in the wide form too, not bytes.
    EXPECT_EQ(StringFromGUID2(kSample, wbuf, 38), 0);
    ASSERT_EQ(StringFromGUID2(kSample, wbuf, 39), 38);
    EXPECT_STREQ(wbuf, L"{ab7da4aa-3107-4347-a257-a4dcefb66580}");
}

TEST(GuidText, RoundTripAndRejects) {
    for (const _GUID& g : {kUnknown, kSample}) {
        wchar_t text[40];
        ASSERT_EQ(StringFromGUID2(g, text, 40), 38);
        _GUID back{};
        ASSERT_EQ(GUIDFromString(text, &back), 0);
        EXPECT_TRUE(same(back, g));

        char narrow[40];
        ASSERT_EQ(StringFromGUID2(g, narrow, 40), 38);
        _GUID back2{};
        ASSERT_EQ(GUIDFromString(narrow, &back2), 0);
        EXPECT_TRUE(same(back2, g));
    }

    // Upper case reads the same, and the caller's text is lower-cased.
    wchar_t upper[] = L"{AB7DA4AA-3107-4347-A257-A4DCEFB66580}";
    _GUID g{};
    ASSERT_EQ(GUIDFromString(upper, &g), 0);
    EXPECT_TRUE(same(g, kSample));
    EXPECT_STREQ(upper, L"{ab7da4aa-3107-4347-a257-a4dcefb66580}");

    const _GUID untouched = kUnknown;
    // Starts from a known value other than the one in the texts below, so even a partial store
    // would show.
    g = untouched;
    wchar_t shortText[] = L"{ab7da4aa-3107-4347-a257-a4dcefb6658}";  // 37 characters
    // A wrong length gives 1, not the negative code of the malformed texts, so a caller that tests
    // only for negative results would take it for success.
    EXPECT_EQ(GUIDFromString(shortText, &g), 1);
    EXPECT_TRUE(same(g, untouched));
    // Right length, wrong form: a failure, and nothing stored.
    wchar_t malformed[] = L"{ab7da4aa-3107-4347-a257-a4dcefb6658z}";
    // The bad digit is the very last one, so a parser that stored fields as it read them would
    // already have changed the target.
    EXPECT_EQ(GUIDFromString(malformed, &g), int32_t(0x80070057));
    EXPECT_TRUE(same(g, untouched));
    wchar_t noBraces[] = L"(ab7da4aa-3107-4347-a257-a4dcefb66580)";
    EXPECT_EQ(GUIDFromString(noBraces, &g), int32_t(0x80070057));
    EXPECT_TRUE(same(g, untouched));

    EXPECT_EQ(GUIDFromString(static_cast<wchar_t*>(nullptr), &g), int32_t(0x80070057));
    // The text in `upper` is valid, so only the null target can cause this failure.
    EXPECT_EQ(GUIDFromString(upper, nullptr), int32_t(0x80070057));
    // The cast selects the narrow overload; a bare nullptr would fit both.
    EXPECT_EQ(GUIDFromString(static_cast<const char*>(nullptr), &g), int32_t(0x80070057));
    // Narrow text that is no GB2312 cannot be read at all.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GUIDFromString("\xff\xff", &g), int32_t(0x8007000E));
    ::testing::internal::GetCapturedStderr();
    // Narrow text longer than the 64-character buffer.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GUIDFromString(std::string(80, 'a').c_str(), &g), int32_t(0x8007000E));
    ::testing::internal::GetCapturedStderr();
    // One check covers all the failing calls since the previous comparison, because none of them
    // may write to the target.
    EXPECT_TRUE(same(g, untouched));
}

}  // namespace
