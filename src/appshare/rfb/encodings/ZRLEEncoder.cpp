/*
 * Compresses a rectangle in bands of 64 rows, each cut into tiles. writeRect picks the coder for
 * the client's pixel form; encodeRect fetches each tile into the image buffer, and encodeTile
 * counts its colours and runs, chooses a layout and writes it through the deflate stream into mos.
 * Only when the rows covered and the byte count are known do the header, the length and the data
 * go to the connection. The deflate stream lives as long as the encoder, so rectangles must be
 * inflated in the order they were coded.
 */
#include "appshare/rfb/encodings/ZRLEEncoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/encodings/ZRLE.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/ImageGetter.h"

#include <algorithm>
#include <cstring>

namespace rfb {

int ZRLEEncoder::maxLen = 4097 * 1024;

namespace {

constexpr int kTile = 64;
// The palette size shares its byte with the run-length flag, which leaves it seven bits.
constexpr int kMaxPalette = 127;

// Colours of one tile in order of first offer, found through a hash of 4096 slots and the
// overflow slots after them. Past 127 colours only the count grows: no palette then.
template <class T>
class TilePalette {
public:
    // 0xFF marks a free slot and cannot clash with an index, as those end at 126. The key alone
    // could not tell, because 0 is also a colour.
    TilePalette() { std::memset(index_, 0xFF, sizeof(index_)); }
    void insert(T pix) {
        if (size < kMaxPalette) {
            // Probing moves forward without wrapping. At most 127 colours are stored, so even if
            // all of them hashed to slot 4095 the extra slots would hold them.
            int slot = hash(pix);
            while (index_[slot] != 0xFF && key_[slot] != pix) slot++;
            if (index_[slot] != 0xFF) return;
            index_[slot] = rdr::U8(size);
            key_[slot] = pix;
            entries[size] = pix;
        }
        // Once 127 colours are held, the next insert raises the size to 128 even for a colour
        // already present; from there on the size only says that no palette can be used.
        size++;
    }
    // The index of a colour the palette holds.
    rdr::U8 lookup(T pix) const {
        // The search ends only for a colour that was stored. encodeTile calls this just when it
        // uses the palette, which needs a size below 128.
        int slot = hash(pix);
        while (key_[slot] != pix || index_[slot] == 0xFF) slot++;
        return index_[slot];
    }
    T entries[kMaxPalette];
    int size = 0;

private:
    // Folds the bits from 17 up onto the low ones, so that colours differing only there still
    // spread, and keeps 12 bits for the 4096 slots.
    static int hash(T pix) { return int((rdr::U32(pix) ^ (rdr::U32(pix) >> 17)) & 4095); }
    T key_[4096 + kMaxPalette] = {};
    rdr::U8 index_[4096 + kMaxPalette];
};

// A pixel of T written as its B bytes starting at memory byte Off.
template <class T, int B, int Off>
inline void writeCPixel(rdr::OutStream* os, T pix) {
    os->check(B);
    rdr::U8* p = os->getptr();
    std::memcpy(p, reinterpret_cast<const rdr::U8*>(&pix) + Off, B);
    os->setptr(p + B);
}

void writeRunLength(rdr::OutStream* os, int len) {
    // Takes a length of at least 1. 300 becomes 299 and goes out as 255, 44; 256 goes out as 255,
    // 0, because a 255 tells the reader to expect another byte.
    len -= 1;
    while (len >= 255) {
        os->writeU8(255);
        len -= 255;
    }
    os->writeU8(rdr::U8(len));
}

template <class T, int B, int Off>
void encodeTile(T* data, int w, int h, rdr::OutStream* os) {
    T* const end = data + w * h;
    // Every run stops at the tile's end.
    *end = T(~*(end - 1));
    TilePalette<T> pal;
    int runs = 0, singles = 0;
    for (T* ptr = data; ptr < end;) {
        const T pix = *ptr;
        // The pixel set behind the tile differs from the last one, so these scans need no test
        // against the end. A run here is two or more equal pixels, and its colour is offered to
        // the palette once.
        if (*++ptr != pix) {
            singles++;
        } else {
            while (*++ptr == pix) {
            }
            runs++;
        }
        pal.insert(pix);
    }

    if (pal.size == 1) {
        os->writeU8(1);
        writeCPixel<T, B, Off>(os, pal.entries[0]);
        return;
    }

    // Bits per index by palette size. Packing is tried only up to 16 colours, and a single colour
    // has already returned above.
    static const int kPackedBits[17] = {0, 0, 1, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    bool useRle = false, usePalette = false;
    // The estimates leave out the mode byte, which every layout has. With 64 x 64 pixels of 3
    // bytes, two colours, 100 runs and 20 singles, raw takes 12288, plain runs 4 * 120 = 480,
    // palette runs 6 + 200 + 20 = 226 and packed 6 + 512 = 518, so palette runs win. Each run is
    // counted with one length byte, though long ones take more.
    int estimate = w * h * B;
    const int plainRle = (B + 1) * (runs + singles);
    if (plainRle < estimate) {
        useRle = true;
        estimate = plainRle;
    }
    if (pal.size < 128) {
        const int paletteRle = B * pal.size + 2 * runs + singles;
        if (paletteRle < estimate) {
            useRle = usePalette = true;
            estimate = paletteRle;
        }
        if (pal.size < 17) {
            const int packed = B * pal.size + w * h * kPackedBits[pal.size] / 8;
            if (packed < estimate) {
                // Palette runs may have been chosen just above, so the run flag has to be taken
                // back.
                useRle = false;
                usePalette = true;
            }
        }
    }
    const int paletteSize = usePalette ? pal.size : 0;
    // The values this gives are 0 for raw, 128 for plain runs, 2 to 16 for packed and 130 to 255
    // for palette runs.
    os->writeU8(rdr::U8((useRle ? 128 : 0) | paletteSize));
    for (int i = 0; i < paletteSize; i++) writeCPixel<T, B, Off>(os, pal.entries[i]);

    if (useRle) {
        for (T* ptr = data; ptr < end;) {
            const T* runStart = ptr;
            const T pix = *ptr++;
            while (*ptr == pix && ptr < end) ptr++;
            const int len = int(ptr - runStart);
            if (usePalette) {
                const rdr::U8 index = pal.lookup(pix);
                // As a run, two pixels would also cost two bytes, an index and a length, so they
                // go out as two singles.
                if (len <= 2) {
                    os->writeU8(index);
                    if (len == 2) os->writeU8(index);
                    continue;
                }
                os->writeU8(index | 128);
            } else {
                writeCPixel<T, B, Off>(os, pix);
            }
            writeRunLength(os, len);
        }
    } else if (usePalette) {
        const int bits = kPackedBits[pal.size];
        const T* ptr = data;
        for (int y = 0; y < h; y++) {
            unsigned byte = 0;
            int nbits = 0;
            for (int x = 0; x < w; x++) {
                byte = (byte << bits) | pal.lookup(*ptr++);
                nbits += bits;
                // Widths of 1, 2 and 4 divide 8 evenly, so an index never straddles two bytes.
                if (nbits >= 8) {
                    os->writeU8(rdr::U8(byte));
                    byte = 0;
                    nbits = 0;
                }
            }
            // The reader takes indexes from the top bit down, so a partly filled byte is shifted
            // up: 1, 0, 1 at one bit each becomes 10100000.
            if (nbits > 0) os->writeU8(rdr::U8(byte << (8 - nbits)));
        }
    } else if (B == int(sizeof(T))) {
        // Whole pixels can go out as one block; the three-byte forms must drop a byte from each
        // pixel and take the loop below.
        os->writeBytes(data, w * h * B);
    } else {
        for (const T* ptr = data; ptr < end; ptr++) writeCPixel<T, B, Off>(os, *ptr);
    }
}

template <class T, int B, int Off>
bool encodeRect(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                Rect* actual, ImageGetter* ig) {
    zos->setUnderlying(mos);
    // The most one band of 64 rows can take, deflate's own overhead included.
    int worstCaseLine = r.width() * kTile * B + 1 + r.width() / kTile;
    // The first sum includes a mode byte per tile. A width of 1024 at 4 bytes gives 262144 + 1 +
    // 16 = 262161, and then 11 + 5 * 8 = 51 more.
    worstCaseLine += 11 + 5 * (worstCaseLine / 32768);
    Rect t;
    for (t.tl.y = r.tl.y; t.tl.y < r.br.y; t.tl.y += kTile) {
        t.br.y = std::min(r.br.y, t.tl.y + kTile);
        // Tested before the band is coded, because pixels that have entered the deflate stream
        // have changed its state and cannot be taken back.
        if (int64_t(mos->length()) + worstCaseLine > maxLen) {
            if (t.tl.y == r.tl.y) throw rdr::Exception("ZRLE: not enough space for first line?");
            actual->tl = r.tl;
            actual->br.x = r.br.x;
            // This is the first row not coded; the rest of the rectangle starts there.
            actual->br.y = t.tl.y;
            return false;
        }
        for (t.tl.x = r.tl.x; t.tl.x < r.br.x; t.tl.x += kTile) {
            t.br.x = std::min(r.br.x, t.tl.x + kTile);
            ig->getImage(buf, t);
            encodeTile<T, B, Off>(static_cast<T*>(buf), t.width(), t.height(), zos);
        }
        // Pushes the band's compressed bytes into mos, so that the length tested before the next
        // band counts all of them.
        zos->flush();
    }
    return true;
}

}  // namespace

void zrleEncodeTile8(rdr::U8* data, int w, int h, rdr::OutStream* os) {
    encodeTile<rdr::U8, 1, 0>(data, w, h, os);
}
void zrleEncodeTile16(rdr::U16* data, int w, int h, rdr::OutStream* os) {
    encodeTile<rdr::U16, 2, 0>(data, w, h, os);
}
void zrleEncodeTile32(rdr::U32* data, int w, int h, rdr::OutStream* os) {
    encodeTile<rdr::U32, 4, 0>(data, w, h, os);
}
void zrleEncodeTile24A(rdr::U32* data, int w, int h, rdr::OutStream* os) {
    encodeTile<rdr::U32, 3, 0>(data, w, h, os);
}
void zrleEncodeTile24B(rdr::U32* data, int w, int h, rdr::OutStream* os) {
    encodeTile<rdr::U32, 3, 1>(data, w, h, os);
}

bool zrleEncode8(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                 Rect* actual, ImageGetter* ig) {
    return encodeRect<rdr::U8, 1, 0>(r, mos, zos, buf, maxLen, actual, ig);
}
bool zrleEncode16(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                  Rect* actual, ImageGetter* ig) {
    return encodeRect<rdr::U16, 2, 0>(r, mos, zos, buf, maxLen, actual, ig);
}
bool zrleEncode32(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                  Rect* actual, ImageGetter* ig) {
    return encodeRect<rdr::U32, 4, 0>(r, mos, zos, buf, maxLen, actual, ig);
}
bool zrleEncode24A(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                   Rect* actual, ImageGetter* ig) {
    return encodeRect<rdr::U32, 3, 0>(r, mos, zos, buf, maxLen, actual, ig);
}
bool zrleEncode24B(const Rect& r, rdr::MemOutStream* mos, rdr::ZlibOutStream* zos, void* buf, int maxLen,
                   Rect* actual, ImageGetter* ig) {
    return encodeRect<rdr::U32, 3, 1>(r, mos, zos, buf, maxLen, actual, ig);
}

Encoder* ZRLEEncoder::create(SMsgWriter* writer) {
    return new ZRLEEncoder(writer);
}

ZRLEEncoder::ZRLEEncoder(SMsgWriter* writer_)
    : writer(writer_), zos(nullptr, 0, params::zlibLevel), mos(129 * 1024) {
    // Each band ends complete for the viewer either way; keeping the dictionary across bands
    // and rectangles roughly halves the bytes of a desktop update.
    zos.keepDictionaryAtFlush();
}

bool ZRLEEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    Rect sent;
    // A caller may pass null; the covered area is still needed for the header below.
    if (!actual) actual = &sent;
    // The extra 4 leave room for the pixel encodeTile writes behind a full tile.
    void* buf = writer->getImageBuf(kTile * kTile * 4 + 4);
    // Drops the previous rectangle's bytes; the deflate state in zos is kept.
    mos.clear();
    *actual = r;
    bool wroteAll = true;
    switch (zrleForm(writer->getConnParams()->pf())) {
        case ZrleForm::p8:
            wroteAll = zrleEncode8(r, &mos, &zos, buf, maxLen, actual, ig);
            break;
        case ZrleForm::p16:
            wroteAll = zrleEncode16(r, &mos, &zos, buf, maxLen, actual, ig);
            break;
        case ZrleForm::p32:
            wroteAll = zrleEncode32(r, &mos, &zos, buf, maxLen, actual, ig);
            break;
        case ZrleForm::p24A:
            wroteAll = zrleEncode24A(r, &mos, &zos, buf, maxLen, actual, ig);
            break;
        case ZrleForm::p24B:
            wroteAll = zrleEncode24B(r, &mos, &zos, buf, maxLen, actual, ig);
            break;
        case ZrleForm::none:
            break;
    }
    // Sent only now because the coder may have shortened the area, and the length must precede the
    // data.
    writer->startRect(*actual, encodingZRLE);
    rdr::OutStream* os = writer->getOutStream();
    os->writeU32(rdr::U32(mos.length()));
    os->writeBytes(mos.data(), mos.length());
    writer->endRect();
    return wroteAll;
}

}  // namespace rfb
