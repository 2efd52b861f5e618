/*
 * Turns 32-bit pixels into TIFF pages. Open starts the file, each WritePage sets the tags, sends
 * the rows and ends the directory, and Close, which the destructor also runs, tells whether a page
 * failed. One failed page marks the file until the next Open.
 */
#include "whiteboard/multiwb/WBTiffWriter.h"

#include <tiffio.h>

#include <cmath>
#include <cstdio>

namespace wbmulti {

namespace {

constexpr double kGamma = 2.2;
constexpr int kTableSize = 256;

}  // namespace

const std::vector<uint16_t>& TransferTable() {
    static const std::vector<uint16_t> table = [] {
        std::vector<uint16_t> t(kTableSize, 0);
        // Entry 0 keeps the zero of the fill; entry 255 comes to exactly 65535.
        for (int i = 1; i < kTableSize; ++i)
            t[size_t(i)] = uint16_t(std::floor(std::pow(double(i) / 255.0, 1.0 / kGamma) * 65535.0 + 0.5));
        return t;
    }();
    return table;
}

CWBTiffWriter::CWBTiffWriter() = default;

CWBTiffWriter::~CWBTiffWriter() {
    Close();
}

bool CWBTiffWriter::Open(const std::string& path) {
    Close();
    m_failed = false;
    m_file = TIFFOpen(path.c_str(), "w");
    if (!m_file) {
        std::fprintf(stderr, "can't open %s as a TIFF file\n", path.c_str());
        return false;
    }
    return true;
}

bool CWBTiffWriter::WritePage(int width, int height, const uint32_t* pixels, int stride) {
    if (!m_file || width <= 0 || height <= 0 || !pixels) {
        // A refused page counts as a failure too, so a later Close returns false.
        m_failed = true;
        return false;
    }
    static const float kReferenceBlackWhite[6] = {0.0f, 255.0f, 0.0f, 255.0f, 0.0f, 255.0f};
    const std::vector<uint16_t>& table = TransferTable();
    uint16_t* curve = const_cast<uint16_t*>(table.data());
    // The transfer function must come last: libtiff takes the curve length, 1 << 8 = 256 entries,
    // from the bits per sample and the number of curves from the samples per pixel. The chain
    // stops at the first refused tag.
    bool ok = TIFFSetField(m_file, TIFFTAG_IMAGEWIDTH, uint32_t(width)) &&
              TIFFSetField(m_file, TIFFTAG_IMAGELENGTH, uint32_t(height)) &&
              TIFFSetField(m_file, TIFFTAG_BITSPERSAMPLE, 8) &&
              TIFFSetField(m_file, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(m_file, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(m_file, TIFFTAG_SAMPLESPERPIXEL, 3) && TIFFSetField(m_file, TIFFTAG_ROWSPERSTRIP, 1) &&
              TIFFSetField(m_file, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(m_file, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE) &&
              TIFFSetField(m_file, TIFFTAG_REFERENCEBLACKWHITE, kReferenceBlackWhite) &&
              TIFFSetField(m_file, TIFFTAG_TRANSFERFUNCTION, curve, curve, curve);
    m_row.resize(size_t(width) * 3);
    for (int y = 0; ok && y < height; ++y) {
        const uint32_t* src = pixels + size_t(y) * size_t(stride);
        uint8_t* out = m_row.data();
        for (int x = 0; x < width; ++x) {
            // 0xFF102030 becomes the bytes 10, 20, 30 in hex.
            const uint32_t p = src[x];
            *out++ = uint8_t(p >> 16);
            *out++ = uint8_t(p >> 8);
            *out++ = uint8_t(p);
        }
        ok = TIFFWriteScanline(m_file, m_row.data(), uint32_t(y), 0) == 1;
    }
    // Ends the page; the next one starts with fresh tags, which is why each call sets them all.
    ok = ok && TIFFWriteDirectory(m_file) == 1;
    if (!ok) m_failed = true;
    return ok;
}

bool CWBTiffWriter::Close() {
    if (!m_file) return false;
    TIFFClose(m_file);
    m_file = nullptr;
    return !m_failed;
}

}  // namespace wbmulti
