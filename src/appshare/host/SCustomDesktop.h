// The sharer's desktop over the platform's desktop layer: the pixel buffer of the share
// rectangle, captured at the display's reduction factor (halved until it fits 1920 x 1080),
// the viewers' keys and pointer injected at display positions, and the changes the display
// reports handed to the server in framebuffer coordinates. The display is kept awake while the
// desktop exists and woken before every injected event.
//
// Threads: the sharer's worker thread only; the display's changes are polled there too.
#pragma once

#include <vector>

#include "appshare/host/CustomFramePixelBuffer.h"
#include "appshare/host/SDesktop.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace platform {
class DesktopSource;
class InputInjector;
class KeepAwake;
}  // namespace platform

namespace rfb {
namespace mac {

class SCustomDesktop : public SDesktop {
public:
    // All borrowed; they outlive the desktop. `injector` and `awake` may be null (view only).
    SCustomDesktop(platform::DesktopSource* source, platform::InputInjector* injector,
                   platform::KeepAwake* awake);
    ~SCustomDesktop() override;
    SCustomDesktop(const SCustomDesktop&) = delete;
    SCustomDesktop& operator=(const SCustomDesktop&) = delete;

    void keyEvent(rdr::U32 key, bool down) override;
    void pointerEvent(const Point& pos, int buttonMask) override;
    // The desktop takes no part in the clipboard.
    void clientCutText(const char*, int) override {}
    void start(VNCServer* server) override;
    void stop() override;
    void framebufferUpdateRequest() override {}
    Point getFbSize() override;

    // Replaces the pixel buffer when `rect` differs from the current share rectangle.
    void setShareRect(const Rect& rect);
    const Rect& shareRect() const { return shareRect_; }
    const Rect& displayRect() const { return displayRect_; }
    int scale() const { return scale_; }
    // Hands the display's changes since the last call to the server (divided by the reduction
    // factor and clipped to the framebuffer).
    void pollChanges();
    PixelBuffer* pixelBuffer() const { return pb_; }

    // The desktop's pixel format: 32 bits, depth 24, little-endian, red at 16, blue at 0.
    static PixelFormat desktopPF();

private:
    void recreatePixelBuffer();
    void capture(int x, int y, int width, int height, void* out);

    platform::DesktopSource* source_;
    platform::InputInjector* injector_;
    platform::KeepAwake* awake_;
    VNCServer* server_ = nullptr;
    CustomFramePixelBuffer* pb_ = nullptr;
    Rect shareRect_;
    Rect displayRect_;
    int scale_ = 1;
};

}  // namespace mac
}  // namespace rfb
