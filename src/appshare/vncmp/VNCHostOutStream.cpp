#include "appshare/vncmp/VNCHostOutStream.h"

#include <climits>
#include <algorithm>
#include <cstring>

#include "appshare/rdr/Exception.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "appshare/vncmp/VncMpLog.h"

namespace VNCHOST {

// The base gets a one-byte buffer it never uses: this stream writes into its own.
CVNCHostOutStream::CVNCHostOutStream(CVncMPMsgProcessor* processor, int bufferSize)
    : rdr::FdOutStream(0, -1, 1),
      m_nBufferSize(bufferSize > 0 ? bufferSize : 1),
      m_pBuffer(new uint8_t[size_t(m_nBufferSize)]),
      m_pProcessor(processor) {
    ptr = m_pBuffer;
    end = m_pBuffer + m_nBufferSize;
}

CVNCHostOutStream::~CVNCHostOutStream() {
    // What was not flushed is dropped; the base must not write it to its descriptor.
    restoreOwnBuffer();
    delete[] m_pBuffer;
}

int CVNCHostOutStream::length() {
    return int(ptr - m_pBuffer);
}

void CVNCHostOutStream::flush() {
    const uint32_t n = uint32_t(ptr - m_pBuffer);
    ptr = m_pBuffer;
    if (m_pProcessor) m_pProcessor->WriteData(m_pBuffer, n);
}

void CVNCHostOutStream::writeBytes(const void* data, int length) {
    rdr::OutStream::writeBytes(data, length);
}

int CVNCHostOutStream::overrun(int itemSize, int nItems) {
    const int used = int(ptr - m_pBuffer);
    const int64_t needed = int64_t(used) + int64_t(itemSize) * nItems;
    if (needed > INT_MAX) throw rdr::Exception("CVNCHostOutStream overrun: buffer too large");
    // Doubling keeps a large first update linear: growing by each request alone copied the
    // whole buffer once per rectangle.
    const int64_t grown = std::min<int64_t>(INT_MAX, std::max(needed, 2 * int64_t(m_nBufferSize)));
    uint8_t* buffer = new uint8_t[size_t(grown)];
    std::memcpy(buffer, m_pBuffer, size_t(used));
    VncMpLogPrint("overrun success,old memory size = %d,data length = %d,new memory size = %d.\n",
                  m_nBufferSize, used, int(grown));
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nBufferSize = int(grown);
    ptr = m_pBuffer + used;
    end = m_pBuffer + m_nBufferSize;
    return rdr::wholeItems(size_t(end - ptr), itemSize, nItems);
}

}  // namespace VNCHOST
