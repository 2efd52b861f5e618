#include "uikit/chinesetopinyin.h"

#include <type_traits>

long chinesetopinyin::searchUnicodePinYinIdx(unsigned long codePoint) {
    long low = 0;
    long high = kPinYinCount - 1;
    while (low <= high) {
        const long middle = (low + high) / 2;
        const unsigned long found = sPinYinData[middle].codePoint;
        if (codePoint < found)
            high = middle - 1;
        else if (codePoint > found)
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

std::string chinesetopinyin::convert(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t ch : text) {
        // wchar_t is signed: a negative value becomes a code point no entry has.
        const auto codePoint = static_cast<unsigned long>(static_cast<std::make_unsigned_t<wchar_t>>(ch));
        const long index = searchUnicodePinYinIdx(codePoint);
        if (index < 0) {
            out.push_back(static_cast<char>(codePoint & 0xFF));
            continue;
        }
        // The first reading runs from after "(" to the first "," or ")"; its last character is
        // the tone digit.
        const char* reading = sPinYinData[index].readings + 1;
        std::size_t length = 0;
        while (reading[length] != ',' && reading[length] != ')' && reading[length] != '\0') ++length;
        if (length > 0) out.append(reading, length - 1);
    }
    return out;
}
