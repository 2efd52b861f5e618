// s2ws over any bytes: every result is a Unicode scalar value, and decoding what ws2s writes
// of it gives the same code points back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uikit/CStringHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Korvani::CStringHelper;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring wide = CStringHelper::s2ws(bytes);
    if (wide.size() > bytes.size()) std::abort();
    for (const wchar_t ch : wide) {
        const auto v = static_cast<std::uint32_t>(ch);
        if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) std::abort();
    }
    const std::string utf8 = CStringHelper::ws2s(wide);
    if (CStringHelper::s2ws(utf8) != wide) std::abort();
    // Well-formed input comes back byte for byte.
    if (wide.find(wchar_t(0xFFFD)) == std::wstring::npos && utf8 != bytes) std::abort();
    return 0;
}
