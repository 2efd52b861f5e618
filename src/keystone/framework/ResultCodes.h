// Result codes of every component operation: 0 success, negative failure.
#pragma once

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
// Success with the answer "no" (a module's unload check while objects are alive).
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
// Failure; also the answer for an unknown class id.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// Would block (session layer).
constexpr HRESULT E_PENDING = static_cast<HRESULT>(0x8000000Au);
// Unexpected state: a service not started, the framework object missing.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// Out of memory; also a buffer too small or a size above a pool's maximum.
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
