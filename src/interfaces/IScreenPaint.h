// The screen-annotation overlay of the sharing user: local strokes over a still picture of the
// shared screen. Main thread only. Results are 32-bit codes (0 success) unless said otherwise.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

inline constexpr _GUID CLSID_WScreenPaint = {
    0x7B4CAE0A, 0xAA51, 0x47A1, {0xB4, 0x72, 0xA2, 0x12, 0xAA, 0xC9, 0xF1, 0xD6}};
inline constexpr _GUID IID_IScreenPaint = {
    0xA3CBEEFA, 0x9302, 0x4F35, {0x93, 0x6D, 0xFE, 0xBD, 0x40, 0x35, 0xE6, 0x0C}};

class IScreenPaint : public IUnknown {
public:
    virtual HRESULT Create(WBASE_NOTIFY* notify) = 0;
    virtual HRESULT Destroy() = 0;
    virtual HRESULT Show(int8_t show) = 0;
    virtual HRESULT SetLanguage(int language) = 0;
    virtual HRESULT EnablePaint(int8_t enable) = 0;
    // The stored enable flag.
    virtual int8_t EnablePaint() = 0;
    virtual HRESULT SetDrawTool(uint32_t tool) = 0;
    virtual uint32_t GetCurDrawTool() = 0;
    virtual HRESULT SetLineWidth(uint32_t width) = 0;
    virtual uint32_t GetLineWidth() = 0;
    virtual HRESULT SetLineStyle(uint32_t style) = 0;
    // Colours are 0x00BBGGRR.
    virtual HRESULT SetDrawColor(uint32_t colour) = 0;
    virtual uint32_t GetDrawColor() = 0;

protected:
    ~IScreenPaint() = default;
};
