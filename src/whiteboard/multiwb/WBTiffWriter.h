// Writes a board as a multi-page RGB TIFF through libtiff: one directory per page, 8 bits per
// sample, no compression, one row per strip, no resolution unit, the reference black and
// white of full-range RGB and a gamma 2.2 transfer function for each sample. Any thread, one
// writer per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tiff;

namespace wbmulti {

// Entry i = trunc((i / 255)^(1 / 2.2) x 65535 + 0.5); entry 0 is 0.
const std::vector<uint16_t>& TransferTable();

class CWBTiffWriter {
public:
    CWBTiffWriter();
    ~CWBTiffWriter();
    CWBTiffWriter(const CWBTiffWriter&) = delete;
    CWBTiffWriter& operator=(const CWBTiffWriter&) = delete;

    // Creates (or truncates) the file at the UTF-8 `path`; false when it cannot be opened.
    bool Open(const std::string& path);
    // Appends one page of `width` x `height` pixels, rows `stride` pixels apart, each pixel
    // 0xAARRGGBB (alpha not written). False when a row or the directory could not be written;
    // the file is then incomplete.
    bool WritePage(int width, int height, const uint32_t* pixels, int stride);
    // Closes the file; false when any page failed.
    bool Close();

private:
    tiff* m_file = nullptr;
    bool m_failed = false;
    std::vector<uint8_t> m_row;
};

}  // namespace wbmulti
