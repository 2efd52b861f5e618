/*
 * Rewrites a server's stream from this system's form into standard RFB, and a single standard
 * rectangle the other way. convert walks a chunk with a bounds-checked Cursor and copies, reshapes
 * or drops one message at a time. The number of rectangles an update still owes is kept in the
 * object, so chunks must be fed in stream order to the same object. A chunk may end between
 * messages or between rectangles; a cut inside either throws, and the output gathered for that
 * chunk is lost.
 */
#include "support/rfb_shim/RfbShim.h"

#include <stdexcept>
#include <string>

namespace rfbshim {

namespace {

// Big-endian reads over a chunk; running off its end is a fault of the stream under test.
class Cursor {
public:
    // Holds a reference, not a copy: the chunk must outlive the cursor and stay unchanged.
    explicit Cursor(const Bytes& b) : b_(b) {}
    bool atEnd() const { return at_ == b_.size(); }
    size_t at() const { return at_; }
    void need(size_t n) const {
        // at_ never passes the size, so the subtraction cannot wrap, whereas at_ + n could
        // overflow for a huge n.
        if (b_.size() - at_ < n)
            throw std::runtime_error("shim: message cut short at byte " + std::to_string(at_));
    }
    uint32_t u8() {
        need(1);
        return b_[at_++];
    }
    uint32_t u16() {
        need(2);
        const uint32_t v = uint32_t(b_[at_]) << 8 | b_[at_ + 1];
        at_ += 2;
        return v;
    }
    uint32_t u32() {
        need(4);
        const uint32_t v =
            uint32_t(b_[at_]) << 24 | uint32_t(b_[at_ + 1]) << 16 | uint32_t(b_[at_ + 2]) << 8 | b_[at_ + 3];
        at_ += 4;
        return v;
    }
    // Appends the next n bytes to `out`.
    void copy(size_t n, Bytes* out) {
        need(n);
        out->insert(out->end(), b_.begin() + long(at_), b_.begin() + long(at_ + n));
        at_ += n;
    }
    void skip(size_t n) {
        need(n);
        at_ += n;
    }

private:
    const Bytes& b_;
    size_t at_ = 0;
};

void putU16(Bytes* out, uint32_t v) {
    out->push_back(uint8_t(v >> 8));
    out->push_back(uint8_t(v));
}
void putU32(Bytes* out, uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xFFFF);
}

constexpr int32_t kCursor = -239, kLastRect = -224, kDesktopSize = -223;

}  // namespace

OursToStandard::OursToStandard(const WireFormat& clientFormat)
    : format_(clientFormat), bytesPerPixel_(clientFormat[0] / 8) {
    // 32 bpp gives 4 bytes; 24 bpp gives 3 and is refused. The size of a Cursor payload is
    // computed from this value.
    if (bytesPerPixel_ != 1 && bytesPerPixel_ != 2 && bytesPerPixel_ != 4)
        throw std::runtime_error("shim: client format of " + std::to_string(clientFormat[0]) + " bpp");
}

Bytes OursToStandard::convert(const Bytes& chunk) {
    Bytes out;
    Cursor in(chunk);
    while (!in.atEnd()) {
        // While an update owes rectangles, the next byte starts a rectangle header and not a
        // message type, even at the start of a new chunk.
        if (rectsLeft_ > 0) {
            // Rectangle header: x, y, w, h, encoding.
            const size_t start = in.at();
            in.skip(4);
            const uint32_t w = in.u16();
            const uint32_t h = in.u16();
            const int32_t encoding = int32_t(in.u32());
            // The reads above have proved that all 12 header bytes are there, so this copy stays
            // inside the chunk.
            out.insert(out.end(), chunk.begin() + long(start), chunk.begin() + long(start + 12));
            if (encoding >= 0 && encoding <= 255) {
                const uint32_t length = in.u32();  // ours only: dropped
                in.copy(length, &out);
            } else if (encoding == kCursor) {
                // A Cursor has no length field, so its size is derived: the pixels, then a one-bit
                // mask whose rows are padded to whole bytes. 10 x 4 at 4 bytes per pixel is 160 +
                // 2 * 4 = 168 bytes.
                in.copy(size_t(w) * h * size_t(bytesPerPixel_) + size_t((w + 7) / 8) * h, &out);
            } else if (encoding != kDesktopSize && encoding != kLastRect) {
                throw std::runtime_error("shim: unknown pseudo-encoding " + std::to_string(encoding));
            }
            // LastRect ends the update whatever count was announced; the byte after it is a
            // message type again.
            rectsLeft_ = encoding == kLastRect ? 0 : rectsLeft_ - 1;
            continue;
        }
        const uint32_t type = in.u8();
        switch (type) {
            case 0: {  // FramebufferUpdate: padding, count
                out.push_back(0);
                in.skip(1);
                out.push_back(0);
                rectsLeft_ = int(in.u16());
                putU16(&out, uint32_t(rectsLeft_));
                break;
            }
            case 1: {  // SetColourMapEntries: padding, first, n, n x 6 bytes
                out.push_back(1);
                in.copy(1, &out);
                in.copy(2, &out);
                const uint32_t n = in.u16();
                putU16(&out, n);
                in.copy(6 * size_t(n), &out);
                break;
            }
            case 2:  // Bell
                out.push_back(2);
                break;
            case 3: {  // ServerCutText: padding, length, text
                out.push_back(3);
                in.copy(3, &out);
                const uint32_t n = in.u32();
                putU32(&out, n);
                in.copy(n, &out);
                break;
            }
            // Nothing goes to `out` for this message, but all 16 format bytes are still consumed
            // to keep the cursor in step.
            case 10: {  // ours only: the server's pixel format, which must be the client's
                in.skip(3);
                for (size_t i = 0; i < 16; i++) {
                    const uint32_t b = in.u8();
                    // The three bytes after the shifts are padding.
                    if (i < 13 && b != format_[i])
                        throw std::runtime_error(
                            "shim: server pixel format differs from the client's at byte " +
                            std::to_string(i));
                }
                dropped_++;
                break;
            }
            default:
                throw std::runtime_error("shim: unknown server message type " + std::to_string(type));
        }
    }
    return out;
}

// The length is taken from the size of the input, which must therefore hold exactly one rectangle:
// 112 bytes in give a length of 100 and 116 bytes out. Encodings outside 0 ... 255 come back
// unchanged.
Bytes insertRectLength(const Bytes& rect) {
    if (rect.size() < 12) throw std::runtime_error("shim: rectangle shorter than its header");
    const int32_t encoding =
        int32_t(uint32_t(rect[8]) << 24 | uint32_t(rect[9]) << 16 | uint32_t(rect[10]) << 8 | rect[11]);
    if (encoding < 0 || encoding > 255) return rect;
    Bytes out(rect.begin(), rect.begin() + 12);
    putU32(&out, uint32_t(rect.size() - 12));
    out.insert(out.end(), rect.begin() + 12, rect.end());
    return out;
}

}  // namespace rfbshim
