// Tight (encoding 7), the sharing side: big one-colour areas of a rectangle go out as fills,
// the rest is cut into bounded pieces, and each piece is sent in the cheapest form its
// colours allow: a fill, a two-colour bitmap, an indexed image, full colour, gradient-filtered
// pixels, or JPEG. The lossless forms pass one of four deflate streams that keep their
// history for the whole connection.
//
// Threads: used on its connection's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Encoder.h"

#include <zlib.h>

namespace rfb {

class PixelFormat;

class vncEncodeTight : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~vncEncodeTight() override;

    // Codes `r` as one or more Tight rectangles; false only when no image buffer of the
    // framebuffer's size could be had (then nothing is written). `actual` is not written.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // 0 when the count is settled only while coding (solid-area search with LastRect),
    // otherwise the number of pieces.
    int NumCodedRects(Rect& r) override;

    // One row of the level table.
    struct Conf {
        int maxRectSize, maxRectWidth, monoMinRectSize, gradientMinRectSize;
        int idxZlibLevel, monoZlibLevel, rawZlibLevel, gradientZlibLevel;
        int gradientThreshold, gradientThreshold24, idxMaxColorsDivisor;
        int jpegQuality, jpegThreshold, jpegThreshold24;
    };
    static const Conf m_conf[10];

    // The levels of this system; tests reach the forms the defaults never choose.
    void setQualityLevel(int level) { m_qualityLevel = level; }

private:
    explicit vncEncodeTight(SMsgWriter* writer);

    // The solid-area search over the rectangle at (x, y) of w x h in the image buffer.
    void writeRect(int x, int y, int w, int h);
    void EncodeRectSimple(int x, int y, int w, int h);
    void EncodeSubrect(int x, int y, int w, int h);
    bool CheckSolidTile(int x, int y, int w, int h, rdr::U32* colour, bool needSame);
    template <class T>
    bool CheckSolidTileT(int x, int y, int w, int h, rdr::U32* colour, bool needSame);
    void FindBestSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* wBest, int* hBest);
    void ExtendSolidArea(int x, int y, int w, int h, rdr::U32 colour, int* xPtr, int* yPtr, int* wPtr,
                         int* hPtr);
    // Copies a piece out of the image buffer into the piece buffer, rows packed.
    void Translate(int x, int y, int w, int h);

    template <class T>
    void FillPalette(int count);
    void PaletteReset();
    int PaletteInsert(rdr::U32 rgb, int numPixels);
    int PaletteLookup(rdr::U32 rgb) const;

    bool DetectSmoothImage(int w, int h);
    unsigned long DetectSmoothImage24(int w, int h);
    template <class T>
    unsigned long DetectSmoothImageT(int w, int h);

    int SendSolidRect();
    int SendMonoRect(int w, int h);
    int SendIndexedRect(int w, int h);
    int SendFullColorRect(int w, int h);
    int SendGradientRect(int w, int h);
    int SendJpegRect(int w, int h, int quality);

    template <class T>
    void EncodeMonoRect(const T* src, int w, int h, rdr::U8* dst);
    template <class T>
    void EncodeIndexedRect(const T* src, int count, rdr::U8* dst);
    void FilterGradient24(int w, int h, rdr::U8* dst);
    template <class T>
    void FilterGradientT(int w, int h, T* dst);
    // 32-bit pixels as their three colour bytes; returns the bytes written.
    int Pack24(const rdr::U8* src, int count, rdr::U8* dst);
    void PrepareRowForJpeg(const rdr::U8* src, int w, rdr::U8* dst);

    int CompressData(int streamId, const rdr::U8* data, int dataLen, int zlibLevel, int zlibStrategy);
    void SendCompressedData(int compressedLen);
    void SendTightHeader(rdr::U8 b) { m_header.push_back(b); }
    // A colour as the Tight pixel of the connection into the header.
    void SendTightPixel(rdr::U32 pix);

    // The pixel's value from its bytes in the connection's byte order.
    rdr::U32 value(rdr::U32 raw) const;
    rdr::U32 rawOf(rdr::U32 value) const;

    SMsgWriter* m_writer;
    int m_compressLevel = 9;
    int m_qualityLevel = 6;
    bool m_useLastRect = true;
    bool m_usePixelFormat24 = false;
    int m_bytesPerPixel = 4;
    bool m_swap = false;

    // The framebuffer-sized image buffer of the current rectangle and its row length.
    rdr::U8* m_image = nullptr;
    int m_rowPixels = 0;

    // Palette: entries kept in order of decreasing count, hash chains over the entries.
    struct PaletteEntry {
        rdr::U32 rgb;
        int numPixels;
        int node;
    };
    struct PaletteNode {
        int next;
        int idx;
        rdr::U32 rgb;
    };
    int m_paletteNumColors = 0;
    int m_paletteMaxColors = 0;
    rdr::U32 m_monoBackground = 0, m_monoForeground = 0;
    PaletteEntry m_entry[256];
    PaletteNode m_node[256];
    int m_hash[256];

    // Zero-initialised: the allocator fields are zlib's defaults.
    z_stream m_zs[4] = {};
    bool m_zsActive[4] = {};
    int m_zsLevel[4] = {};
    int m_zsStrategy[4] = {};

    std::vector<rdr::U8> m_header;
    std::vector<rdr::U8> m_piece;    // the current piece's pixels
    std::vector<rdr::U8> m_scratch;  // data before compression
    std::vector<rdr::U8> m_dest;     // data after compression, or JPEG
    std::vector<int> m_prevRow;      // gradient filter
};

}  // namespace rfb
