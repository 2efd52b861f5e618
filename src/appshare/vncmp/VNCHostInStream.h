// The input stream of a session-backed socket: it presents one received VNC-MP chunk at a
// time, read in place. The chunk's memory stays the caller's (the session event or the
// processor's reassembly buffer) and must stay valid while the reader runs on it. The
// descriptor of the base is never read, and the stream never waits: an item that does not
// fit in what is left of the chunk is a protocol error.
//
// Threads: used on the owning component's worker thread only.
#pragma once

#include <cstdint>

#include "appshare/rdr/FdInStream.h"

namespace VNCHOST {

class CVNCHostInStream : public rdr::FdInStream {
public:
    CVNCHostInStream();

    // The chunk becomes the stream's content (borrowed).
    void SetData(uint8_t* data, uint32_t length);
    // True while bytes of the chunk are left.
    bool HasData() const { return ptr < end; }

    // Bytes read from the current chunk.
    int pos() override;
    // Copies min(n, bytes left) and advances; never waits, never fails.
    void readBytes(void* data, int length) override;

protected:
    // Without `wait` 0; with it, the overrun line in the "vncmp" log and rdr::Exception
    // "CVNCHostInStream::overrun.".
    int overrun(int itemSize, int nItems, bool wait) override;

private:
    uint32_t m_nLength = 0;
    const uint8_t* m_pStart = nullptr;
};

}  // namespace VNCHOST
