// The services a session manager takes from its factory (socket layer, buffer pool, timers),
// started for a benchmark program and released at its end.
#pragma once

#include <cstdint>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/TimerAllocator.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "keystone/wnetwork/WNetwork.h"

// Stands in for the component factory: a session manager asks it for the three services through
// QueryInterface. It is owned by plain scope and not by reference count, so it must outlive every
// manager that was given it.
class BenchServices final : public IComponentFactory {
public:
    // `maxUdp` is the number of UDP sockets the socket layer may hold.
    explicit BenchServices(uint32_t maxUdp)
        : network_(new CFWNetwork(nullptr)), memory_(new CMemoryAllocator(nullptr, nullptr)) {
        // One reference is held on each service for the life of this object; the destructor gives
        // it back.
        network_->NonDelegatingAddRef();
        memory_->NonDelegatingAddRef();
        memory_->Init2(128, 0x800000, 10);
        timers_ = new CTimerAllocator(nullptr);
        timers_->NonDelegatingAddRef();
        timers_->StartTimer(0);
        WNET_Init(1, 1, 1000, maxUdp, nullptr);
    }
    // The socket layer and the timer go down before the objects are released, so neither is still
    // running when its services disappear.
    ~BenchServices() {
        WNET_Release();
        timers_->StopTimer();
        timers_->NonDelegatingRelease();
        memory_->NonDelegatingRelease();
        network_->NonDelegatingRelease();
    }
    // Borrowed pointers: no reference is added, so they are valid only while this object lives.
    IMemoryAllocator* memory() { return memory_; }
    IWNetwork* network() { return network_; }
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (iid == IID_IWNetwork) return network_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_IMemoryAllocator) return memory_->NonDelegatingQueryInterface(iid, out);
        if (iid == IID_ITimerAllocator) return timers_->NonDelegatingQueryInterface(iid, out);
        return E_NOINTERFACE;
    }
    // The constant count means that releasing the factory never deletes it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID&, const _GUID&, IUnknown*, void**) override { return E_FAIL; }
    // Reports success without calling the callback, so each category looks empty.
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }

private:
    CFWNetwork* network_;
    CMemoryAllocator* memory_;
    CTimerAllocator* timers_;
};
