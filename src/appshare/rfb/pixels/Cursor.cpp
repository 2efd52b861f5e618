/*
 * Edits a cursor image and its opacity mask together. Outlining and cropping build new pixels and
 * a new mask from the old ones and then take them over, so neither reads what it has already
 * changed. Pixel rows are packed at the cursor's width and mask rows are padded to whole bytes,
 * which is why the two are indexed differently throughout.
 */
#include "appshare/rfb/pixels/Cursor.h"

#include "appshare/rfb/params/LogWriter.h"

#include <cstring>
#include <utility>

namespace rfb {

namespace {

LogWriter vlog("Cursor");

}  // namespace

Cursor::~Cursor() {
    delete[] mask;
}

void Cursor::setSize(int w, int h) {
    ManagedPixelBuffer::setSize(w, h);
    const size_t needed = size_t(maskLen() > 0 ? maskLen() : 0);
    if (needed > maskAllocated) {
        delete[] mask;
        mask = new rdr::U8[needed];
        maskAllocated = needed;
    }
}

bool Cursor::maskBit(int x, int y) const {
    const int maskBytesPerRow = (width() + 7) / 8;
    // For a cursor 10 pixels wide a mask row takes 2 bytes, so pixel (9, 1) is in byte 1 * 2 + 1 =
    // 3 under bit 0x80 >> 1 = 0x40.
    return mask[y * maskBytesPerRow + x / 8] & (0x80 >> (x % 8));
}

Pixel Cursor::pixelAt(int x, int y) const {
    const int bytes = format.bpp / 8;
    const rdr::U8* p = data + (size_t(y) * size_t(width()) + size_t(x)) * size_t(bytes);
    if (bytes == 4) {
        rdr::U32 v;
        // Copying the bytes avoids reading a wider word through a pointer that has byte alignment
        // as far as the compiler knows.
        std::memcpy(&v, p, 4);
        return v;
    }
    if (bytes == 2) {
        rdr::U16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return *p;
}

void Cursor::drawOutline(const Pixel& c) {
    Cursor outlined;
    outlined.setPF(getPF());
    outlined.setSize(width(), height());
    outlined.hotspot = hotspot;

    // The border colour everywhere, the cursor's own pixels over it where it is opaque.
    outlined.fillRect(getRect(), c);
    // This uses the mask before it grows; with the grown one, the cursor's transparent pixels
    // would cover the new border colour.
    outlined.maskRect(getRect(), data, mask);

    // The mask grows by one pixel up, down, left and right.
    const int maskBytesPerRow = (width() + 7) / 8;
    // The old mask is read and the new one written separately. Growing in place would feed fresh
    // bits into the next bytes and rows and spread the outline further than one pixel.
    for (int y = 0; y < height(); y++) {
        for (int b = 0; b < maskBytesPerRow; b++) {
            const int i = y * maskBytesPerRow + b;
            rdr::U8 m8 = mask[i];
            if (y > 0) m8 |= mask[i - maskBytesPerRow];
            if (y < height() - 1) m8 |= mask[i + maskBytesPerRow];
            m8 |= rdr::U8(mask[i] << 1);
            // The leftmost pixel of the next byte is the right-hand neighbour of this byte's last
            // pixel. Within one byte the shifts suffice: 0x10 becomes 0x20 | 0x10 | 0x08 = 0x38.
            if (b < maskBytesPerRow - 1) m8 |= mask[i + 1] >> 7;
            m8 |= mask[i] >> 1;
            if (b > 0) m8 |= rdr::U8(mask[i - 1] << 7);
            outlined.mask[i] = m8;
        }
    }

    // After the swaps `outlined` holds the old arrays and its destructor frees them. The recorded
    // sizes must travel with their arrays, since later resizing relies on them to decide whether
    // to allocate.
    std::swap(data, outlined.data);
    std::swap(datasize, outlined.datasize);
    std::swap(mask, outlined.mask);
    std::swap(maskAllocated, outlined.maskAllocated);
}

rdr::U8* Cursor::getBitmap(Pixel* pix0, Pixel* pix1) const {
    bool gotPix0 = false;
    bool gotPix1 = false;
    *pix0 = *pix1 = 0;
    const int maskBytesPerRow = (width() + 7) / 8;
    // The bitmap starts zeroed, so transparent pixels and those of the first colour need no
    // further work.
    rdr::U8* source = new rdr::U8[size_t(maskLen() > 0 ? maskLen() : 1)]();
    for (int y = 0; y < height(); y++) {
        for (int x = 0; x < width(); x++) {
            // Transparent pixels do not count as a colour, whatever value they hold.
            if (!maskBit(x, y)) continue;
            const Pixel pix = pixelAt(x, y);
            if (!gotPix0 || pix == *pix0) {
                gotPix0 = true;
                *pix0 = pix;
            } else if (!gotPix1 || pix == *pix1) {
                gotPix1 = true;
                *pix1 = pix;
                source[y * maskBytesPerRow + x / 8] |= rdr::U8(0x80 >> (x % 8));
            } else {
                delete[] source;
                return nullptr;
            }
        }
    }
    return source;
}

void Cursor::crop() {
    // Starting from the hotspot's pixel keeps it in the result even where it is transparent; a
    // fully transparent cursor shrinks to that one pixel.
    Rect busy = getRect().intersect(Rect(hotspot.x, hotspot.y, hotspot.x + 1, hotspot.y + 1));
    for (int y = 0; y < height(); y++) {
        for (int x = 0; x < width(); x++) {
            if (!maskBit(x, y)) continue;
            busy.tl.x = std::min(busy.tl.x, x);
            busy.tl.y = std::min(busy.tl.y, y);
            // The right and bottom edges are exclusive, hence the + 1.
            busy.br.x = std::max(busy.br.x, x + 1);
            busy.br.y = std::max(busy.br.y, y + 1);
        }
    }
    // For a rectangle inside the cursor, equal sizes mean that nothing can be cut off.
    if (width() == busy.width() && height() == busy.height()) return;

    vlog.debug("cropping %dx%d to %dx%d", width(), height(), busy.width(), busy.height());

    if (!busy.enclosed_by(getRect())) {
        vlog.error("crop: rectangle %d,%d %dx%d lies outside the cursor", busy.tl.x, busy.tl.y, busy.width(),
                   busy.height());
        return;
    }

    const int bytes = format.bpp / 8;
    const size_t newDataLen = size_t(busy.area()) * size_t(bytes);
    rdr::U8* newData = new rdr::U8[newDataLen ? newDataLen : 1];
    // getImage finds the rows through the current width and data, so it must run before either is
    // replaced.
    getImage(newData, busy);

    const int newMaskBytesPerRow = (busy.width() + 7) / 8;
    const size_t newMaskLen = size_t(newMaskBytesPerRow) * size_t(busy.height());
    rdr::U8* newMask = new rdr::U8[newMaskLen ? newMaskLen : 1]();
    for (int y = 0; y < busy.height(); y++) {
        for (int x = 0; x < busy.width(); x++) {
            // Bits are moved one by one because the new left edge need not fall on a byte boundary
            // of the old mask.
            if (maskBit(x + busy.tl.x, y + busy.tl.y))
                newMask[y * newMaskBytesPerRow + x / 8] |= rdr::U8(0x80 >> (x % 8));
        }
    }

    delete[] data;
    data = newData;
    datasize = newDataLen;
    delete[] mask;
    mask = newMask;
    maskAllocated = newMaskLen;
    width_ = busy.width();
    height_ = busy.height();
    // The hotspot is relative to the top left corner: (5, 6) becomes (2, 4) when the crop starts
    // at (3, 2).
    hotspot = hotspot.subtract(busy.tl);
}

}  // namespace rfb
