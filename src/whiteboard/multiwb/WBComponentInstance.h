// The creation function of the whiteboard module's template rows: a component T built with
// (outer, factory, &result) is handed out when its result is a success, destroyed otherwise.
#pragma once

#include <new>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"

namespace wbmulti {

template <class T>
FRAMEWORKSDK::INonDelegatingUnknown* CreateComponentInstance(IUnknown* outer, IComponentFactory* factory,
                                                             HRESULT* result) {
    HRESULT hr = E_FAIL;
    auto* object = new (std::nothrow) T(outer, factory, &hr);
    if (result) *result = object ? hr : E_OUTOFMEMORY;
    if (object && FAILED(hr)) {
        delete static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(object);
        return nullptr;
    }
    return object;
}

}  // namespace wbmulti
