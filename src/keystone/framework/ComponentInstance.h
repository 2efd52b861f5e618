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

}  // namespace FRAMEWORKSDK
