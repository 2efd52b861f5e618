// A pixel format from a peer (the 16-byte wire form) read, printed, and used on both sides of
// a translation; the rest of the input is a short text form to parse. Formats the translation
// cannot handle must be refused with an rdr::Exception, never by a crash or a shift past the
// pixel.
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/rfb/pixels/TransImageGetter.h"
#include "appshare/support/ByteInStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

const rfb::PixelFormat kRgb888(32, 24, false, true, 255, 255, 255, 16, 8, 0);

void translate(const rfb::PixelFormat& in, const rfb::PixelFormat& out, bool econ) {
    if (in.bpp != 8 && in.bpp != 16 && in.bpp != 32) return;  // a buffer holds whole bytes per pixel
    rfb::ManagedPixelBuffer pb(in, 3, 2);
    int stride;
    uint8_t* p = pb.getPixelsRW(pb.getRect(), &stride);
    for (size_t i = 0; i < size_t(3 * 2 * in.bpp / 8); i++) p[i] = uint8_t(i * 73 + 5);
    rfb::TransImageGetter getter(econ);
    try {
        getter.init(&pb, out);
        uint8_t image[3 * 2 * 4];
        getter.getImage(image, pb.getRect());
    } catch (const rdr::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvtest::ByteInStream in(data, size < 16 ? size : 16);
    rfb::PixelFormat pf;
    try {
        pf.read(&in);
    } catch (const rdr::Exception&) {
        return 0;
    }
    char text[256];
    pf.print(text, int(sizeof(text)));
    pf.print(text, size > 16 ? int(data[16] % 40) : 1);
    rfb::Colour c;
    if (pf.trueColour) pf.rgbFromPixel(size > 17 ? data[17] * 0x01010101u : 0, nullptr, &c);
    (void)pf.pixelFromRGB(0x1234, 0x5678, 0x9abc);

    const bool econ = size > 16 && (data[16] & 0x80);
    translate(pf, kRgb888, econ);
    translate(kRgb888, pf, econ);

    if (size > 18) {
        rfb::PixelFormat parsed;
        parsed.parse(std::string(reinterpret_cast<const char*>(data + 18), size - 18).c_str());
    }
    return 0;
}
