/*
 * Codes a screen rectangle as one video frame on the sharing side and decodes such frames into the
 * viewer's image buffer. Both directions keep a codec instance between rectangles and replace it
 * when the codec id, size or pixel format changes; the encoder also does so for a new quality.
 * When encoding, Compress fills m_coded and m_sent, and writeRect then sends them as a length, a
 * header byte and the frame. When decoding, readRect takes the same layout apart and lets the
 * codec read directly from the stream's buffer.
 */
#include "appshare/rfb/encodings/VideoEncoder.h"

#include "appshare/rdr/InStream.h"
#include "appshare/rdr/OutStream.h"
#include "appshare/rfb/connection/CMsgHandler.h"
#include "appshare/rfb/connection/CMsgReader.h"
#include "appshare/rfb/connection/ConnParams.h"
#include "appshare/rfb/connection/SMsgWriter.h"
#include "appshare/rfb/connection/streamUtil.h"
#include "appshare/rfb/encodings/encodings.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/ServerParameters.h"
#include "appshare/rfb/pixels/ImageGetter.h"
#include "keystone/baselib/WTime.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>

namespace rfb {

namespace {

LogWriter vlog("SDisplay");
LogWriter dlog("VideoDecoder");

constexpr uint32_t kHugeFrame = 0x100000;

uint32_t defaultTick() {
    return WBASELIB::GetTickCount();
}

}  // namespace

// A green maximum of 31 at 16 bits is marked "RGB5"; other formats go as kBiRgb. The size is
// multiplied in 64 bits so the product in bits does not overflow an int: 64 x 48 at 32 bits gives
// 12288 bytes. Height must be positive here; a caller wanting top-down rows negates biHeight
// afterwards.
tagBITMAPINFOHEADER videoFrameFormat(int width, int height, const PixelFormat& pf) {
    tagBITMAPINFOHEADER f{};
    f.biSize = sizeof(tagBITMAPINFOHEADER);
    f.biWidth = width;
    f.biHeight = height;
    f.biPlanes = 1;
    f.biBitCount = uint16_t(pf.bpp);
    f.biCompression = pf.bpp == 16 && pf.greenMax == 31 ? MakeFourCC("RGB5") : kBiRgb;
    f.biSizeImage = uint32_t(int64_t(width) * height * pf.bpp / 8);
    return f;
}

// m_tick has no initial value in the class, so it has to be set here before Compress can run.
Encoder* VideoEncoder::create(SMsgWriter* writer) {
    VideoEncoder* e = new VideoEncoder(writer);
    e->m_tick = defaultTick;
    return e;
}

VideoEncoder::~VideoEncoder() {
    closeCodec();
}

// Clearing the handle makes a second call harmless and makes the next Compress open a new codec.
void VideoEncoder::closeCodec() {
    if (m_codec) VIDEO_Encode_StopCompress(m_codec);
    m_codec = nullptr;
}

int VideoEncoder::Compress(const Rect& r, ImageGetter* ig, Rect*) {
    const PixelFormat& pf = m_writer->getConnParams()->pf();
    if ((pf.bpp != 32 && pf.bpp != 16) || !pf.trueColour) return 0;
    // Rounds down to whole blocks of 8, so 1023 becomes 1016. The columns and rows left over at
    // the right and bottom are not coded; writeRect reports the smaller rectangle through actual.
    const int w = r.width() / 8 * 8;
    const int h = r.height() / 8 * 8;
    const int quality = params::qualityLevel;
    const int codecId = params::codecID;
    // The stored settings describe the open codec and are updated only after a successful open.
    // After a failed one m_codec stays null, so the next call tries again.
    if (!m_codec || w != m_width || h != m_height || quality != m_quality || codecId != m_codecId ||
        !m_pf.equal(pf)) {
        closeCodec();
        const Video_Encoder_Param param{codecId, 0, 5, quality, 80, 512000, 500000, 0};
        // No codec takes a frame without rows or columns; libx264 would also keep what it
        // allocated for the refused open.
        if (w > 0 && h > 0) m_codec = VIDEO_Encode_StartCompress(param, videoFrameFormat(w, h, pf));
        if (!m_codec) {
            vlog.error(
                "failed to create video encoder,width = %d,height = %d,bitcount = %d,codec = %d,quality = "
                "%d.\n",
                w, h, pf.bpp, codecId, quality);
            return 0;
        }
        m_width = w;
        m_height = h;
        m_codecId = codecId;
        m_pf = pf;
        m_quality = quality;
        vlog.info("create video encoder,width = %d,height = %d,bitcount = %d,codec = %d,quality = %d.\n", w,
                  h, pf.bpp, codecId, quality);
    }
    if (m_coded.empty()) m_coded.resize(kCodedBufferSize);
    int got = 0;
    rdr::U8* image = m_writer->getImageBuf(w * h, w * h, &got);
    // The buffer is counted in pixels, not bytes, here and in the decoder.
    if (!image || got < w * h) {
        vlog.error("failed to getImageBuf.\n");
        return 0;
    }
    // Bottom row first, as the codec takes RGB frames.
    const size_t rowBytes = size_t(w) * size_t(pf.bpp / 8);
    // Each row is fetched on its own so that it can be placed in reverse: with h = 8, screen row 0
    // goes to buffer row 7.
    for (int y = 0; y < h; y++)
        ig->getImage(image + size_t(h - 1 - y) * rowBytes,
                     Rect(r.tl.x, r.tl.y + y, r.tl.x + w, r.tl.y + y + 1), w);

    // The codec writes from the second byte on, leaving the first for the header. nDstLen goes in
    // as the room available and comes back as the frame's length.
    Video_Code_Frame frame{image, uint32_t(size_t(h) * rowBytes), m_coded.data() + 1, kCodedBufferSize - 1,
                           0};
    const uint32_t now = m_tick();
    // The subtraction is done in 64 bits, so when the 32-bit tick wraps and now is below
    // m_lastKeyFrame, the difference becomes huge and a key frame is asked for.
    if (uint64_t(now) - m_lastKeyFrame > kKeyFrameMillis - 1 || params::forceKeyFrame) {
        frame.bKeyFrame = 1;
        params::forceKeyFrame.setParam(false);
    }
    if (!VIDEO_Encode_Compress(m_codec, frame)) {
        vlog.error("failed to compress video.\n");
        return 0;
    }
    if (uint32_t(frame.nDstLen) >= kHugeFrame)
        vlog.debug("VIDEO_Encode_Compress,huge frame,frame len = %d.\n", frame.nDstLen);
    // bKeyFrame is read after the call, and both the timer and the header bit below follow its
    // value at that point.
    if (frame.bKeyFrame) m_lastKeyFrame = m_tick();
    // Codec id 1 with a key frame gives 0x11. The decoder uses only the upper four bits.
    m_coded[0] = rdr::U8((frame.bKeyFrame ? 1 : 0) | (codecId << 4));
    if (++m_frames % 100 == 0) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        vlog.info("VideoEncoder::Compress 100 frame time site[%ds %dms]\n", int(tv.tv_sec),
                  int(tv.tv_usec / 1000));
        std::printf("VideoEncoder::Compress 100 frame time site[%ds %dms]\n", int(tv.tv_sec),
                    int(tv.tv_usec / 1000));
    }
    m_sent = Rect(r.tl.x, r.tl.y, r.tl.x + w, r.tl.y + h);
    return frame.nDstLen + 1;
}

