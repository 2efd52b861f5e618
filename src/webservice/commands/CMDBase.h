// The base of every web-service command: one SOAP operation with its request and response.
#pragma once

#include <cstdint>

class kvServiceHttpBindingProxy;

// A caller builds a command (often on its stack) with its request texts pointing at the
// caller's own buffers; the runner sends a deep copy made by Clone, which owns its texts.
class CCMDBase {
public:
    explicit CCMDBase(int32_t type) : m_type(type) {}
    virtual ~CCMDBase() = default;
    CCMDBase(const CCMDBase&) = delete;
    CCMDBase& operator=(const CCMDBase&) = delete;

    // Sends the request through `proxy` and fills the response: 0 on success, the proxy's
    // status otherwise, -1 without a proxy.
    virtual int SendReq(kvServiceHttpBindingProxy* proxy) = 0;
    // A new command of the same type owning copies of the request texts (an empty text is
    // copied as null); its response is at its defaults. Never null.
    virtual CCMDBase* Clone() = 0;

    // The command's type id (1 to 8, 11 to 15), fixed at construction.
    int32_t GetType() const { return m_type; }
    // True in a copy made by Clone.
    bool OwnsTexts() const { return m_ownsTexts; }

protected:
    void SetOwnsTexts() { m_ownsTexts = true; }

private:
    int32_t m_type;
    bool m_ownsTexts = false;
};
