// Trimming of byte strings and conversion between UTF-8 and wide (32-bit) strings.
// Stateless; callable from any thread.
#pragma once

#include <string>

namespace Korvani {

class CStringHelper {
public:
    // Remove the white space of the "C" locale (space, \t, \n, \v, \f, \r) at both ends, at
    // the start or at the end, in place, and return `s`. Bytes of 0x80 and above stay.
    static std::string& trim(std::string& s);
    static std::string& ltrim(std::string& s);
    static std::string& rtrim(std::string& s);

    // UTF-8 to code points. Each ill-formed sequence (its longest valid start, as Unicode
    // counts it) becomes one U+FFFD; nothing past the end of `utf8` is read.
    static std::wstring s2ws(const std::string& utf8);
    // Code points to UTF-8. A value that is not a Unicode scalar value (a surrogate, or above
    // U+10FFFF) is written as U+FFFD.
    static std::string ws2s(const std::wstring& wide);
};

}  // namespace Korvani
