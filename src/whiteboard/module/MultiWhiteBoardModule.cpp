/*
 * Publishes two component classes to the framework. A constant table pairs each class id with the
 * function that creates its object, and the entry functions hand that table out or pass it to
 * shared helpers. PMDll_MultiWhiteBoard fills a caller's ComponentDll, through which the other
 * four functions are then reached.
 */
#include "whiteboard/module/MultiWhiteBoardModule.h"

#include "interfaces/IScreenPaint.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "whiteboard/annotation/ScreenPaintImp.h"
#include "whiteboard/multiwb/MultiWhiteBoard.h"

const ComponentTemplate g_ComponentTemplates_MultiWhiteBoard[] = {
    {"MultiWhiteBoard", &CLSID_WMultiWhiteBoard, nullptr, &CMultiWhiteBoard::CreateInstance},
    {"ScreenPaint", &CLSID_WScreenPaint, nullptr, &ScreenPaintImp::CreateInstance},
};
// Derived from the table, so a new row is counted without a second edit; the two rows above give
// 2.
const int32_t g_cComponentTemplates_MultiWhiteBoard = static_cast<int32_t>(
    sizeof g_ComponentTemplates_MultiWhiteBoard / sizeof g_ComponentTemplates_MultiWhiteBoard[0]);

HRESULT PMDll_MultiWhiteBoard(ComponentDll* table) {
    if (!table) return E_POINTER;
    // Compared before the first write, since a table of another size may not have these pointers
    // at the same offsets.
    if (table->size != kComponentDllBasicSize) return E_FAIL;
    table->GetInfo = WDllGetInfo_MultiWhiteBoard;
    table->GetComponentObject = WDllGetComponentObject_MultiWhiteBoard;
    table->CanUnloadNow = WDllCanUnloadNow_MultiWhiteBoard;
    table->CreateComponent = WDllCreateComponent_MultiWhiteBoard;
    return S_OK;
}

HRESULT WDllGetInfo_MultiWhiteBoard(uint32_t* version, uint32_t* second, uint32_t* third) {
    if (version) *version = kComponentModuleVersion;
    if (second) *second = 1;
    if (third) *third = 0;
    return S_OK;
}

HRESULT WDllGetComponentObject_MultiWhiteBoard(const ComponentTemplate** rows, int32_t* count) {
    // The rows have static storage, so the caller has nothing to free.
    if (rows) *rows = g_ComponentTemplates_MultiWhiteBoard;
    if (count) *count = g_cComponentTemplates_MultiWhiteBoard;
    return S_OK;
}

HRESULT WDllCanUnloadNow_MultiWhiteBoard() {
    return CPDllCanUnloadNow();
}

HRESULT WDllCreateComponent_MultiWhiteBoard(const _GUID& clsid, const _GUID& iid, IUnknown* outer,
                                            IComponentFactory* factory, void** out) {
    return CPDllCreateComponent2(clsid, iid, outer, factory, out, g_ComponentTemplates_MultiWhiteBoard,
                                 g_cComponentTemplates_MultiWhiteBoard);
}
