/*
 * Links a captured display to a VNC server in both directions. Outward, each new share rectangle
 * gets a freshly grabbed pixel buffer, and polled display changes are converted to framebuffer
 * pixels and reported to the server. Inward, viewer positions are converted back to display
 * positions and injected. Both directions rest on scale_, fixed in the constructor, and on the
 * corner of shareRect_.
 */
#include "appshare/host/SCustomDesktop.h"

#include <algorithm>
#include <climits>

#include "appshare/host/VNCServer.h"
#include "appshare/rfb/pixels/Region.h"
#include "platform/screen/DesktopShare.h"

namespace rfb {
namespace mac {

SCustomDesktop::SCustomDesktop(platform::DesktopSource* source, platform::InputInjector* injector,
                               platform::KeepAwake* awake)
    : source_(source), injector_(injector), awake_(awake) {
    const int w = source_ ? source_->displayWidth() : 0;
    const int h = source_ ? source_->displayHeight() : 0;
    displayRect_ = Rect(0, 0, w, h);
    int sw = w, sh = h;
    // Both sides are halved together, so one factor serves both axes: 5120 x 2880 becomes 2560 x
    // 1440, then 1280 x 720, and scale_ ends at 4.
    while (sw > 1920 || sh > 1080) {
        sw /= 2;
        sh /= 2;
        scale_ *= 2;
    }
    std::printf("maxx:%d maxy:%d whscale:%d %d bytesperrow:%d bitsperpixel:%d bpp:%d BytesPerPixel:%d\n", w,
                h, scale_, scale_, w * 4, 32, 4, 4);
}

SCustomDesktop::~SCustomDesktop() {
    delete pb_;
}

PixelFormat SCustomDesktop::desktopPF() {
    return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

void SCustomDesktop::start(VNCServer* server) {
    server_ = server;
    recreatePixelBuffer();
}

void SCustomDesktop::stop() {
    // The server drops the buffer here, but pb_ itself lives on until the next recreation or the
    // destructor.
    if (server_) server_->setPixelBuffer(nullptr);
    server_ = nullptr;
}

void SCustomDesktop::setShareRect(const Rect& rect) {
    if (rect.equals(shareRect_)) return;
    shareRect_ = rect;
    recreatePixelBuffer();
}

void SCustomDesktop::recreatePixelBuffer() {
    CustomFramePixelBuffer* old = pb_;
    // The rectangle's corner is a display position, while its width and height count framebuffer
    // pixels. Negative sizes become 0.
    pb_ = new CustomFramePixelBuffer(
        [this](int x, int y, int w, int h, void* out) { capture(x, y, w, h, out); }, desktopPF(),
        shareRect_.tl.x, shareRect_.tl.y, std::max(0, shareRect_.width()), std::max(0, shareRect_.height()));
    // Grabbed before the server sees it, so the new buffer does not start out blank.
    pb_->grabRegion(Region(pb_->getRect()));
    // The server lets go of the old buffer before it is destroyed.
    if (server_) server_->setPixelBuffer(pb_);
    delete old;
}

Point SCustomDesktop::getFbSize() {
    return pb_ ? Point(pb_->width(), pb_->height()) : Point(0, 0);
}

void SCustomDesktop::capture(int x, int y, int width, int height, void* out) {
    if (!source_ || width <= 0 || height <= 0) return;
    // A failed capture leaves the previous content.
    source_->capture(x, y, width, height, scale_, static_cast<uint32_t*>(out));
}

void SCustomDesktop::keyEvent(rdr::U32 key, bool down) {
    if (awake_) awake_->undim();
    if (injector_) injector_->key(key, down);
}

void SCustomDesktop::pointerEvent(const Point& pos, int buttonMask) {
    if (!injector_) return;
    if (awake_) awake_->undim();
    // Clamped to the framebuffer first, so a viewer cannot reach outside the shared area.
    const int fbW = pb_ ? pb_->width() : 0, fbH = pb_ ? pb_->height() : 0;
    // The outer max also covers an empty framebuffer, where the upper limit is -1 and the result
    // is 0.
    const int fx = std::max(0, std::min(pos.x, fbW - 1));
    const int fy = std::max(0, std::min(pos.y, fbH - 1));
    // With the share corner at 100 and scale_ 2, viewer x 50 lands on display x 200.
    const long dx = long(shareRect_.tl.x) + long(fx) * scale_;
    const long dy = long(shareRect_.tl.y) + long(fy) * scale_;
    const int x = int(std::max(0L, std::min(dx, long(INT_MAX)))),
              y = int(std::max(0L, std::min(dy, long(INT_MAX))));
    // Bits 0x08 and 0x10 are the wheel buttons in RFB; such an event only scrolls and moves or
    // presses nothing.
    if (buttonMask & 0x18) {
        if (buttonMask & 0x08) injector_->scroll(true);
        if (buttonMask & 0x10) injector_->scroll(false);
        return;
    }
    injector_->pointer(x, y, buttonMask & 7);
}

void SCustomDesktop::pollChanges() {
    if (!source_) return;
    // Taken before the server check, so changes from a time without a server are not kept for
    // later.
    const std::vector<platform::ScreenRect> changes = source_->takeChanges();
    if (!server_ || !pb_ || changes.empty()) return;
    const Rect fb = pb_->getRect();
    Region changed;
    for (const platform::ScreenRect& c : changes) {
        // Display to framebuffer: outward to whole framebuffer pixels, then clipped.
        const long x1 = long(c.x) - shareRect_.tl.x, y1 = long(c.y) - shareRect_.tl.y;
        const long x2 = x1 + c.width, y2 = y1 + c.height;
        // Plain division rounds towards zero, so negative values need their own branch: at scale_
        // 2, down(-3) is -2 and up(-3) is -1, while down(5) is 2 and up(5) is 3.
        auto down = [this](long v) { return v >= 0 ? v / scale_ : -((-v + scale_ - 1) / scale_); };
        auto up = [this](long v) { return v >= 0 ? (v + scale_ - 1) / scale_ : -((-v) / scale_); };
        const long l = std::max(0L, down(x1)), t = std::max(0L, down(y1));
        const long r = std::min(long(fb.br.x), up(x2)), b = std::min(long(fb.br.y), up(y2));
        if (l >= r || t >= b) continue;
        changed.assign_union(Region(Rect(int(l), int(t), int(r), int(b))));
    }
    if (!changed.is_empty()) server_->add_changed(changed);
}

}  // namespace mac
}  // namespace rfb
