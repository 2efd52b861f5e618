/*
 * Inflates one rectangle and draws it tile by tile through the message handler. readRect picks the
 * pixel type and compact layout from the connection's format; decodeRect then reads the compressed
 * length, attaches the inflate stream and walks the tiles left to right, top to bottom. A tile is
 * either filled directly or built in the one image buffer, which the next tile reuses. The inflate
 * state carries over between rectangles, so a decode ends with a reset of the stream, after a
 * failure as well.
 */
#include "appshare/rfb/encodings/ZRLEDecoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/InStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/encodings/ZRLE.h"
#include "appshare/rfb/params/LogWriter.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {

LogWriter vlog("ZRLEDecoder");

constexpr int kTile = 64;

// Copies B bytes to memory byte Off onwards of a zeroed pixel, so the byte a three-byte pixel
// leaves out reads as 0. check(B) must come first because the copy reads straight from the
// stream's buffer.
template <class T, int B, int Off>
inline T readCPixel(rdr::InStream* is) {
    T pix = 0;
    is->check(B);
    std::memcpy(reinterpret_cast<rdr::U8*>(&pix) + Off, is->getptr(), B);
    is->setptr(is->getptr() + B);
    return pix;
}

// A run length, refused as soon as it passes `room` pixels.
int readRunLength(rdr::InStream* is, int room) {
    // The length is one plus the sum of the bytes, and a byte of 255 means another follows: 255,
    // 44 gives 1 + 255 + 44 = 300. Testing inside the loop also keeps a long chain of 255s from
    // overflowing len.
    int len = 1;
    int b;
    do {
        b = is->readU8();
        len += b;
        if (len > room) throw rdr::Exception("ZRLE: run past the end of its tile");
    } while (b == 255);
    return len;
}

template <class T, int B, int Off>
void decodeRect(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, T* buf, CMsgHandler* handler) {
    const rdr::U32 length = is->readU32();
    // The length is passed on as an int, where anything larger would turn negative.
    if (length > 0x7FFFFFFFu) throw rdr::Exception("ZRLE: compressed length too big");
    zis->setUnderlying(is, int(length));
    Rect t;
    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += kTile) {
        t.br.y = std::min(r.br.y, t.tl.y + kTile);
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += kTile) {
            t.br.x = std::min(r.br.x, t.tl.x + kTile);
            const int w = t.width(), h = t.height();
            const int mode = zis->readU8();
            // The top bit selects run lengths and the low seven bits give the palette size: 0 is
            // raw, 128 plain runs, 130 runs over two colours. The size cannot pass 127, so it fits
            // the array below.
            const bool rle = mode & 128;
            const int paletteSize = mode & 127;
            T palette[128];
            for (int i = 0; i < paletteSize; i++) palette[i] = readCPixel<T, B, Off>(zis);
            if (paletteSize == 1) {
                handler->fillRect(t, palette[0]);
                continue;
            }
            T* ptr = buf;
            T* const end = buf + w * h;
            if (!rle) {
                if (paletteSize == 0) {
                    while (ptr < end) *ptr++ = readCPixel<T, B, Off>(zis);
                } else {
                    // Up to 2 colours take 1 bit per index, up to 4 take 2, up to 16 take 4, and
                    // more take a whole byte.
                    const int bits = paletteSize > 16 ? 8 : paletteSize > 4 ? 4 : paletteSize > 2 ? 2 : 1;
                    const unsigned mask = (1u << bits) - 1;
                    for (int y = 0; y < h; y++) {
                        // Each row starts on a fresh byte. Ten pixels at 1 bit read two bytes, and
                        // the last six bits are dropped.
                        int nbits = 0;
                        unsigned byte = 0;
                        for (int x = 0; x < w; x++) {
                            if (nbits == 0) {
                                byte = zis->readU8();
                                nbits = 8;
                            }
                            nbits -= bits;
                            const unsigned index = (byte >> nbits) & mask;
                            // The bit width can express more than the palette holds: three colours
                            // use 2 bits, which can also say 3.
                            if (index >= unsigned(paletteSize))
                                throw rdr::Exception("ZRLE: palette index beyond the palette");
                            *ptr++ = palette[index];
                        }
                    }
                }
            } else if (paletteSize == 0) {
                while (ptr < end) {
                    const T pix = readCPixel<T, B, Off>(zis);
                    // The room passed is what is left of the tile, so the fill cannot run past the
                    // buffer.
                    const int len = readRunLength(zis, int(end - ptr));
                    std::fill(ptr, ptr + len, pix);
                    ptr += len;
                }
            } else {
                while (ptr < end) {
                    int index = zis->readU8();
                    int len = 1;
                    // The top bit says that a run length follows; without it the byte is one
                    // pixel. So 5 is a single pixel of colour 5, and 133 followed by 9 is ten of
                    // them.
                    if (index & 128) {
                        index &= 127;
                        len = readRunLength(zis, int(end - ptr));
                    }
                    if (index >= paletteSize) throw rdr::Exception("ZRLE: palette index beyond the palette");
                    std::fill(ptr, ptr + len, palette[index]);
                    ptr += len;
                }
            }
            handler->imageRect(t, buf);
        }
    }
    // The tiles may need fewer bytes than the rectangle carried; what remains is consumed here so
    // that the next rectangle starts at the right place.
    zis->reset();
}

}  // namespace

