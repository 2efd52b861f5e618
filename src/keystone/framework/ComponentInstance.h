// The creation function that the template rows of the modules share. A component is built with
// (outer, factory, &result) when it reports its own construction result, else with
// (outer, factory), which succeeds only with a factory. A component whose result is a failure
// is destroyed; without a place for the result nothing is made.
#pragma once

#include <new>
#include <type_traits>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"

namespace FRAMEWORKSDK {

template <class T>
INonDelegatingUnknown* CreateComponentInstance(IUnknown* outer, IComponentFactory* factory, HRESULT* result) {
    if (!result) return nullptr;
    HRESULT hr = E_FAIL;
    T* object = nullptr;
    if constexpr (std::is_constructible_v<T, IUnknown*, IComponentFactory*, HRESULT*>) {
        object = new (std::nothrow) T(outer, factory, &hr);
    } else {
        object = new (std::nothrow) T(outer, factory);
        hr = factory ? S_OK : E_FAIL;
    }
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = hr;
    if (FAILED(hr)) {
        delete static_cast<INonDelegatingUnknown*>(object);
        return nullptr;
    }
    return object;
}

// Asks `from` for `iid` and, on success, puts the answer in `*slot` in place of the interface
// held there before, which is released. On failure `*slot` is left as it was.
template <class I>
HRESULT ReplaceInterface(IUnknown* from, const _GUID& iid, I** slot) {
    if (!from) return E_FAIL;
    void* out = nullptr;
    const HRESULT hr = from->QueryInterface(iid, &out);
    if (FAILED(hr)) return hr;
    if (*slot) (*slot)->Release();
    *slot = static_cast<I*>(static_cast<IUnknown*>(out));
    return S_OK;
}

}  // namespace FRAMEWORKSDK
