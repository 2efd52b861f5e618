// The generated pinyin table: its size, order and notation, the client's own rows, and a spot
// check of common characters against the Unihan file it was made from.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "UnihanReader.h"
#include "uikit/chinesetopinyin.h"

namespace {

// A negative index means that the code point is not in the table. It becomes a null pointer, so
// callers must check before reading the entry. The pointer leads into the static table and is
// never freed.
const chinesetopinyin::PinYinItem* entryFor(unsigned long codePoint) {
    const long index = chinesetopinyin::searchUnicodePinYinIdx(codePoint);
    return index < 0 ? nullptr : &chinesetopinyin::sPinYinData[index];
}

TEST(PinyinTable, HasEveryCodePointOnceInOrderAndInNotation) {
    const auto& table = chinesetopinyin::sPinYinData;
    // The count is 0x3007 plus the 20902 code points from 0x4E00 to 0x9FA5. Together with the
    // fixed ends and the strictly rising order checked below, it leaves no room for a gap or a
    // duplicate.
    ASSERT_EQ(sizeof(table) / sizeof(table[0]), 20903u);
    EXPECT_EQ(table[0].codePoint, 0x3007u);
    EXPECT_EQ(table[1].codePoint, 0x4E00u);
    EXPECT_EQ(table[20902].codePoint, 0x9FA5u);
    // Allows "(none0)" or syllables that each end in a tone digit from 1 to 5, parted by commas.
    // The colon and the caret are needed for readings such as "lu:3" and "e^1".
    const std::regex notation(R"(^\((none0|[a-z:^]+[1-5])(,[a-z:^]+[1-5])*\)$)");
    for (long i = 0; i < chinesetopinyin::kPinYinCount; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            ASSERT_LT(table[i - 1].codePoint, table[i].codePoint);
        }
        // Has to come before the match, which reads the string. Being an assertion, it also stops
        // at the first bad row instead of reporting thousands.
        ASSERT_NE(table[i].readings, nullptr);
        ASSERT_TRUE(std::regex_match(table[i].readings, notation)) << table[i].readings;
    }
}

TEST(PinyinTable, KeepsTheClientsOwnRows) {
    const std::pair<unsigned long, const char*> rows[] = {
        {0x3007, "(ling2)"},
        {0x4E00, "(yi1)"},
        {0x4E01, "(ding1,zheng1)"},
        {0x4E2D, "(zhong1,zhong4)"},
        {0x4E86, "(le5,liao3,liao4)"},
        {0x5415, "(lu:3)"},
        {0x5F20, "(zhang1)"},
        {0x6B38, "(e^1,e^2,e^3,e^4,ai3,ai4)"},
        {0x738B, "(wang2,wang4)"},
        {0x884C, "(xing2,hang2,hang4,xing4,heng2)"},
        {0x91CD, "(zhong4,chong2)"},
        {0x4E06, "(none0)"},
        {0x9FA5, "(yue4)"},
    };
    for (const auto& [codePoint, readings] : rows) {
        SCOPED_TRACE(codePoint);
        const auto* entry = entryFor(codePoint);
        ASSERT_NE(entry, nullptr);
        // Compares the whole string, so the order of the readings counts too, not just which ones
        // are present.
        EXPECT_STREQ(entry->readings, readings);
    }
}

TEST(PinyinTable, FirstReadingsAgreeWithUnihanMandarin) {
    // Twenty common characters: 的是不人我在有他这大来上国个到说们为子和.
    const std::set<unsigned long> common = {0x7684, 0x662F, 0x4E0D, 0x4EBA, 0x6211, 0x5728, 0x6709,
                                            0x4ED6, 0x8FD9, 0x5927, 0x6765, 0x4E0A, 0x56FD, 0x4E2A,
                                            0x5230, 0x8BF4, 0x4EEC, 0x4E3A, 0x5B50, 0x548C};
    std::string error;
    const auto mandarin = kvguitest::readMandarin(KV_UNIHAN_READINGS, common, &error);
    ASSERT_TRUE(error.empty()) << error;
    // Makes sure that every wanted character was found; with an empty result the loop below would
    // pass without checking anything.
    ASSERT_EQ(mandarin.size(), common.size());
    for (const auto& [codePoint, reading] : mandarin) {
        SCOPED_TRACE(codePoint);
        ASSERT_FALSE(reading.empty());
        const auto* entry = entryFor(codePoint);
        ASSERT_NE(entry, nullptr);
        // Skips the opening bracket and takes everything up to the first comma or the closing
        // bracket: "(le5,liao3,liao4)" gives "le5".
        const std::string first = std::string(entry->readings + 1, std::strcspn(entry->readings + 1, ",)"));
        EXPECT_EQ(first, reading);
    }
}

TEST(PinyinTable, TestReaderTurnsMarksIntoDigits) {
    // The tone mark sits on a vowel but its digit goes to the end of the syllable, and u with two
    // dots is written "u:". A syllable without a mark gets 5. A letter the reader does not know
    // gives an empty string, which the emptiness check in the test above would catch.
    EXPECT_EQ(kvguitest::toneDigits("zh\xC5\x8Dng"), "zhong1");
    EXPECT_EQ(kvguitest::toneDigits("l\xC7\x9A"), "lu:3");
    EXPECT_EQ(kvguitest::toneDigits("de"), "de5");
    EXPECT_EQ(kvguitest::toneDigits("\xE1\xB8\xBF"), "");  // ḿ: not among its marks
}

}  // namespace
