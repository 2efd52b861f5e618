// The cases of the encoding checks against libvncclient and libvncserver: Raw, RRE and
// Hextile at 8, 16 and 32 bits per pixel on four pictures of 160 x 100 (one colour,
// two-colour text, an Xvfb screenshot, noise).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appshare/rfb/encodings/encodings.h"
#include "appshare/support/TestFrames.h"

namespace kvtest {

constexpr int kPeerWidth = 160, kPeerHeight = 100;

struct EncodingCase {
    unsigned encoding;
    int bpp;
    int picture;  // 0 solid, 1 text, 2 Xvfb screenshot, 3 noise
};

inline std::vector<EncodingCase> allEncodingCases() {
    std::vector<EncodingCase> out;
    for (unsigned e : {0u, 2u, 5u})
        for (int bpp : {8, 16, 32})
            for (int p = 0; p < 4; p++) out.push_back({e, bpp, p});
    return out;
}

inline std::string encodingCaseName(const testing::TestParamInfo<EncodingCase>& info) {
    static const char* const pictures[] = {"solid", "text", "xvfb", "noise"};
    return std::string(rfb::encodingName(int(info.param.encoding))) + "_" + std::to_string(info.param.bpp) +
           "bpp_" + pictures[info.param.picture];
}

// The picture of a case, made once per process; `*skip` says why when the screenshot could
// not be taken.
inline const RgbPicture& peerPicture(int kind, std::string* skip) {
    static const RgbPicture solid = solidPicture(kPeerWidth, kPeerHeight, 30, 90, 200);
    static const RgbPicture text = textPicture(kPeerWidth, kPeerHeight);
    static const RgbPicture noise = noisePicture(kPeerWidth, kPeerHeight);
    static std::string why;
    static const RgbPicture screen = xvfbScreenshot(kPeerWidth, kPeerHeight, &why);
    switch (kind) {
        case 0:
            return solid;
        case 1:
            return text;
        case 2:
            if (!screen.width) *skip = why;
            return screen;
        default:
            return noise;
    }
}

inline const rfb::PixelFormat& formatOfBpp(int bpp) {
    return bpp == 8 ? bgr233() : bpp == 16 ? rgb565() : rgb888();
}

// The four rectangles of uneven size that a picture is sent in.
inline std::vector<rfb::Rect> peerRects() {
    return {rfb::Rect(0, 0, 77, 43), rfb::Rect(77, 0, kPeerWidth, 43), rfb::Rect(0, 43, 77, kPeerHeight),
            rfb::Rect(77, 43, kPeerWidth, kPeerHeight)};
}

}  // namespace kvtest
