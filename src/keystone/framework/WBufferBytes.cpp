/*
 * Keeps a data length and a user value beside a block of bytes that the derived class supplies.
 * The block is not allocated, grown or freed here, so a write that does not fit is refused whole,
 * with data and length left as they were.
 */
#include "keystone/framework/WBufferBytes.h"

#include <cstring>

HRESULT CWBufferBytes::GetUserData(void** out) {
    if (!out) return E_POINTER;
    *out = m_pUserData;
    return S_OK;
}

HRESULT CWBufferBytes::SetUserData(void* value) {
    m_pUserData = value;
    return S_OK;
}

HRESULT CWBufferBytes::GetDataLen(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_nDataLen;
    return S_OK;
}

HRESULT CWBufferBytes::SetDataLen(uint32_t length) {
    m_nDataLen = length;
    return S_OK;
}

HRESULT CWBufferBytes::GetBufferLen(uint32_t* out) {
    if (!out) return E_POINTER;
    *out = m_nCapacity;
    return S_OK;
}

// Hands out the block itself, not a copy; writing through it leaves the data length unchanged
// until SetDataLen is called.
HRESULT CWBufferBytes::GetBuffer(uint8_t** out) {
    if (!out) return E_POINTER;
    *out = m_pData;
    return S_OK;
}

HRESULT CWBufferBytes::SetData(const void* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (!m_pData || length > m_nCapacity) return E_OUTOFMEMORY;
    std::memmove(m_pData, data, length);
    m_nDataLen = length;
    return S_OK;
}

// With a capacity of 100 and 90 bytes in use, 10 more fit exactly and 11 are refused.
HRESULT CWBufferBytes::AppendData(const void* data, uint32_t length) {
    if (!data) return E_POINTER;
    if (!m_pData) return E_OUTOFMEMORY;
    // Computed in 64 bits so that a huge length cannot wrap past the check.
    if (uint64_t(m_nDataLen) + length > m_nCapacity) return E_OUTOFMEMORY;
    std::memmove(m_pData + m_nDataLen, data, length);
    m_nDataLen += length;
    return S_OK;
}
