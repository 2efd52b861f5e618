// Tight (encoding 7), the viewer side: fills, JPEG, and basic compression with the copy,
// palette and gradient filters over four inflate streams, fed in 512-byte chunks and drawn
// band by band as whole rows appear. A rectangle that breaks the format (an unknown
// subencoding or filter, an empty palette, a gradient wider than 2048, a JPEG of another size,
// a failing inflate) is abandoned, logged once; what was drawn stays.
//
// Threads: used on its connection's thread only.
#pragma once

#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Decoder.h"

#include <zlib.h>

namespace rfb {

class PixelFormat;

class vncDecodeTight : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~vncDecodeTight() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit vncDecodeTight(CMsgReader* reader);

    enum class Filter { copy, palette, gradient };
    // False abandons the rectangle.
    bool decode(const Rect& r);
    bool DecompressJpegRect(const Rect& r);
    bool InitFilterCopy();
    bool InitFilterPalette();
    bool InitFilterGradient();
    // `numRows` rows of received data at `src` into `dst` in the client format.
    void runFilter(int numRows, const rdr::U8* src, rdr::U8* dst);
    template <class T>
    void FilterCopyT(int numRows, const rdr::U8* src, T* dst);
    void FilterCopy24(int numRows, const rdr::U8* src, rdr::U32* dst);
    template <class T>
    void FilterPaletteT(int numRows, const rdr::U8* src, T* dst);
    template <class T>
    void FilterGradientT(int numRows, const rdr::U8* src, T* dst);
    void FilterGradient24(int numRows, const rdr::U8* src, rdr::U32* dst);
    rdr::U32 ReadCompactLen();
    // A colour of the rectangle: three bytes in 24-bit mode, else a pixel.
    rdr::U32 readColour();
    void ReadExact(void* buf, int len);
    rdr::U8* CheckBufferSize(size_t size);
    rdr::U8* CheckZlibBufferSize(size_t size);

    CMsgReader* m_reader;
    CMsgHandler* m_handler = nullptr;
    std::vector<rdr::U8> m_buffer;      // received data
    std::vector<rdr::U8> m_zlibBuffer;  // rows in the client format
    rdr::U8 m_chunk[512];
    // Zero-initialised: the allocator fields are zlib's defaults.
    z_stream m_zs[4] = {};
    bool m_zsActive[4] = {};
    Filter m_filter = Filter::copy;
    int m_bitsPixel = 0;
    int m_rectWidth = 0;
    int m_paletteSize = 0;
    rdr::U32 m_palette[256] = {};
    rdr::U16 m_prevRow[2048 * 3] = {};
    bool m_cutZeros = false;
    int m_bpp = 0;
    const PixelFormat* m_pf = nullptr;
};

}  // namespace rfb
