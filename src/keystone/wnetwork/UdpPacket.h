// Outgoing datagrams of the UDP sockets: a pooled packet holding a pooled byte buffer and
// its destination, and the pool that hands them out. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WLock.h"

namespace WBASELIB {
class WBuffer;
class WMemoryAllocator;
}  // namespace WBASELIB

namespace WNET_NETWORK {

class CUdpPackAllocator;

class CUdpPacket {
public:
    // Gives the buffer back and returns the packet to its pool.
    void Release();

    CUdpPackAllocator* m_pAllocator = nullptr;
    WBASELIB::WBuffer* m_pBuffer = nullptr;  // the datagram; its data length is the datagram's
    uint32_t m_nDestIp = 0;                  // network byte order
    uint16_t m_nDestPort = 0;                // host byte order
};

class CUdpPackAllocator {
public:
    CUdpPackAllocator();
    ~CUdpPackAllocator();

    void SetMemoryAllocator(WBASELIB::WMemoryAllocator* allocator);
    // A packet with a buffer of `size` bytes (data length set), or null.
    CUdpPacket* Alloc(uint32_t size);
    void Free(CUdpPacket* packet);
    // Destroys every pooled packet; packets still in use become invalid.
    void Clear();

private:
    WBASELIB::WLock m_lock;
    WBASELIB::WMemoryAllocator* m_pMemoryAllocator = nullptr;
    std::unique_ptr<WBASELIB::WElementAllocator<CUdpPacket>> m_pPool;
};

}  // namespace WNET_NETWORK
