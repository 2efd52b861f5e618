// The pen state held by objects, pages, documents, boards and container views.
#pragma once

#include <cstdint>

#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IPenProperty {
public:
    virtual void SetLineWidth(int width) = 0;
    virtual void SetFontSize(int size) = 0;
    virtual void SetColorRgba(int r, int g, int b, int a) = 0;
    virtual void SetFillMode(bool fill) = 0;
    virtual void SetLineStyle(LineStyle style) = 0;
    virtual int GetLineWidth() = 0;
    virtual int GetFontSize() = 0;
    // The colour as a packed RGBA word (PackRgba).
    virtual uint32_t GetColorRgba() = 0;
    virtual bool GetFillMode() = 0;
    // A LineStyle value.
    virtual int GetLineStyle() = 0;

protected:
    // Never destroyed through this interface.
    ~IPenProperty() = default;
};

}  // namespace korvani
