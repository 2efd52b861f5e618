/*
 * Wraps the process's single framework object in plain functions and publishes them through a
 * ComponentDll table. PMDll_FrameWork fills the table; a start through it creates g_pFrameWork,
 * DllGetInterface_FrameWork then reads interfaces from that object, and the release function
 * destroys it. The pointer has no lock, so a start or release must not overlap other calls that
 * use it.
 */
#include "keystone/framework/FrameWorkModule.h"

#include <new>

#include "keystone/framework/FrameWorkObject.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/FrameworkLog.h"

CFrameWorkObject* g_pFrameWork = nullptr;

const char kFrameWorkVersionText[] = "03.08.05.03";

const ComponentTemplate g_ComponentTemplates_FrameWork[] = {
    {"FrameWorkObject", &CLSID_FrameWork, nullptr, CFrameWorkObject::CreateInstance},
};
const int32_t g_cComponentTemplates_FrameWork =
    static_cast<int32_t>(sizeof g_ComponentTemplates_FrameWork / sizeof g_ComponentTemplates_FrameWork[0]);

HRESULT PMDll_FrameWork(ComponentDll* table) {
    if (!table) return E_POINTER;
    // Checked before the first write, so a refused table stays as the caller left it. The
    // component registry offers kComponentDllBasicSize and is turned away here.
    if (table->size != kComponentDllExtendedSize) return E_FAIL;
    table->GetInfo = DllGetInfo_FrameWork;
    table->GetComponentObject = DllGetComponentObject_FrameWork;
    table->CanUnloadNow = DllCanUnloadNow_FrameWork;
    table->CreateComponent = DllCreateComponent_FrameWork;
    table->InitFrameWork = DllInitFrameWork_FrameWork;
    table->ReleaseFrameWork = DllReleaseFrameWork_FrameWork;
    table->GetInterface = DllGetInterface_FrameWork;
    return S_OK;
}

HRESULT DllGetInfo_FrameWork(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    if (second) *second = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT DllGetComponentObject_FrameWork(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_FrameWork;
    if (count) *count = g_cComponentTemplates_FrameWork;
    return S_OK;
}

HRESULT DllCanUnloadNow_FrameWork() {
    return CPDllCanUnloadNow();
}

HRESULT DllCreateComponent_FrameWork(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                     IComponentFactory* factory, void** out) {
    FRAMEWORKSDK::FrameworkLog(FRAMEWORKSDK::kFrameworkLogLevel, "Create framework Component,Version = %s.\n",
                               kFrameWorkVersionText);
    // The only template row creates through CFrameWorkObject::CreateInstance, which returns null,
    // so no second framework object comes from this path.
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_FrameWork,
                                 g_cComponentTemplates_FrameWork);
}

HRESULT DllInitFrameWork_FrameWork(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath) {
    if (!g_pFrameWork) {
        // The object is kept when its start fails: its own flags then tell the next call to undo
        // the unfinished start and run it again.
        g_pFrameWork = new (std::nothrow) CFrameWorkObject(nullptr);
        if (!g_pFrameWork) return E_OUTOFMEMORY;
    }
    // Returns 0 at once when the object is already started.
    return g_pFrameWork->InitFrameWork(runserver, componentPath, logPath);
}

HRESULT DllReleaseFrameWork_FrameWork() {
    if (g_pFrameWork) {
        g_pFrameWork->ReleaseFrameWork();
        // The destructor calls ReleaseFrameWork once more and finds the flags already cleared.
        // Nulling the pointer afterwards lets a later start build a fresh object.
        delete g_pFrameWork;
        g_pFrameWork = nullptr;
    }
    return S_OK;
}

HRESULT DllGetInterface_FrameWork(const _GUID& iid, void** out) {
    if (!g_pFrameWork) return E_UNEXPECTED;
    return g_pFrameWork->NonDelegatingQueryInterface(iid, out);
}
