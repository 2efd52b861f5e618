// Video (encoding 8): the shared screen as coded video frames. The host codes one rectangle
// per update, its size rounded down to multiples of 8, as one frame of the video codec
// interface (H.264 by default) behind a header byte (key bit, codec id << 4); the viewer
// decodes it straight into its framebuffer. Key frames come with a new codec instance, on
// "forceKeyFrame" (then cleared) and when the last is more than 14999 ms old.
//
// The codec takes RGB frames stored bottom row first; both sides turn the top-down RFB rows
// over on the way, so the coded picture stands upright for any H.264 decoder.
//
// Threads: each is used on its connection's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Decoder.h"
#include "appshare/rfb/encodings/Encoder.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "av/video/VideoCodec.h"

namespace rfb {

// The frame description both sides give the codec: 16 or 32 bits per pixel, "RGB5" for 16
// bits with a green maximum of 31.
tagBITMAPINFOHEADER videoFrameFormat(int width, int height, const PixelFormat& pf);

class VideoEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~VideoEncoder() override;

    // One rectangle of the rounded size; false (nothing written) for a client format that is
    // not 16 or 32-bit true colour, or when the codec fails.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;
    // Codes the rounded rectangle into the coded buffer; N (header byte and frame) or 0.
    int Compress(const Rect& r, ImageGetter* ig, Rect* actual);

    // The millisecond tick of the key-frame policy (WBASELIB::GetTickCount unless a test sets
    // its own).
    using TickFn = uint32_t (*)();
    void setTickSource(TickFn tick) { m_tick = tick; }

    static constexpr int kCodedBufferSize = 4 * 1024 * 1024;
    static constexpr uint32_t kKeyFrameMillis = 15000;

private:
    explicit VideoEncoder(SMsgWriter* writer) : m_writer(writer) {}
    void closeCodec();

    SMsgWriter* m_writer;
    std::vector<rdr::U8> m_coded;
    HVIDEOENCODER m_codec = nullptr;
    int32_t m_codecId = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_quality = 0;
    int32_t m_frames = 0;
    PixelFormat m_pf;
    uint64_t m_lastKeyFrame = 0;
    TickFn m_tick;
    Rect m_sent;
};

class VideoDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~VideoDecoder() override;
    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit VideoDecoder(CMsgReader* reader) : m_reader(reader) {}

    CMsgReader* m_reader;
    CMsgHandler* m_handler = nullptr;
    HVIDEODECODER m_codec = nullptr;
    int32_t m_codecId = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    PixelFormat m_pf;
};

}  // namespace rfb
