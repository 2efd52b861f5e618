// Encoding numbers of the RFB rectangles and their names. Numbers 0 to 255 are real encodings
// (each rectangle of one carries its payload length on the wire); the negative numbers are
// pseudo-encodings.
#pragma once

namespace rfb {

constexpr int encodingRaw = 0;
constexpr int encodingCopyRect = 1;
constexpr int encodingRRE = 2;
constexpr int encodingCoRRE = 4;
constexpr int encodingHextile = 5;
constexpr int encodingTight = 7;
constexpr int encodingVideo = 8;
constexpr int encodingZRLE = 16;

// Encoding numbers are 0 ... encodingMax: the registries and the per-encoding tables are
// this big.
constexpr int encodingMax = 255;

constexpr int pseudoEncodingCursor = -239;
constexpr int pseudoEncodingLastRect = -224;
constexpr int pseudoEncodingDesktopSize = -223;

// "raw", "copyRect", "RRE", "CoRRE", "hextile", "Tight", "Video", "ZRLE"; every other number
// gives "[unknown encoding]".
const char* encodingName(int num);
// The number of one of those names, compared without regard to case; -1 for any other text.
int encodingNum(const char* name);

}  // namespace rfb
