/*
 * Makes the file-transfer component available to the framework: PMDll_FileMP fills the caller's
 * table with four entry points, which describe the module, hand out its one-row template list, or
 * pass unload and creation requests to the shared CPDll helpers.
 */
#include "file/filemp/FileMPModule.h"

#include "file/filemp/FileMP.h"

const ComponentTemplate g_ComponentTemplates_FileMP[] = {
    {"FileMP", &CLSID_FileMP2, nullptr, &CFileMP::CreateInstance},
};
const int32_t g_cComponentTemplates_FileMP =
    static_cast<int32_t>(sizeof g_ComponentTemplates_FileMP / sizeof g_ComponentTemplates_FileMP[0]);

HRESULT PMDll_FileMP(ComponentDll* table) {
    if (!table) return E_POINTER;
    // The caller sets the size beforehand; on a mismatch no entry is written.
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_FileMP;
    table->GetComponentObject = WDllGetComponentObject_FileMP;
    table->CanUnloadNow = WDllCanUnloadNow_FileMP;
    table->CreateComponent = WDllCreateComponent_FileMP;
    return S_OK;
}

HRESULT WDllGetInfo_FileMP(uint32_t* version, uint32_t* componentCount, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    // Written by hand, so it has to change together with the rows of the template table. Each
    // output may be null and is then skipped.
    if (componentCount) *componentCount = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_FileMP(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_FileMP;
    if (count) *count = g_cComponentTemplates_FileMP;
    return S_OK;
}

HRESULT WDllCanUnloadNow_FileMP() {
    return CPDllCanUnloadNow();
}

HRESULT WDllCreateComponent_FileMP(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                   IComponentFactory* factory, void** out) {
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_FileMP,
                                 g_cComponentTemplates_FileMP);
}