// Compress runs before anything is written, so a failure leaves the output stream untouched. The
// length sent counts the header byte as well as the frame.
bool VideoEncoder::writeRect(const Rect& r, ImageGetter* ig, Rect* actual) {
    const int n = Compress(r, ig, actual);
    if (n <= 0) return false;
    m_writer->startRect(m_sent, encodingVideo);
    rdr::OutStream* os = m_writer->getOutStream();
    os->writeU32(rdr::U32(n));
    os->writeBytes(m_coded.data(), n);
    m_writer->endRect();
    if (actual) *actual = m_sent;
    return true;
}

Decoder* VideoDecoder::create(CMsgReader* reader) {
    return new VideoDecoder(reader);
}

VideoDecoder::~VideoDecoder() {
    if (m_codec) VIDEO_Decode_StopDecompress(m_codec);
}

void VideoDecoder::readRect(const Rect& r, CMsgHandler* handler) {
    m_handler = handler;
    const PixelFormat& pf = handler->cp().pf();
    if (pf.bpp != 32 && pf.bpp != 16) return;
    rdr::InStream* is = m_reader->getInStream();
    const rdr::U32 n = is->readU32();
    // n includes the header byte, so less than 2 means there is no frame data.
    if (n < 2) return;
    const int codecId = is->readU8() >> 4;
    const rdr::U32 frameLen = n - 1;
    // A frame longer than what the rectangle holds is dropped, not read past.
    if (bytesAvailable(is, frameLen) < frameLen) {
        dlog.error("frame of %u bytes passes its rectangle; dropped", frameLen);
        return;
    }
    const int w = r.width(), h = r.height();
    // If opening fails, m_codec is null and the next rectangle tries again. A new instance has
    // none of the earlier frames to refer to.
    if (!m_codec || codecId != m_codecId || w != m_width || h != m_height || !m_pf.equal(pf)) {
        if (m_codec) VIDEO_Decode_StopDecompress(m_codec);
        // The picture top row first, as the frame buffer holds it.
        tagBITMAPINFOHEADER output = videoFrameFormat(w, h, pf);
        output.biHeight = -h;
        m_codec = VIDEO_Decode_StartDecompress(codecId, output);
        if (!m_codec) {
            dlog.error("VIDEO_Decode_StartDecompress failed");
            return;
        }
        m_codecId = codecId;
        m_width = w;
        m_height = h;
        m_pf = pf;
        dlog.info("VIDEO_Decode_StartDecompress success,code = %d,width = %d,height = %d,bpp = %d", codecId,
                  w, h, pf.bpp);
    }
    int got = 0;
    rdr::U8* image = m_reader->getImageBuf(w * h, w * h, &got);
    if (!image || got < w * h) {
        dlog.error("getImageBuf failed.");
        return;
    }
    const size_t bytes = size_t(w) * size_t(h) * size_t(pf.bpp / 8);
    Video_Code_Frame frame{is->getptr(), frameLen, image, int32_t(bytes), 0};
    if (!VIDEO_Decode_Decompress(m_codec, frame)) {
        dlog.error("VIDEO_Decode_Decompress failed");
        return;
    }
    // The codec read through a plain pointer, which does not move the stream, so the frame has to
    // be stepped over here.
    is->setptr(is->getptr() + frameLen);
    handler->imageRect(r, image);
}

}  // namespace rfb
