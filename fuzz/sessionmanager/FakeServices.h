// What the session-layer targets share: the framework services a session manager takes from
// its factory, with a socket layer that never touches the network. Its sends are recorded,
// its socket operations do nothing, and the network events a target makes (Recv) are freed
// through it like the layer's own, so a target can tell that none was lost or freed twice.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/wnetwork/FWNetwork.h"

namespace fuzzsession {

class FakeNetwork final : public CFWNetwork {
public:
    struct Sent {
        bool tcp;
        uint32_t sock;
        uint32_t ip;
        uint16_t port;
        std::vector<uint8_t> bytes;
    };

    FakeNetwork() : CFWNetwork(nullptr) { NonDelegatingAddRef(); }

    // A received event of `code` on `sock` carrying a copy of `bytes`.
    WNET_EVENT* Recv(uint32_t code, uint32_t sock, const uint8_t* bytes, size_t length, uint32_t remoteIp,
                     uint16_t remotePort, uint64_t userData = 0) {
        auto* event = new WNET_EVENT{};
        event->event = code;
        event->sockId = sock;
        event->data = length ? new uint8_t[length] : nullptr;
        if (length) std::memcpy(event->data, bytes, length);
        event->dataLen = uint32_t(length);
        event->remoteIp = remoteIp;
        event->remotePort = remotePort;
        event->localIp = 0x0100007F;
        event->localPort = 9000;
        event->userData = userData;
        ++live_;
        return event;
    }
    // Events made by Recv and not freed yet.
    int Live() const { return live_; }
    std::vector<Sent>& Sends() { return sent_; }

    uint32_t TCP_FreeMsg(uint32_t, WNET_EVENT* event) override { return Free(event); }
    uint32_t UDP_FreeMsg(uint32_t, WNET_EVENT* event) override { return Free(event); }
    uint32_t TCP_Send(uint32_t id, char* data, int length) override {
        return Record(true, id, 0, 0, data, length);
    }
    uint32_t UDP_Send(uint32_t id, char* data, int length, uint32_t ip, uint16_t port) override {
        return Record(false, id, ip, port, data, length);
    }
    uint32_t TCP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return WNET_OK; }
    uint32_t TCP_PauseRead(uint32_t, signed char) override { return WNET_OK; }
    uint32_t TCP_SetUserData(uint32_t, uint64_t) override { return WNET_OK; }
    uint32_t TCP_Close(uint32_t) override { return WNET_OK; }
    uint32_t UDP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return WNET_OK; }
    uint32_t UDP_SetUserData(uint32_t, uint64_t) override { return WNET_OK; }
    uint32_t UDP_Close(uint32_t) override { return WNET_OK; }
    WNET_EVENT* TCP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    WNET_EVENT* UDP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }

private:
    uint32_t Free(WNET_EVENT* event) {
        if (!event) return WNET_OK;
        if (--live_ < 0) std::abort();
        delete[] event->data;
        delete event;
        return WNET_OK;
    }
    uint32_t Record(bool tcp, uint32_t sock, uint32_t ip, uint16_t port, const char* data, int length) {
        const auto* p = reinterpret_cast<const uint8_t*>(data);
        sent_.push_back(Sent{tcp, sock, ip, port, std::vector<uint8_t>(p, p + length)});
        return WNET_OK;
    }

    int live_ = 0;
    std::vector<Sent> sent_;
};

// The factory as the session layer sees it: the fake network, a buffer pool and the timers.
class FakeServices final : public IComponentFactory {
public:
    FakeServices() {
        memory_ = new CMemoryAllocator(nullptr, nullptr);
        memory_->NonDelegatingAddRef();
        memory_->Init2(128, 0x800000, 10);
        timers_ = new CTimerAllocator(nullptr);
        timers_->NonDelegatingAddRef();
    }
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeNetwork& network() { return *network_; }
    IMemoryAllocator* memory() { return memory_; }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IWNetwork) return network_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_IMemoryAllocator) return memory_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_ITimerAllocator) return timers_->NonDelegatingQueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID&, const _GUID&, IUnknown*, void** out) override {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }

private:
    FakeNetwork* network_ = new FakeNetwork();
    CMemoryAllocator* memory_;
    CTimerAllocator* timers_;
};

}  // namespace fuzzsession
