// What a module publishes: the registration table its PMDll_<Module> entry fills, and the
// template rows that map its class ids to creation functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameUnknown.h"
#include "keystone/framework/Guid.h"
#include "keystone/framework/ResultCodes.h"

// Creates an object with reference count 0 aggregated under `outer`, or returns null. It may
// write a result code through `result`; a negative one makes the caller destroy the object.
using ComponentCreateFunc = FRAMEWORKSDK::INonDelegatingUnknown* (*)(IUnknown* outer,
                                                                     IComponentFactory* factory,
                                                                     HRESULT* result);

// One row of a module's g_ComponentTemplates_<Module>. A row without class id or creation
// function is skipped.
struct ComponentTemplate {
    const void* name;  // 8-bit or wide display text, never interpreted
    const _GUID* clsid;
    const _GUID* category;  // null: no category
    ComponentCreateFunc create;
};

// The registration table. The caller sets `size` to the table it passes: the basic table
// (size and the four standard functions) for an ordinary module, the whole table for the
// framework module.
struct ComponentDll {
    uint32_t size;
    HRESULT (*GetInfo)(uint32_t* version, uint32_t* second, uint32_t* third);
    HRESULT (*GetComponentObject)(const ComponentTemplate** rows, int32_t* count);
    // 0 when the module holds no live object, 1 otherwise.
    HRESULT (*CanUnloadNow)();
    HRESULT(*CreateComponent)
    (const _GUID& clsid, const _GUID& iid, IUnknown* outer, IComponentFactory* factory, void** out);
    // Framework module only.
    HRESULT (*InitFrameWork)(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath);
    HRESULT (*ReleaseFrameWork)();
    HRESULT (*GetInterface)(const _GUID& iid, void** out);
};

constexpr uint32_t kComponentDllBasicSize = static_cast<uint32_t>(offsetof(ComponentDll, InitFrameWork));
constexpr uint32_t kComponentDllExtendedSize = static_cast<uint32_t>(sizeof(ComponentDll));

// The version every module reports through GetInfo; the registry refuses any other.
constexpr uint32_t kComponentModuleVersion = 0x1000001;

// A module's registration entry, PMDll_<Module>.
using ComponentEntry = HRESULT (*)(ComponentDll* table);

extern "C" {

// Creates a component of class `clsid` from the rows of one module and stores one reference
// to its interface `iid` in `*out` (null on every failure). Unknown class: 0x80004005.
HRESULT CPDllCreateComponent2(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                              IComponentFactory* factory, void** out, const ComponentTemplate* rows,
                              int32_t count);

// 0 when no framework object is alive in the process, else 1.
HRESULT CPDllCanUnloadNow();

}  // extern "C"
