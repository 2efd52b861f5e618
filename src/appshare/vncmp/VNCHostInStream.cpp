/*
 * Serves reads straight from one borrowed chunk, moving the base's read pointers over it; SetData
 * must supply a chunk before anything is read.
 */
#include "appshare/vncmp/VNCHostInStream.h"

#include <algorithm>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/vncmp/VncMpLog.h"

namespace VNCHOST {

// The base gets a one-byte buffer it never fills: this stream reads the chunks in place.
CVNCHostInStream::CVNCHostInStream() : rdr::FdInStream(0, -1, 1, false) {
    ptr = end = nullptr;
}

void CVNCHostInStream::SetData(uint8_t* data, uint32_t length) {
    m_pStart = data;
    // A null chunk counts as empty whatever length comes with it, so HasData answers false.
    m_nLength = data ? length : 0;
    ptr = data;
    end = data ? data + length : nullptr;
}

int CVNCHostInStream::pos() {
    return int(ptr - m_pStart);
}

void CVNCHostInStream::readBytes(void* data, int length) {
    const int n = std::min(length, int(end - ptr));
    // With 3 bytes left, a request for 8 copies 3; at the end of the chunk nothing is copied.
    if (n <= 0) return;
    std::memcpy(data, ptr, size_t(n));
    ptr += n;
}

int CVNCHostInStream::overrun(int itemSize, int nItems, bool wait) {
    if (!wait) return 0;
    VncMpLogPrint(
        "CVNCHostInStream::overrun,itemSize:%d,nItems:%d,buffer total size:%d,remain size:%d,msgType:%d.\n",
        itemSize, nItems, int(m_nLength), int(end - ptr), m_pStart && m_nLength ? int(m_pStart[0]) : 0);
    throw rdr::Exception("CVNCHostInStream::overrun.");
}

}  // namespace VNCHOST
