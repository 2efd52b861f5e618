/*
 * Makes the pictures that the encoder tests send and scores decoded frames against them. A picture
 * is an array of RGB triples, row by row with no padding, and the code here addresses it as (y *
 * width + x) * 3. The synthetic pictures draw on a std::mt19937 with a fixed or given seed, so
 * they repeat from run to run; the screenshot comes from a private Xvfb process that is drawn on
 * and read back. fillBuffer then converts a picture to the pixel format under test, and
 * uprightPsnr measures a frame against its source both ways up.
 */
#include "appshare/support/TestFrames.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <algorithm>
#include <random>

#include "support/TestSupport.h"

namespace kvtest {

namespace {

// Does no bounds check: x == width would land on the first pixel of the next row, so callers keep
// x and y inside the picture.
void put(RgbPicture* p, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* px = &p->rgb[(size_t(y) * size_t(p->width) + size_t(x)) * 3];
    px[0] = r;
    px[1] = g;
    px[2] = b;
}

RgbPicture blank(int w, int h) {
    RgbPicture p;
    p.width = w;
    p.height = h;
    p.rgb.assign(size_t(w) * size_t(h) * 3, 0);
    return p;
}

// The bits of `mask` moved down to bit 0, then widened to 8 bits.
uint8_t channel(unsigned long pixel, unsigned long mask) {
    // Without this a zero mask would never leave the loop below, and the division would be by
    // zero.
    if (!mask) return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    // The shifted mask is now the channel's largest value. For a green mask of 0x07E0, shift is 5
    // and mask 63, so 63 gives 255 and 32 gives 129.
    const unsigned long v = (pixel >> shift) & mask;
    return uint8_t(v * 255 / mask);
}

// A colour that cannot be allocated falls back to black, so drawing goes on.
unsigned long xColour(Display* dpy, int screen, const char* spec) {
    XColor c, exact;
    if (!XAllocNamedColor(dpy, DefaultColormap(dpy, screen), spec, &c, &exact))
        return BlackPixel(dpy, screen);
    return c.pixel;
}

// Draws a small desktop on the root window: a gradient ground, three windows with title bars
// and text, a few shapes.
void drawDesktop(Display* dpy, int w, int h) {
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    GC gc = XCreateGC(dpy, root, 0, nullptr);
    for (int y = 0; y < h; y++) {
        // The ground darkens towards the top: for h = 100, row 50 is 50, 105, 140, written
        // "#32698c".
        char spec[32];
        std::snprintf(spec, sizeof(spec), "#%02x%02x%02x", 20 + y * 60 / (h ? h : 1),
                      60 + y * 90 / (h ? h : 1), 140);
        XSetForeground(dpy, gc, xColour(dpy, screen, spec));
        XDrawLine(dpy, root, gc, 0, y, w - 1, y);
    }
    struct Win {
        int x, y, w, h;
        const char* title;
    };
    // Sizes follow the screen and later windows cover earlier ones. At 160 x 100 the first is 80 x
    // 50 at (10,12), the second 80 x 50 at (53,33).
    const Win wins[] = {{10, 12, w / 2, h / 2, "Terminal"},
                        {w / 3, h / 3, w / 2, h / 2, "Notes - meeting"},
                        {w - w / 4, 8, w / 5, h / 4, "Clock"}};
    for (const Win& win : wins) {
        XSetForeground(dpy, gc, xColour(dpy, screen, "#f0f0f0"));
        XFillRectangle(dpy, root, gc, win.x, win.y, unsigned(win.w), unsigned(win.h));
        XSetForeground(dpy, gc, xColour(dpy, screen, "#3060a0"));
        XFillRectangle(dpy, root, gc, win.x, win.y, unsigned(win.w), 14);
        XSetForeground(dpy, gc, WhitePixel(dpy, screen));
        XDrawString(dpy, root, gc, win.x + 4, win.y + 11, win.title, int(std::strlen(win.title)));
        XSetForeground(dpy, gc, BlackPixel(dpy, screen));
        // XDrawRectangle covers one pixel more than the width and height it is given, hence the -
        // 1.
        XDrawRectangle(dpy, root, gc, win.x, win.y, unsigned(win.w - 1), unsigned(win.h - 1));
        static const char* const lines[] = {"$ make test", "ok 42 tests passed", "Agenda: shared screen",
                                            "1280 x 800 @ 32 bpp"};
        int ty = win.y + 28;
        for (const char* line : lines) {
            // ty is a text baseline. A window at y = 12 of height 50 takes lines at 40 and 53 and
            // stops at 66, past its limit of 58.
            if (ty > win.y + win.h - 4) break;
            XDrawString(dpy, root, gc, win.x + 6, ty, line, int(std::strlen(line)));
            ty += 13;
        }
    }
    XSetForeground(dpy, gc, xColour(dpy, screen, "#e04020"));
    // X measures arcs in 64ths of a degree, so 360 * 64 is the full circle.
    XFillArc(dpy, root, gc, w - 60, h - 50, 40, 40, 0, 360 * 64);
    XSetForeground(dpy, gc, xColour(dpy, screen, "#20c040"));
    XDrawLine(dpy, root, gc, 0, h - 1, w - 1, 0);
    XFreeGC(dpy, gc);
    // Waits until the server has handled all the drawing requests.
    XSync(dpy, False);
}

}  // namespace

RgbPicture solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    RgbPicture p = blank(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) put(&p, x, y, r, g, b);
    return p;
}

