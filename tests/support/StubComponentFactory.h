// The stand-in component factory of tests and benches: it is never counted, makes no component
// and answers no interface. A stand-in that hands out services overrides QueryInterface.
#pragma once

#include "keystone/framework/ComponentFactory.h"

namespace kvtest {

class StubComponentFactory : public IComponentFactory {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (!out) return E_POINTER;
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
};

}  // namespace kvtest
