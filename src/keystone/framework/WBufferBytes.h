// The byte operations of an IWBuffer over a block it does not own: the data pointer, the
// capacity, the data length and the user value. The framework's pooled buffer and the session
// layer's packet views derive from it and add their own identity and reference counting.
#pragma once

#include <cstdint>

#include "keystone/framework/MemoryAllocatorInterfaces.h"

class CWBufferBytes : public IWBuffer {
public:
    HRESULT GetUserData(void** out) override;
    HRESULT SetUserData(void* value) override;
    HRESULT GetDataLen(uint32_t* out) override;
    HRESULT SetDataLen(uint32_t length) override;
    HRESULT GetBufferLen(uint32_t* out) override;
    HRESULT GetBuffer(uint8_t** out) override;
    HRESULT SetData(const void* data, uint32_t length) override;
    HRESULT AppendData(const void* data, uint32_t length) override;

protected:
    CWBufferBytes(uint8_t* data = nullptr, uint32_t capacity = 0) : m_pData(data), m_nCapacity(capacity) {}
    ~CWBufferBytes() = default;

    // Points the buffer at `length` bytes at `data`, all of them in use.
    void Attach(uint8_t* data, uint32_t length) {
        m_pData = data;
        m_nCapacity = m_nDataLen = length;
    }
    // No data in use and no user value.
    void ClearUse() {
        m_nDataLen = 0;
        m_pUserData = nullptr;
    }
    uint32_t Capacity() const { return m_nCapacity; }

private:
    uint8_t* m_pData;
    uint32_t m_nCapacity;
    uint32_t m_nDataLen = 0;
    void* m_pUserData = nullptr;
};
