// The creation function the device module's components share: a component whose construction
// reports a failure is deleted, and null is given.
#pragma once

#include <new>

#include "keystone/framework/FrameUnknown.h"

namespace WAVDevice {

template <class Component>
FRAMEWORKSDK::INonDelegatingUnknown* CreateComponentInstance(IUnknown* outer, IComponentFactory* factory,
                                                             HRESULT* result) {
    if (!result) return nullptr;
    auto* component = new (std::nothrow) Component(outer, factory, result);
    if (!component) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (FAILED(*result)) {
        delete component;
        return nullptr;
    }
    return component;
}

}  // namespace WAVDevice
