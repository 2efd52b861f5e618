// A sharing host component made through its creation function, as the framework makes it,
// for the component tests.
#pragma once

#include "appshare/host/VncHostMP.h"

namespace kvtest {

// The component's IVncHostMP with one reference, or null when it could not be made.
inline IVncHostMP* createHostComponent(IComponentFactory* factory) {
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = CVncHostMP::CreateInstance(nullptr, factory, &hr);
    if (!object) return nullptr;
    object->NonDelegatingAddRef();
    void* out = nullptr;
    const HRESULT found = object->NonDelegatingQueryInterface(IID_IVncHostMP, &out);
    object->NonDelegatingRelease();
    return found == S_OK ? static_cast<IVncHostMP*>(static_cast<IUnknown*>(out)) : nullptr;
}

}  // namespace kvtest
