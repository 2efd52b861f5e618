// The root window of an X display as `xwd -root` writes it, for tests that compare a capture
// with what the X server itself reports.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kvtest {

// The standard output of `command`.
inline std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The root window as `xwd -root` writes it: a big-endian header (header size at 0, width at
// 16, height at 20, bits per pixel at 44, bytes per line at 48, colour count at 76), the
// window name, the colour map (12 bytes an entry), then rows of 32-bit pixels in the byte
// order given at 28. Returns 0x00RRGGBB pixels, empty on failure.
inline std::vector<uint32_t> xwdRoot(const std::string& display, int& width, int& height) {
    const std::string data = run("xwd -silent -root -display " + display + " 2>/dev/null");
    auto u32 = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(data.data() + at);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    if (data.size() < 100) return {};
    const uint32_t headerSize = u32(0), byteOrder = u32(28), bpp = u32(44), bpl = u32(48), ncolors = u32(76);
    width = int(u32(16));
    height = int(u32(20));
    const size_t start = headerSize + size_t(ncolors) * 12;
    if (bpp != 32 || data.size() < start + size_t(bpl) * size_t(height)) return {};
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto* b =
                reinterpret_cast<const unsigned char*>(data.data() + start + size_t(y) * bpl + size_t(x) * 4);
            const uint32_t v =
                byteOrder == 0 ? (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0])
                               : (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
            out[size_t(y) * size_t(width) + size_t(x)] = v & 0xFFFFFF;
        }
    return out;
}

}  // namespace kvtest
