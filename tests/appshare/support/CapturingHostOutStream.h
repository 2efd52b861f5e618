// A session-backed host output stream that keeps every chunk it flushes instead of handing it
// to a message processor, so that a test sees exactly what one flush puts on the wire.
#pragma once

#include <cstdint>
#include <vector>

#include "appshare/vncmp/VNCHostOutStream.h"

namespace kvtest {

class CapturingHostOutStream : public VNCHOST::CVNCHostOutStream {
public:
    explicit CapturingHostOutStream(int bufferSize = 16) : VNCHOST::CVNCHostOutStream(nullptr, bufferSize) {}

    void flush() override {
        // Everything since the last flush lies in the stream's buffer, just before its pointer.
        const uint8_t* start = getptr() - length();
        chunks.emplace_back(start, start + length());
        VNCHOST::CVNCHostOutStream::flush();
    }

    // The chunks, oldest first.
    std::vector<std::vector<uint8_t>> chunks;
};

}  // namespace kvtest
