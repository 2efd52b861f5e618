// The state of one open FFMPEGDEC decoder; private to the plug-in (tests read it to see
// whether a WMV9 decoder has opened).
#pragma once

#include <cstdint>
#include <vector>

#include "av/imagefilter/ImageFilter.h"
#include "interfaces/BitmapInfoHeader.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace FFMPEG_DEC {

// Most bytes of WMV9 private data a frame may carry.
constexpr int32_t kMaxWmv9PrivateData = 16;

struct FFDecContext {
    int32_t codecType = 0;
    AVCodecContext* codec = nullptr;  // null once an opening failed: every decode then fails
    AVFrame* frame = nullptr;         // the picture being copied out, or the one lent out
    AVFrame* next = nullptr;          // a lent picture's successor, until it proves good
    AVPacket* packet = nullptr;
    int32_t firstFrame = 0;  // 1 until a WMV9 decoder has opened
    tagBITMAPINFOHEADER output{};
    HIMGCONVERTER converter = nullptr;
    std::vector<uint8_t> convertBuffer;
    uint8_t privateData[kMaxWmv9PrivateData] = {};
    int32_t privateLength = 0;
    bool hasPrivateData = false;
    // Each access unit is copied here first: libavcodec reads a little past the end of its
    // input, so the input needs zeroed padding that the caller's buffer does not have. It is
    // reference counted so that libavcodec takes a reference instead of a copy of its own;
    // a new one is made only while libavcodec still holds this one or it is too small.
    AVBufferRef* input = nullptr;
};

}  // namespace FFMPEG_DEC
