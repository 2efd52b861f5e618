// Names from the server (and save-as names) that may become paths inside a transfer's folder.
#include <gtest/gtest.h>

#include <string>

#include "file/filemp/FilePaths.h"

namespace {

// Names are judged piece by piece between slashes. The limit of 255 counts UTF-8 bytes per piece,
// not characters and not the whole path: 85 characters of 3 bytes give 255 and pass, 86 give 258
// and fail, while "a/" plus 255 letters passes at 257 bytes in total.
TEST(SubFileName, OnlyNamesThatStayInsideTheFolder) {
    struct Case {
        std::wstring name;
        bool safe;
    };
    const Case cases[] = {
        {L"x", true},
        {L"dir/sub/file.txt", true},
        {L"..x", true},
        {L"x..", true},
        {L".hidden", true},
        {L"\u4e2d\u6587/\u00e9.txt", true},
        {std::wstring(255, L'a'), true},
        {L"a/" + std::wstring(255, L'b'), true},
        {std::wstring(85, L'\u4e2d'), true},  // 255 bytes in UTF-8
        {L"", false},
        {L"../x", false},
        {L"..", false},
        {L".", false},
        {L"./x", false},
        {L"/abs", false},
        {L"a/../../b", false},
        {L"a/..", false},
        {L"a//b", false},
        {L"a/", false},
        {L"a\x01"
         L"b",
         false},
        {L"a\x7f", false},
        {L"tab\there", false},
        {std::wstring(256, L'a'), false},
        {std::wstring(86, L'\u4e2d'), false},  // 258 bytes
        {L"a/" + std::wstring(300, L'c'), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeSubFileName(c.name.c_str()), c.safe) << std::string(c.name.begin(), c.name.end());
    }
    EXPECT_FALSE(IsSafeSubFileName(nullptr));
}

TEST(SubFileName, WideAndUtf8RoundTrip) {
    std::string utf8;
    // U+4E2D takes three bytes and U+00E9 two, so with the slash the result is 6 bytes long.
    ASSERT_TRUE(WideToUtf8(L"\u4e2d/\u00e9", utf8));
    EXPECT_EQ(utf8, "\xe4\xb8\xad/\xc3\xa9");
    std::wstring back;
    ASSERT_TRUE(Utf8ToWide(utf8, back));
    EXPECT_EQ(back, L"\u4e2d/\u00e9");
    // The byte 0xFF occurs nowhere in valid UTF-8.
    EXPECT_FALSE(Utf8ToWide("\xff", back));
    // Long paths convert whole: nothing is cut to a fixed size.
    const std::wstring longPath(5000, L'p');
    // utf8 still holds the 6 bytes from above, so a size of 5000 also shows that the output is
    // replaced, not appended to.
    ASSERT_TRUE(WideToUtf8(longPath, utf8));
    EXPECT_EQ(utf8.size(), 5000u);
}

}  // namespace
