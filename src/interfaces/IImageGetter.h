// A picture of what a screen-sharing component shows, 32 bits a pixel; the sharer answers
// with its whole main display, the viewer with none.
#pragma once

#include "keystone/framework/Unknown.h"

inline constexpr _GUID IID_IImageGetter = {
    0x3DB4DF30, 0x4513, 0x416A, {0xA5, 0x23, 0x88, 0x78, 0xC8, 0x2A, 0x72, 0xF6}};

class IImageGetter : public IUnknown {
public:
    virtual void* GetImage() = 0;

protected:
    ~IImageGetter() = default;
};
