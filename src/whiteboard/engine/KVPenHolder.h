// Keeps a pen for any interface derived from IPenProperty: the setters store into it, the
// getters read it back (the colour as packed RGBA). Objects and pages share it.
#pragma once

#include <cstdint>

#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

template <class Interface>
class CKVPenHolder : public Interface {
public:
    void SetLineWidth(int width) override { m_pen.lineWidth = width; }
    void SetFontSize(int size) override { m_pen.fontSize = size; }
    void SetColorRgba(int r, int g, int b, int a) override {
        m_pen.r = r;
        m_pen.g = g;
        m_pen.b = b;
        m_pen.a = a;
    }
    void SetFillMode(bool fill) override { m_pen.fill = fill; }
    void SetLineStyle(korvani::LineStyle style) override { m_pen.lineStyle = style; }
    int GetLineWidth() override { return m_pen.lineWidth; }
    int GetFontSize() override { return m_pen.fontSize; }
    uint32_t GetColorRgba() override { return korvani::PackRgba(m_pen.r, m_pen.g, m_pen.b, m_pen.a); }
    bool GetFillMode() override { return m_pen.fill; }
    int GetLineStyle() override { return m_pen.lineStyle; }

protected:
    // Solid, not filled, opaque black, of this width and font size.
    CKVPenHolder(int lineWidth, int fontSize) {
        m_pen.lineWidth = lineWidth;
        m_pen.fontSize = fontSize;
        m_pen.a = 255;
    }

    korvani::Pen_t& Pen() { return m_pen; }

private:
    korvani::Pen_t m_pen;
};