RgbPicture textPicture(int w, int h) {
    RgbPicture p = solidPicture(w, h, 0xf4, 0xf4, 0xec);
    std::mt19937 rng(1234);
    // Lines of 9-pixel-high "glyphs" made of strokes, 4 pixels apart.
    for (int line = 2; line + 9 < h; line += 14) {
        int x = 3;
        while (x + 6 < w) {
            // Glyphs are 3 to 7 pixels wide; the loop condition x + 6 < w leaves room for the
            // widest.
            const int glyph = int(rng() % 5) + 3;
            // The left column and bottom row are solid, other pixels are set one time in three.
            // The random draw comes first in the condition, so each pixel uses up one number
            // whatever its place; reordering it would change the picture.
            for (int gx = 0; gx < glyph && x + gx < w; gx++)
                for (int gy = 0; gy < 9; gy++)
                    if ((rng() % 3) == 0 || gx == 0 || gy == 8) put(&p, x + gx, line + gy, 0x20, 0x20, 0x30);
            // The gap is 2 pixels, or 7 about once in seven glyphs, like a space between words.
            x += glyph + 2 + ((rng() % 7) == 0 ? 5 : 0);
        }
    }
    return p;
}

RgbPicture noisePicture(int w, int h, uint32_t seed) {
    RgbPicture p = blank(w, h);
    std::mt19937 rng(seed);
    for (uint8_t& b : p.rgb) b = uint8_t(rng());
    return p;
}

RgbPicture photoPicture(int w, int h, uint32_t seed) {
    RgbPicture p = blank(w, h);
    std::mt19937 rng(seed);
    // Value noise in octaves (cells of 128 down to 8 pixels) for each channel, then a little
    // grain: smooth areas with soft edges, as a photograph has.
    std::vector<float> acc(size_t(w) * size_t(h) * 3, 0.0f);
    float amplitude = 80.0f;
    // Amplitudes run 80, 40, 20, 10, 5 as cells shrink from 128 to 8, so the sum stays within 155
    // either way.
    for (int cell = 128; cell >= 8; cell /= 2, amplitude *= 0.5f) {
        // Two extra grid points cover the partial last cell and its right or lower neighbour: with
        // w = 160 and cell = 128, x = 159 reads points 1 and 2 of 3.
        const int gw = w / cell + 2, gh = h / cell + 2;
        std::vector<float> grid(size_t(gw) * size_t(gh) * 3);
        for (float& g : grid) g = float(rng() % 2001) / 1000.0f - 1.0f;
        for (int y = 0; y < h; y++) {
            const int gy = y / cell;
            const float fy = float(y % cell) / float(cell);
            for (int x = 0; x < w; x++) {
                const int gx = x / cell;
                const float fx = float(x % cell) / float(cell);
                for (int c = 0; c < 3; c++) {
                    auto at = [&](int i, int j) { return grid[(size_t(j) * size_t(gw) + size_t(i)) * 3 + size_t(c)]; };
                    // Blends the four surrounding grid points by distance, so neighbouring cells
                    // meet without a step.
                    const float top = at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx;
                    const float bottom = at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx;
                    acc[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] += amplitude * (top * (1 - fy) + bottom * fy);
                }
            }
        }
    }
    for (size_t i = 0; i < acc.size(); i++) {
        const float grain = float(int(rng() % 5) + int(rng() % 5) - 4);
        // The clamp is needed: 128 + 155 + 4 would be 287 and wrap in a byte.
        p.rgb[i] = uint8_t(std::min(255.0f, std::max(0.0f, 128.0f + acc[i] + grain)));
    }
    return p;
}

RgbPicture mixedPicture(int w, int h, int noiseFrom, int photoFrom) {
    RgbPicture pic = textPicture(w, h);
    const RgbPicture noise = noisePicture(w, h), photo = photoPicture(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The photo rows win over the noise columns, so below photoFrom the whole width is
            // photo; the rest stays text.
            const RgbPicture* from = y >= photoFrom ? &photo : x >= noiseFrom ? &noise : nullptr;
            if (!from) continue;
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 3;
            std::copy_n(&from->rgb[i], 3, &pic.rgb[i]);
        }
    return pic;
}

// The rectangle must lie inside the picture, as nothing is clipped.
RgbPicture cropPicture(const RgbPicture& p, int x, int y, int w, int h) {
    RgbPicture out = blank(w, h);
    for (int row = 0; row < h; row++)
        std::copy_n(&p.rgb[(size_t(y + row) * size_t(p.width) + size_t(x)) * 3], size_t(w) * 3,
                    &out.rgb[size_t(row) * size_t(w) * 3]);
    return out;
}

