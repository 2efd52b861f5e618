/*
 * Connects the FileManager component to the framework's registry through plain entry functions.
 * PMDll_FileManager hands out the addresses of the other entry functions, and those answer from
 * one static template table: the listing function returns the table itself, and creation passes it
 * to the framework's shared creator. The unload question also goes to shared framework code, so no
 * count of live objects is kept here.
 */
#include "file/filemanager/FileManagerModule.h"

#include "file/filemanager/FileManager.h"
#include "keystone/framework/FrameLog.h"

namespace {

// Level and output of the "filemanager" log.
constexpr int kFileManagerLogLevel = 3;
constexpr int kFileManagerLogMode = 2;

}  // namespace

const ComponentTemplate g_ComponentTemplates_FileManager[] = {
    {"FileManager", &CLSID_FileManager2, nullptr, &CFileManager::CreateInstance},
};
const int32_t g_cComponentTemplates_FileManager =
    static_cast<int32_t>(sizeof g_ComponentTemplates_FileManager / sizeof g_ComponentTemplates_FileManager[0]);

HRESULT PMDll_FileManager(ComponentDll* table) {
    if (!table) return E_POINTER;
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_FileManager;
    table->GetComponentObject = WDllGetComponentObject_FileManager;
    table->CanUnloadNow = WDllCanUnloadNow_FileManager;
    table->CreateComponent = WDllCreateComponent_FileManager;
    return S_OK;
}

HRESULT WDllGetInfo_FileManager(uint32_t* version, uint32_t* componentCount, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    // A literal, not g_cComponentTemplates_FileManager, so a second template row needs this number
    // raised as well.
    if (componentCount) *componentCount = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_FileManager(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_FileManager;
    if (count) *count = g_cComponentTemplates_FileManager;
    return S_OK;
}

HRESULT WDllCanUnloadNow_FileManager() {
    return CPDllCanUnloadNow();
}

HRESULT WDllCreateComponent_FileManager(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                        IComponentFactory* factory, void** out) {
    // Runs on each creation request, ahead of the creator, so the log is set up before a component
    // exists.
    FWInitLogger(factory, L"filemanager", kFileManagerLogLevel, kFileManagerLogMode);
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_FileManager,
                                 g_cComponentTemplates_FileManager);
}
