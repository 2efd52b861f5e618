// Latin letters for Chinese text: each character of the pinyin table becomes its first
// reading without the tone digit, so that Chinese names can be found by typing pinyin.
// Stateless; callable from any thread.
#pragma once

#include <string>

class chinesetopinyin {
public:
    struct PinYinItem {
        unsigned long codePoint;
        // "(reading,reading...)": lower-case letters and one tone digit each (1-4, 5 for the
        // neutral tone); "u:" stands for ü and "e^" for ê; "(none0)" when there is none.
        const char* readings;
    };

    // U+3007 and U+4E00..U+9FA5, in ascending order of code point; generated at build time.
    static constexpr long kPinYinCount = 20903;
    static const PinYinItem sPinYinData[kPinYinCount];

    // The pinyin form of `text`: a character of the table gives its first reading without
    // tone digit ("(lu:3)" gives "lu:"), every other character its code point's low byte
    // (so a multiple of 256 gives a zero byte). No separators, no change of case.
    static std::string convert(const std::wstring& text);

    // The index of the code point's entry in sPinYinData, or -1 when it has none.
    static long searchUnicodePinYinIdx(unsigned long codePoint);
};
