/*
 * Starts and stops the process's one framework through a table of function pointers. Both public
 * starts build a UTF-8 search text and log path and hand them to InternalInitFrameWork, which has
 * the framework module fill the table, turns the texts back into wide ones, starts the framework
 * and asks it for the factory. g_bFrameworkInitialized is set only after that last step; a set
 * flag makes a further start return at once, a clear one makes release do nothing. It has no lock,
 * so both belong on one thread.
 */
#include "keystone/framework/FrameWork.h"

#include <string>

#include "keystone/baselib/WDirectory.h"
#include "keystone/baselib/WStringConvert.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/framework/FrameworkIds.h"

bool g_bFrameworkInitialized = false;
ComponentDll g_FrameWorkDllInterface = {};

namespace {

// Buffer sizes, terminator included, of the start texts.
constexpr int kSearchTextMax = 2048;
constexpr int kLogPathMax = 256;

// Converts to UTF-8 into at most `size` bytes; empty when null or not convertible.
std::string toUtf8(const wchar_t* text, int size) {
    if (!text) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    if (WBASELIB::ConvertUnicodeToUtf8(text, &out[0], size) == 0) return std::string();
    // The forced terminator makes the length scan below end inside the buffer whatever the
    // conversion left in the last byte; a search text keeps at most 2047 bytes.
    out.back() = '\0';
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::wstring toWide(const char* text, int size) {
    if (!text || !*text) return std::wstring();
    std::wstring out(static_cast<size_t>(size), L'\0');
    if (WBASELIB::ConvertUtf8ToUnicode(text, &out[0], size) == 0) return std::wstring();
    out.back() = L'\0';
    out.resize(std::char_traits<wchar_t>::length(out.c_str()));
    return out;
}

// The data folder, ";" and the component folder, cut to the search text's buffer.
std::string searchText(const wchar_t* componentPath) {
    std::string text = WBASELIB::GetModulePath();
    if (componentPath) text += ";" + toUtf8(componentPath, kSearchTextMax);
    // The limit counts the terminator: 2048 characters or more are cut to 2047. The cut falls on
    // the end, so the component folder loses its tail first.
    if (text.size() >= static_cast<size_t>(kSearchTextMax)) text.resize(kSearchTextMax - 1);
    return text;
}

}  // namespace

HRESULT FWInitFrameWorkFromPath(int8_t runserver, const wchar_t* componentPath, const wchar_t* logPath,
                                IComponentFactory** factory) {
    if (!componentPath) return E_INVALIDARG;
    const std::string search = searchText(componentPath);
    const std::string log = toUtf8(logPath, kLogPathMax);
    return InternalInitFrameWork(runserver, search.c_str(), log.c_str(), factory);
}

HRESULT FWInitFrameWorkFromEnv(int8_t runserver, const wchar_t* /*unused*/, const wchar_t* logPath,
                               IComponentFactory** factory) {
    const std::string search = searchText(nullptr);
    const std::string log = toUtf8(logPath, kLogPathMax);
    return InternalInitFrameWork(runserver, search.c_str(), log.c_str(), factory);
}

HRESULT InternalInitFrameWork(int8_t runserver, const char* searchText, const char* logPathUtf8,
                              IComponentFactory** factory) {
    if (g_bFrameworkInitialized) return S_OK;

    g_FrameWorkDllInterface = ComponentDll{};
    // The size has to be set before the call: PMDll_FrameWork compares it and fills nothing when
    // it differs.
    g_FrameWorkDllInterface.size = kComponentDllExtendedSize;
    HRESULT hr = PMDll_FrameWork(&g_FrameWorkDllInterface);
    if (FAILED(hr)) return hr;
    // A table without its start function cannot start anything.
    if (!g_FrameWorkDllInterface.InitFrameWork || !g_FrameWorkDllInterface.GetInterface) return E_UNEXPECTED;

    // A null search text stays null: the framework object refuses a start without a folder.
    const std::wstring search = toWide(searchText, kSearchTextMax);
    const std::wstring log = toWide(logPathUtf8, kLogPathMax);
    hr = g_FrameWorkDllInterface.InitFrameWork(runserver, searchText ? search.c_str() : nullptr, log.c_str());
    if (FAILED(hr)) return hr;

    void* answer = nullptr;
    // A null factory is passed on as a null out pointer, which the framework object answers with
    // E_POINTER, so the assignment through factory below is not reached.
    hr = g_FrameWorkDllInterface.GetInterface(IID_IComponentFactory, factory ? &answer : nullptr);
    if (SUCCEEDED(hr)) {
        *factory = static_cast<IComponentFactory*>(static_cast<IUnknown*>(answer));
        g_bFrameworkInitialized = true;
    }
    return hr;
}

HRESULT FWReleaseFrameWork() {
    if (g_bFrameworkInitialized) {
        if (g_FrameWorkDllInterface.ReleaseFrameWork) g_FrameWorkDllInterface.ReleaseFrameWork();
        g_bFrameworkInitialized = false;
    }
    return S_OK;
}