RgbPicture xvfbScreenshot(int w, int h, std::string* why) {
    const std::string xvfb = findProgram("Xvfb");
    if (xvfb.empty()) {
        *why = "Xvfb is not installed";
        return RgbPicture();
    }
    // Declared before the server, so the directory outlives the process writing into it.
    TempDir dir;
    const std::string displayFile = dir.file("display");
    // Xvfb picks a free display itself and writes its number to standard output.
    PeerProcess server({xvfb, "-displayfd", "1", "-screen", "0",
                        std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp"},
                       displayFile);
    std::string display;
    waitFor(
        [&] {
            std::ifstream in(displayFile);
            return bool(in >> display);
        },
        std::chrono::seconds(10));
    if (display.empty()) {
        *why = "Xvfb did not report a display";
        return RgbPicture();
    }
    Display* dpy = XOpenDisplay((":" + display).c_str());
    if (!dpy) {
        *why = "cannot open the Xvfb display :" + display;
        return RgbPicture();
    }
    drawDesktop(dpy, w, h);
    const int screen = DefaultScreen(dpy);
    XImage* image =
        XGetImage(dpy, RootWindow(dpy, screen), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    // Stays a default picture if the image cannot be read, as on the earlier failures; *why then
    // holds the reason.
    RgbPicture p;
    if (image) {
        p = blank(w, h);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const unsigned long px = XGetPixel(image, x, y);
                // The masks come from the image itself, so no fixed channel layout is assumed.
                put(&p, x, y, channel(px, image->red_mask), channel(px, image->green_mask),
                    channel(px, image->blue_mask));
            }
        }
        XDestroyImage(image);
    } else {
        *why = "XGetImage failed";
    }
    XCloseDisplay(dpy);
    return p;
}

void fillBuffer(const RgbPicture& picture, const rfb::PixelFormat& pf, rfb::ManagedPixelBuffer* pb) {
    pb->setPF(pf);
    pb->setSize(picture.width, picture.height);
    int stride;
    uint8_t* row = pb->getPixelsRW(pb->getRect(), &stride);
    const int bytes = pf.bpp / 8;
    // stride counts pixels, not bytes, hence the multiplication.
    for (int y = 0; y < picture.height; y++, row += size_t(stride) * size_t(bytes)) {
        for (int x = 0; x < picture.width; x++) {
            const uint8_t* px = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
            // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 becomes 65535.
            const rfb::Pixel p =
                pf.pixelFromRGB(uint16_t(px[0] * 257), uint16_t(px[1] * 257), uint16_t(px[2] * 257));
            // The pixel's bytes in the format's own byte order.
            if (bytes == 4) {
                // memcpy stores the low byte first on a little-endian host: 0x001E5AC8 goes out as
                // C8 5A 1E 00, or swapped as 00 1E 5A C8.
                const uint32_t v = pf.bigEndian ? __builtin_bswap32(p) : p;
                std::memcpy(row + x * 4, &v, 4);
            } else if (bytes == 2) {
                const uint16_t v = pf.bigEndian ? __builtin_bswap16(uint16_t(p)) : uint16_t(p);
                std::memcpy(row + x * 2, &v, 2);
            } else {
                row[x] = uint8_t(p);
            }
        }
    }
}

// The frame holds src.height packed rows of width pixels, and width must not exceed the source's.
UprightPsnr uprightPsnr(const uint8_t* frame, int width, const RgbPicture& src) {
    double sum = 0, flipped = 0;
    const int h = src.height;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < width; x++)
            for (int c = 0; c < 3; c++) {
                const double got = frame[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
                const double d = got - src.rgb[(size_t(y) * size_t(src.width) + size_t(x)) * 3 + size_t(c)];
                // Compares with the mirrored source row, so an upside-down frame scores higher in
                // the second result than in the first.
                const double e = got - src.rgb[(size_t(h - 1 - y) * size_t(src.width) + size_t(x)) * 3 + size_t(c)];
                sum += d * d;
                flipped += e * e;
            }
    const double n = double(width) * h * 3;
    // A perfect match would divide by zero; 99 dB stands for it.
    auto db = [n](double s) { return s == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (s / n)); };
    // If every sample is off by 5, the mean square is 25 and the result about 34.15 dB.
    return {db(sum), db(flipped)};
}

// Red takes bits 0 to 2, green 3 to 5, blue 6 and 7, so white is 255.
const rfb::PixelFormat& bgr233() {
    static const rfb::PixelFormat pf(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    return pf;
}
const rfb::PixelFormat& rgb565() {
    static const rfb::PixelFormat pf(16, 16, false, true, 31, 63, 31, 11, 5, 0);
    return pf;
}
// 24 bits of colour in a 32-bit pixel; the top byte carries none.
const rfb::PixelFormat& rgb888() {
    static const rfb::PixelFormat pf(32, 24, false, true, 255, 255, 255, 16, 8, 0);
    return pf;
}

}  // namespace kvtest
