// IComponentFactory: creates any registered component class by class id. The framework
// object implements it and also hands out the framework services through QueryInterface.
#pragma once

#include <cstdint>

#include "keystone/framework/Unknown.h"

// Called by EnumCategory once per class of the category; its result is ignored.
using EnumCategoryCallback = int (*)(const _GUID& catid, const _GUID& clsid, uint64_t user);

class IComponentFactory : public IUnknown {
public:
    // Creates a component of class `clsid` aggregated under `outer` (may be null) and stores
    // one reference to its interface `iid` in `*out`. An aggregated creation must ask for
    // IID_IUnknown. Unknown class: 0x80004005.
    virtual HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) = 0;
    // Calls `callback` for every registered class of category `catid`, in registration order.
    virtual HRESULT EnumCategory(const _GUID& catid, EnumCategoryCallback callback, uint64_t user) = 0;

protected:
    ~IComponentFactory() = default;
};
