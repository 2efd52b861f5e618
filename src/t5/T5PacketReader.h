// Reassembles relay packets (30-byte header, then `length` body bytes) from a byte stream
// that arrives in pieces of any size. It never waits: whatever is not yet complete stays
// inside until the next piece. Main thread only.
#pragma once

#include "t5/T5PkgHeader.h"

#include <QByteArray>

#include <cstdint>
#include <deque>

namespace T5 {

// The largest body accepted by default. The protocol sets no bound; the biggest answer the
// client reads (a device's information) is a few hundred bytes, so 1 MiB leaves room for any
// honest relay while a header announcing gigabytes never becomes an allocation.
constexpr uint32_t kT5DefaultMaxBodyBytes = 1u << 20;
constexpr uint32_t kT5MaxBodyLimit = 1u << 30;

class T5PacketReader {
public:
    struct Packet {
        T5PkgHeader header;
        QByteArray body;
    };

    enum class Result {
        Ok,       // every byte was taken
        TooLong,  // a header announced a body above the limit; see header()
    };

    explicit T5PacketReader(uint32_t maxBodyBytes = kT5DefaultMaxBodyBytes);

    // Limits above kT5MaxBodyLimit (what one QByteArray can hold) are lowered to it.
    void setMaxBodyBytes(uint32_t maxBodyBytes);
    uint32_t maxBodyBytes() const { return maxBodyBytes_; }

    // Takes `size` bytes at `data`; each packet they complete is appended to `out`, in order.
    // At a header announcing more than the limit it stops with TooLong: no body is reserved
    // for it, and the reader takes nothing more until reset().
    Result feed(const char* data, int64_t size, std::deque<Packet>* out);

    // A packet has begun and is not complete (part of a header, or a body still short).
    bool midPacket() const { return headerBytes_ > 0; }
    // The whole header of an incomplete packet is in; header() is that header.
    bool inBody() const { return headerBytes_ == kT5PkgHeaderSize && !tooLong_; }
    // The header being read once it is whole (also the one refused with TooLong).
    const T5PkgHeader& header() const { return header_; }

    // Drops whatever was begun and any TooLong state.
    void reset();

private:
    uint32_t maxBodyBytes_;
    char headerBuf_[kT5PkgHeaderSize] = {};
    int headerBytes_ = 0;
    bool tooLong_ = false;
    T5PkgHeader header_;
    QByteArray body_;
};

}  // namespace T5
