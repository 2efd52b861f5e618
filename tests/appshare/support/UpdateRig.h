// Updates in this system's rectangle form for the decoder tests: rectangles built by hand
// (header, payload length, payload) or taken from the host writer's chunks, read by the
// viewer's reader into a recording handler; and a deflate stream of zlib's own for payloads
// derived by hand from the layouts.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "appshare/support/RecordingCMsgHandler.h"
#include "appshare/support/WireBytes.h"
#include "appshare/view/VNCClientMsgReader.h"
#include "appshare/vncmp/VNCHostInStream.h"

namespace kvtest {

using Bytes = std::vector<uint8_t>;

// One real rectangle: header, payload length, payload.
inline Bytes ourRect(int x, int y, int w, int h, int encoding, const Bytes& payload) {
    Wire r;
    r.rect(x, y, w, h, encoding).u32(uint32_t(payload.size())).bytes(payload);
    return r.b;
}

// An update of the given rectangles.
inline Bytes ourUpdate(const std::vector<Bytes>& rects) {
    Wire u;
    u.u8(0).u8(0).u16(uint32_t(rects.size()));
    for (const Bytes& r : rects) u.bytes(r);
    return u.b;
}

// Reads chunks, each holding whole messages, through one viewer reader.
class ChunkReader {
public:
    explicit ChunkReader(RecordingCMsgHandler* handler) : reader(handler, &in, handler) {}
    // Reads every message of `chunk`.
    void feed(Bytes chunk) {
        in.SetData(chunk.data(), uint32_t(chunk.size()));
        for (int i = 0; i < 100000 && in.HasData(); i++) reader.readMsg();
    }
    VNCHOST::CVNCHostInStream in;
    CVNCClientMsgReader reader;
};

// A deflate stream that ends each block with a sync flush.
class Deflater {
public:
    explicit Deflater(int level = 6) {
        zs.zalloc = Z_NULL;
        zs.zfree = Z_NULL;
        zs.opaque = Z_NULL;
        deflateInit(&zs, level);
    }
    ~Deflater() { deflateEnd(&zs); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    Bytes block(const Bytes& data) {
        Bytes out(data.size() + data.size() / 100 + 64);
        zs.next_in = const_cast<Bytef*>(data.data());
        zs.avail_in = uInt(data.size());
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_SYNC_FLUSH);
        out.resize(out.size() - zs.avail_out);
        return out;
    }

private:
    z_stream zs;
};

}  // namespace kvtest
