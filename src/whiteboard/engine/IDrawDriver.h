// The rendering interfaces that drawing objects draw through: a driver that turns page units
// into pixels of a target image, and the off-screen image itself. The platform front end
// implements both; views own them and destroy them through these interfaces.
#pragma once

#include <deque>

#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IImage;

class IDrawDriver {
public:
    // The image the coming calls draw into; `owner` is stored, never used for drawing.
    virtual void SetContext(void* owner, IImage* target) = 0;
    // Page units per pixel; the page calls it whenever its scale is recomputed.
    virtual void SetScaleXY(float sx, float sy) = 0;
    virtual void DrawLine(Pen_t& pen, int x1, int y1, int x2, int y2) = 0;
    // Outline, or filled with the pen colour when the pen's fill flag is set.
    virtual void DrawRect(Pen_t& pen, int x, int y, int w, int h) = 0;
    virtual void DrawRoundRect(Pen_t& pen, int x, int y, int w, int h, int radius) = 0;
    virtual void DrawImage(IImage* image, int x, int y, int w, int h) = 0;
    virtual void DrawArc(Pen_t& pen, int x, int y, int w, int h, int startAngle, int spanAngle) = 0;
    virtual void DrawCircle(Pen_t& pen, int x, int y, int w, int h) = 0;
    // One connected path through all points.
    virtual void DrawPath(Pen_t& pen, std::deque<Point_t>& points) = 0;
    virtual void DrawText(Pen_t& pen, const char* text, int x, int y) = 0;
    virtual ~IDrawDriver() = default;
};

class IImage {
public:
    virtual void Initialized(int width, int height) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // Raw pixel data, or null when the platform image keeps none.
    virtual void* GetDataRaw() = 0;
    // 0 when there is no raw data.
    virtual int GetDataRawLen() = 0;
    // The platform image object (opaque).
    virtual void* GetImageObj() = 0;
    virtual ~IImage() = default;
};

}  // namespace korvani