void zrleDecode8(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U8* buf, CMsgHandler* handler) {
    decodeRect<rdr::U8, 1, 0>(r, is, zis, buf, handler);
}
void zrleDecode16(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U16* buf,
                  CMsgHandler* handler) {
    decodeRect<rdr::U16, 2, 0>(r, is, zis, buf, handler);
}
void zrleDecode32(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                  CMsgHandler* handler) {
    decodeRect<rdr::U32, 4, 0>(r, is, zis, buf, handler);
}
void zrleDecode24A(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                   CMsgHandler* handler) {
    decodeRect<rdr::U32, 3, 0>(r, is, zis, buf, handler);
}
void zrleDecode24B(const Rect& r, rdr::InStream* is, rdr::ZlibInStream* zis, rdr::U32* buf,
                   CMsgHandler* handler) {
    decodeRect<rdr::U32, 3, 1>(r, is, zis, buf, handler);
}

Decoder* ZRLEDecoder::create(CMsgReader* reader) {
    return new ZRLEDecoder(reader);
}

void ZRLEDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    rdr::InStream* is = reader->getInStream();
    rdr::U8* buf = reader->getImageBuf(kTile * kTile);
    try {
        switch (zrleForm(handler->cp().pf())) {
            case ZrleForm::p8:
                zrleDecode8(r, is, &zis, buf, handler);
                break;
            case ZrleForm::p16:
                zrleDecode16(r, is, &zis, reinterpret_cast<rdr::U16*>(buf), handler);
                break;
            case ZrleForm::p32:
                zrleDecode32(r, is, &zis, reinterpret_cast<rdr::U32*>(buf), handler);
                break;
            case ZrleForm::p24A:
                zrleDecode24A(r, is, &zis, reinterpret_cast<rdr::U32*>(buf), handler);
                break;
            case ZrleForm::p24B:
                zrleDecode24B(r, is, &zis, reinterpret_cast<rdr::U32*>(buf), handler);
                break;
            case ZrleForm::none:
                break;
        }
    } catch (const rdr::Exception& e) {
        vlog.error("rectangle %dx%d at %d,%d abandoned: %s", r.width(), r.height(), r.tl.x, r.tl.y, e.str());
        // The rest of its compressed bytes still passes the inflater.
        try {
            // Draining can fail on the same bad data, and that second exception is dropped so that
            // it does not leave readRect.
            zis.reset();
        } catch (const rdr::Exception&) {
        }
    }
}

}  // namespace rfb
