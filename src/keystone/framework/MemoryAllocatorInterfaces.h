// The framework's pooled byte buffers as components: IWBuffer, a reference-counted buffer of a
// fixed capacity, and IMemoryAllocator, the pool that hands them out zero-filled.
#pragma once

#include <cstdint>

#include "keystone/framework/Unknown.h"

class IWBuffer : public IUnknown {
public:
    // Getters answer 0x80004003 for a null out pointer; setters answer 0.
    virtual HRESULT GetUserData(void** out) = 0;
    virtual HRESULT SetUserData(void* value) = 0;
    virtual HRESULT GetDataLen(uint32_t* out) = 0;
    // Stored as given; callers keep it within the capacity.
    virtual HRESULT SetDataLen(uint32_t length) = 0;
    virtual HRESULT GetBufferLen(uint32_t* out) = 0;
    virtual HRESULT GetBuffer(uint8_t** out) = 0;
    // Copies `length` bytes to the start; 0x8007000E (nothing changed) beyond the capacity.
    virtual HRESULT SetData(const void* data, uint32_t length) = 0;
    // Copies after the current data; 0x8007000E (nothing changed) beyond the capacity.
    virtual HRESULT AppendData(const void* data, uint32_t length) = 0;

protected:
    ~IWBuffer() = default;
};

class IMemoryAllocator : public IUnknown {
public:
    // Stores a zero-filled buffer of at least `size` bytes, holding one reference, in `*out`.
    // 0x8007000E above the pool's maximum or when memory is short; 0x80004003 for null `out`.
    virtual HRESULT Alloc(uint32_t size, IWBuffer** out) = 0;

protected:
    ~IMemoryAllocator() = default;
};

// The pool's second interface (IID_IMemoryAllocator2, answered by the framework's pool): for
// callers that write every byte they later read or send, such as packets built or assembled
// whole, the fill of the whole class with zeros is left out.
class IMemoryAllocator2 : public IMemoryAllocator {
public:
    // As Alloc, except that the bytes are left as the buffer's last user left them.
    virtual HRESULT AllocUninitialized(uint32_t size, IWBuffer** out) = 0;

protected:
    ~IMemoryAllocator2() = default;
};
