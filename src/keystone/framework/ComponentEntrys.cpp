/*
 * Holds the process's list of module registration entries, which starts as the built-in one.
 * Setting replaces the whole list and getting returns a view into it, so a view must not be used
 * after a later set.
 */
#include "keystone/framework/ComponentEntrys.h"

#include <iterator>
#include <vector>

#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"

namespace {

const ComponentEntry g_ComponentEntrys[] = {PMDll_FrameWork};

std::vector<ComponentEntry>& installedEntries() {
    static std::vector<ComponentEntry> entries(std::begin(g_ComponentEntrys), std::end(g_ComponentEntrys));
    return entries;
}

}  // namespace

ComponentEntryTable FWGetComponentEntrys() {
    const std::vector<ComponentEntry>& entries = installedEntries();
    return {entries.data(), static_cast<int32_t>(entries.size())};
}

HRESULT FWSetComponentEntrys(const ComponentEntry* entries, int32_t count) {
    if (g_bFrameworkInitialized) return E_UNEXPECTED;
    if (!entries && count > 0) return E_POINTER;
    if (count < 0) return E_INVALIDARG;
    // Every entry is checked before the list is changed, so a rejected call leaves the previous
    // list intact.
    for (int32_t i = 0; i < count; ++i) {
        if (!entries[i]) return E_INVALIDARG;
    }
    if (!entries) {
        installedEntries().assign(std::begin(g_ComponentEntrys), std::end(g_ComponentEntrys));
    } else {
        installedEntries().assign(entries, entries + count);
    }
    return S_OK;
}
