// CIPConfig, the component behind IIPConfig. Created and filled (InitIPList) during the
// framework's start-up on the main thread; afterwards read by the session manager's listener.
// It has no lock: SetIPList and GetIPList are not called concurrently.
#pragma once

#include <string>
#include <vector>

#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/IIPConfig.h"

// Modes of SetIPList.
constexpr int32_t kIPListAdd = 1;
constexpr int32_t kIPListRemove = 2;
constexpr int32_t kIPListReplace = 3;

class CIPConfig : public IIPConfig, public FRAMEWORKSDK::CFrameUnknown {
public:
    CIPConfig(IUnknown* outer, IComponentFactory* factory);

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        return GetOwner()->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    // Replaces the list with the IPv4 addresses of the interfaces (getifaddrs), last
    // interface first, without 127.0.0.1 and 255.255.255.255. False when the interfaces
    // cannot be read (logged); the list is then empty.
    bool InitIPList();

    HRESULT SetIPList(const char* text, int32_t mode) override;
    HRESULT GetIPList(char* buffer, uint32_t size) override;

private:
    std::vector<std::string> m_IPList;
};
