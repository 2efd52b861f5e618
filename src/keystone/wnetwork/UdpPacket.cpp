/*
 * Hands out pooled packets, each with its own byte buffer, and takes both back through Release;
 * Alloc works only between SetMemoryAllocator and Clear.
 */
#include "keystone/wnetwork/UdpPacket.h"

#include "keystone/wnetwork/GlobalConfig.h"

namespace WNET_NETWORK {

namespace {
constexpr uint32_t kPacketBatch = 10;
}

// The packet goes back last and must not be touched afterwards, as the pool may hand it out again.
void CUdpPacket::Release() {
    ReleaseBuffer(m_pBuffer);
    m_pBuffer = nullptr;
    if (m_pAllocator) m_pAllocator->Free(this);
}

CUdpPackAllocator::CUdpPackAllocator()
    : m_pPool(std::make_unique<WBASELIB::WElementAllocator<CUdpPacket>>(kPacketBatch)) {}

CUdpPackAllocator::~CUdpPackAllocator() = default;

void CUdpPackAllocator::SetMemoryAllocator(WBASELIB::WMemoryAllocator* allocator) {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pMemoryAllocator = allocator;
}

CUdpPacket* CUdpPackAllocator::Alloc(uint32_t size) {
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_pMemoryAllocator) return nullptr;
    CUdpPacket* packet = m_pPool->Alloc();
    if (!packet) return nullptr;
    packet->m_pAllocator = this;
    packet->m_pBuffer = AllocBuffer(size);
    if (!packet->m_pBuffer) {
        // Without a buffer the packet is useless, so it returns to the pool instead of leaking.
        m_pPool->Free(packet);
        return nullptr;
    }
    SetBufferLength(packet->m_pBuffer, size);
    return packet;
}

void CUdpPackAllocator::Free(CUdpPacket* packet) {
    m_pPool->Free(packet);
}

void CUdpPackAllocator::Clear() {
    WBASELIB::WAutoLock guard(&m_lock);
    m_pPool->Clear();
    m_pMemoryAllocator = nullptr;
}

}  // namespace WNET_NETWORK
