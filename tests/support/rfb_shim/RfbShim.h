// The shim between this system's RFB variant and standard RFB peers (libvncclient,
// libvncserver) for the tests. It is written from the wire layouts alone and shares no code
// with the client:
//  - ours to standard (for a standard client): the 4-byte length after the header of every
//    rectangle of encoding 0 ... 255 is deleted; Cursor, DesktopSize and LastRect pass as
//    they are; a server SetPixelFormat (type 10) is dropped after checking that it names the
//    format the standard client was set to.
//  - standard to ours (for a standard server in process, which writes one rectangle per
//    call): the payload length is inserted after the rectangle's 12-byte header.
// Anything it cannot follow throws std::runtime_error.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace rfbshim {

using Bytes = std::vector<uint8_t>;
using WireFormat = std::array<uint8_t, 16>;

class OursToStandard {
public:
    // `clientFormat`: the 16-byte pixel format the standard client asked for; its first byte
    // is the bits per pixel of every pixel that follows.
    explicit OursToStandard(const WireFormat& clientFormat);

    // Converts one chunk of server-to-client messages (after ServerInit); an update may span
    // chunks.
    Bytes convert(const Bytes& chunk);

    // Type-10 messages dropped so far.
    int droppedFormatMessages() const { return dropped_; }

private:
    WireFormat format_;
    int bytesPerPixel_;
    int rectsLeft_ = 0;
    int dropped_ = 0;
};

// One standard rectangle (header and payload) in our form.
Bytes insertRectLength(const Bytes& rect);

}  // namespace rfbshim
