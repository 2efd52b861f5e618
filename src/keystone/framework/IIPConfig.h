// The list of the machine's local IPv4 addresses, as dotted texts in a fixed order.
// Filled once at start-up; readers and writers do not run at the same time.
#pragma once

#include <cstdint>

#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/Unknown.h"

class IIPConfig : public IUnknown {
public:
    // Adds (mode 1), removes (2) or replaces the list with (3) the ";"-separated items of
    // `text` that read as IPv4 addresses or contain a "."; empty items are ignored.
    // E_POINTER for null text; E_INVALIDARG when no item is accepted or for another mode
    // (the list is then unchanged).
    virtual HRESULT SetIPList(const char* text, int32_t mode) = 0;
    // Writes the entries that fit, each followed by ";", as one NUL-terminated text of at most
    // `size` bytes; an entry too long for the room left is skipped. E_POINTER for null buffer.
    virtual HRESULT GetIPList(char* buffer, uint32_t size) = 0;

protected:
    ~IIPConfig() = default;
};
