// The factory a document-library component is made on in the peer tests and the benchmark:
// the given services for everything else, and the real file-transfer component for
// CLSID_FileMP2.
#pragma once

#include "file/filemp/FileMP.h"
#include "keystone/framework/ComponentFactory.h"

namespace fmtest {

class FileMPFactory final : public IComponentFactory {
public:
    explicit FileMPFactory(IComponentFactory* services) : services_(services) {}
    HRESULT QueryInterface(const _GUID& iid, void** out) override { return services_->QueryInterface(iid, out); }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(clsid == CLSID_FileMP2)) return E_FAIL;
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object = CFileMP::CreateInstance(outer, this, &hr);
        if (!object) return hr;
        object->NonDelegatingAddRef();
        hr = object->NonDelegatingQueryInterface(iid, out);
        object->NonDelegatingRelease();
        return hr;
    }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return S_OK; }

private:
    IComponentFactory* services_;
};

}  // namespace fmtest
