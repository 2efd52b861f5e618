#include "keystone/framework/ComponentDll.h"

#include "keystone/framework/FrameworkIds.h"

HRESULT CPDllCreateComponent2(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                              IComponentFactory* factory, void** out, const ComponentTemplate* rows,
                              int32_t count) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object counts its interfaces on the outer object, so the one reference
    // it can hand its creator is the inner identity; any other interface would be left
    // pointing into an object destroyed by the release below.
    if (outer && iid != IID_IUnknown) return E_INVALIDARG;

    const ComponentTemplate* row = nullptr;
    for (int32_t i = 0; rows && i < count; ++i) {
        if (rows[i].clsid && rows[i].create && *rows[i].clsid == clsid) {
            row = &rows[i];
            break;
        }
    }
    if (!row) return E_FAIL;

    HRESULT result = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = row->create(outer, factory, &result);
    if (!object) return FAILED(result) ? result : E_OUTOFMEMORY;
    if (FAILED(result)) {
        delete object;
        return result;
    }
    object->NonDelegatingAddRef();
    result = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return result;
}

HRESULT CPDllCanUnloadNow() {
    return FRAMEWORKSDK::CFrameBaseObject::ObjectsActive() == 0 ? S_OK : S_FALSE;
}
