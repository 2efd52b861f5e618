// The output stream of a session-backed socket: everything written until a flush is one
// VNC-MP chunk. Instead of flushing when it is full, the buffer grows, so that a message or
// a whole update of any size leaves as exactly one chunk and a writer may patch bytes of it
// (an update's header and rectangle lengths) before the flush. The buffer keeps its grown
// size. The descriptor of the base is never written, and the stream never waits.
//
// Threads: used on the owning component's worker thread only.
#pragma once

#include <cstdint>

#include "appshare/rdr/FdOutStream.h"

class CVncMPMsgProcessor;

namespace VNCHOST {

class CVNCHostOutStream : public rdr::FdOutStream {
public:
    // `processor` is borrowed and outlives the stream.
    CVNCHostOutStream(CVncMPMsgProcessor* processor, int bufferSize);
    ~CVNCHostOutStream() override;

    // Bytes written since the last flush.
    int length() override;
    // Sends what was written since the last flush as one chunk (an empty flush still uses up a
    // chunk number) and starts again at the front of the buffer.
    void flush() override;
    // Copies through overrun, never straight to a descriptor.
    void writeBytes(const void* data, int length) override;

protected:
    // Grows the buffer by itemSize * nItems bytes, keeping what was written; one
    // "overrun success" line per growth.
    int overrun(int itemSize, int nItems) override;

private:
    int m_nBufferSize;
    uint8_t* m_pBuffer;
    CVncMPMsgProcessor* m_pProcessor;
};

}  // namespace VNCHOST
