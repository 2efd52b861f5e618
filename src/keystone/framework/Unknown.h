// IUnknown: the three operations every interface of the system begins with.
// Whoever receives an interface pointer owns one reference and releases it.
#pragma once

#include <cstdint>

#include "keystone/framework/Guid.h"
#include "keystone/framework/ResultCodes.h"

class IUnknown {
public:
    // Stores one reference to the interface `iid` in `*out`, or null with a failure.
    virtual HRESULT QueryInterface(const _GUID& iid, void** out) = 0;
    // The counts returned are informational only.
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Objects are destroyed by their last Release, never through an interface pointer.
    ~IUnknown() = default;
};
