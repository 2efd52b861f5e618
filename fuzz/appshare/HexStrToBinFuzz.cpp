// Hex text from a configuration value: decoded with hexStrToBin, which must fail cleanly on
// anything but pairs of hex digits; what it accepts must print back as the same text in lower
// case. The raw bytes also go through a HexInStream.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/HexInStream.h"
#include "appshare/rdr/HexOutStream.h"
#include "appshare/support/ByteInStream.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    char* bin = nullptr;
    int length = -1;
    if (rdr::HexInStream::hexStrToBin(text.c_str(), &bin, &length)) {
        char* back = rdr::HexOutStream::binToHexStr(bin, length);
        std::string lower(text.c_str());
        for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (lower != back) std::abort();
        delete[] back;
    } else if (bin != nullptr || length != 0) {
        std::abort();
    }
    delete[] bin;

    kvtest::ByteInStream raw(data, size, 3);
    rdr::HexInStream hex(raw, 8);
    try {
        while (hex.check(1, 1, false)) hex.readU8();
    } catch (const rdr::Exception&) {
    }
    return 0;
}
