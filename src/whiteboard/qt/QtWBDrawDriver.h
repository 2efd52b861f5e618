// Draws the whiteboard's objects into an image's QPixmap: antialiased, round caps and joins,
// coordinates divided by the page's scale (page units per pixel), line widths unscaled so
// that a stroke keeps its pixel width at every zoom. Each call opens and ends its own
// painter. GUI thread only.
#pragma once

#include "whiteboard/engine/IDrawDriver.h"

class QPainter;

class CQtWBDrawDriver : public korvani::IDrawDriver {
public:
    CQtWBDrawDriver();
    CQtWBDrawDriver(const CQtWBDrawDriver&) = delete;
    CQtWBDrawDriver& operator=(const CQtWBDrawDriver&) = delete;
    ~CQtWBDrawDriver() override;

    // Neither is owned.
    void SetContext(void* owner, korvani::IImage* target) override;
    void SetScaleXY(float sx, float sy) override;
    void DrawLine(korvani::Pen_t& pen, int x1, int y1, int x2, int y2) override;
    void DrawRect(korvani::Pen_t& pen, int x, int y, int w, int h) override;
    // Nothing: no object of the engine draws these.
    void DrawRoundRect(korvani::Pen_t& pen, int x, int y, int w, int h, int radius) override;
    // The whole pixmap of `image`, scaled into the rectangle.
    void DrawImage(korvani::IImage* image, int x, int y, int w, int h) override;
    void DrawArc(korvani::Pen_t& pen, int x, int y, int w, int h, int startAngle, int spanAngle) override;
    void DrawCircle(korvani::Pen_t& pen, int x, int y, int w, int h) override;
    // Straight segments through the points, unrounded.
    void DrawPath(korvani::Pen_t& pen, std::deque<korvani::Point_t>& points) override;
    void DrawText(korvani::Pen_t& pen, const char* text, int x, int y) override;

private:
    // Runs `draw` on a painter over the target pixmap; nothing without a target.
    template <class F>
    void Paint(F&& draw);
    // Page units to pixels, truncated, kept within int.
    int PixelX(int x) const;
    int PixelY(int y) const;

    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    void* m_owner = nullptr;
    korvani::IImage* m_target = nullptr;
};
