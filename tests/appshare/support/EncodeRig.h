// The standard-form rig of the encoding tests (the version-3 writer and reader, without this
// system's rectangle lengths): a picture painted from pixel values, an image getter that
// records what it is asked for, a writer into memory, and a reader of one update.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rfb/connection/CMsgReaderV3.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgWriterV3.h"
#include "appshare/rfb/pixels/PixelBuffer.h"
#include "appshare/support/ByteInStream.h"
#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/WireBytes.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// The pixels of a picture given as pixel values, row by row, in a buffer of `pf`.
inline void paint(rfb::ManagedPixelBuffer* pb, const rfb::PixelFormat& pf, int w, int h,
           const std::vector<uint32_t>& px) {
    pb->setPF(pf);
    pb->setSize(w, h);
    int stride;
    uint8_t* p = pb->getPixelsRW(pb->getRect(), &stride);
    const int b = pf.bpp / 8;
    for (int i = 0; i < w * h; i++) {
        const uint32_t v = px[size_t(i)];
        if (b == 4) std::memcpy(p + i * 4, &v, 4);
        if (b == 2) {
            const uint16_t s = uint16_t(v);
            std::memcpy(p + i * 2, &s, 2);
        }
        if (b == 1) p[i] = uint8_t(v);
    }
}

// An image getter that records the rectangles asked of it.
class RecordingGetter : public rfb::ImageGetter {
public:
    explicit RecordingGetter(rfb::PixelBuffer* pb) : pb_(pb) {}
    void getImage(void* buf, const rfb::Rect& r, int stride) override {
        asked.push_back(r);
        pb_->getImage(buf, r, stride);
    }
    std::vector<rfb::Rect> asked;

private:
    rfb::PixelBuffer* pb_;
};

// A version-3 writer into memory, for one pixel format.
class EncodeRig {
public:
    explicit EncodeRig(const rfb::PixelFormat& pf) { cp.setPF(pf); }
    // The rectangle as the encoder of `encoding` writes it: header and payload.
    Bytes write(const rfb::Rect& r, unsigned encoding, rfb::ImageGetter* ig) {
        os.clear();
        rfb::Rect actual;
        EXPECT_TRUE(writer.writeRect(r, encoding, ig, &actual));
        const uint8_t* p = static_cast<const uint8_t*>(os.data());
        return Bytes(p, p + os.length());
    }
    rfb::ConnParams cp;
    rdr::MemOutStream os;
    rfb::SMsgWriterV3 writer{&cp, &os};
};

// Reads one update of the given rectangles (standard form) into `handler`.
inline void decode(const std::vector<Bytes>& rects, kvtest::RecordingCMsgHandler* handler) {
    Wire w;
    w.u8(0).u8(0).u16(uint32_t(rects.size()));
    for (const Bytes& r : rects) w.bytes(r);
    kvtest::ByteInStream in(w.b);
    rfb::CMsgReaderV3 reader(handler, &in);
    reader.readMsg();
    for (size_t i = 0; i < rects.size(); i++) reader.readMsg();
    EXPECT_EQ(in.buffered() + in.hidden(), 0u);
    EXPECT_EQ(handler->calls.back(), "end update");
}

}  // namespace kvtest
