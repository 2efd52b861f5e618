/*
 * Plugs the session manager into the component framework. The registry passes a table to
 * PMDll_SessionManager, which fills it with the four entry functions below; through them the
 * framework reads the template row and creates components. Creation and unloading share one flag:
 * a creation that registers the logger sets it, and an unload query answered with S_OK clears it
 * and releases the logger.
 */
#include "keystone/sessionmanager/SessionManagerModule.h"

#include <atomic>

#include "keystone/framework/PNLogGlobals.h"
#include "keystone/sessionmanager/SessionLog.h"
#include "keystone/sessionmanager/SessionManager.h"

namespace {
// Logger mode of the module's levelled log: a file of its own.
constexpr int kLoggerModeFile = 1;
// Set when this module's "PMNet" won the module-wide logger, so only then is it released.
std::atomic<bool> g_bOwnLogger{false};
}  // namespace

const char kSessionManagerVersionText[] = "03.08.05.03";

const ComponentTemplate g_ComponentTemplates_SessionManager[] = {
    {"SessionManager2", &CLSID_SessionManager2, nullptr, SESSIONMGR::CWSessionManager::CreateInstance},
};
const int32_t g_cComponentTemplates_SessionManager = static_cast<int32_t>(
    sizeof g_ComponentTemplates_SessionManager / sizeof g_ComponentTemplates_SessionManager[0]);

HRESULT PMDll_SessionManager(ComponentDll* table) {
    if (!table) return E_POINTER;
    // Checked before the first write, so a table of another size is left untouched.
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_SessionManager;
    table->GetComponentObject = WDllGetComponentObject_SessionManager;
    table->CanUnloadNow = WDllCanUnloadNow_SessionManager;
    table->CreateComponent = WDllCreateComponent_SessionManager;
    return S_OK;
}

HRESULT WDllGetInfo_SessionManager(uint32_t* version, uint32_t* classCount, uint32_t* reserved) {
    if (version) *version = kComponentModuleVersion;
    // A literal, unlike the computed row count: adding a template row means changing it too.
    if (classCount) *classCount = 1;
    if (reserved) *reserved = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_SessionManager(const ComponentTemplate** rows, int32_t* count) {
    if (rows) *rows = g_ComponentTemplates_SessionManager;
    if (count) *count = g_cComponentTemplates_SessionManager;
    return S_OK;
}

HRESULT WDllCanUnloadNow_SessionManager() {
    const HRESULT hr = CPDllCanUnloadNow();
    // exchange reads and clears the flag in one step, so two threads asking at once release the
    // logger once.
    if (hr == S_OK && g_bOwnLogger.exchange(false)) FWReleasePNLogger();
    return hr;
}

HRESULT WDllCreateComponent_SessionManager(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                           IComponentFactory* factory, void** out) {
    // A null factory or a result other than S_OK does not stop the creation, and leaves the flag
    // as an earlier call set it.
    if (factory && FWInitPNLogger(factory, "PMNet", kLoggerModeFile) == S_OK) g_bOwnLogger = true;
    SESSION_LOG("Create SessionManager Component,Version = %s.\n", kSessionManagerVersionText);
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_SessionManager,
                                 g_cComponentTemplates_SessionManager);
}
