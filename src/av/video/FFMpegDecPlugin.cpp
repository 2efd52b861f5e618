#include "av/video/FFMpegDecPlugin.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "av/video/FFLock.h"
#include "av/video/FFMpegDecContext.h"

using FFMPEG_DEC::FFAutoLock;
using FFMPEG_DEC::FFDecContext;
using FFMPEG_DEC::GlobalFFLock;

namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");
constexpr uint32_t kYV12 = MakeFourCC("YV12");

// The libavcodec decoders, looked up once per process under the global lock.
struct Decoders {
    const AVCodec* h264 = nullptr;
    const AVCodec* wmv3 = nullptr;
    const AVCodec* vp8 = nullptr;
};

const Decoders& LookUpDecoders() {
    static Decoders decoders;
    static bool done = false;
    FFAutoLock guard(&GlobalFFLock());
    if (!done) {
        decoders.h264 = avcodec_find_decoder(AV_CODEC_ID_H264);
        decoders.wmv3 = avcodec_find_decoder(AV_CODEC_ID_WMV3);
        decoders.vp8 = avcodec_find_decoder(AV_CODEC_ID_VP8);
        done = true;
    }
    return decoders;
}

const AVCodec* DecoderFor(int type) {
    const Decoders& d = LookUpDecoders();
    switch (type) {
        case 2:
            return d.wmv3;
        case 6:
            return d.vp8;
        default:
            return d.h264;
    }
}

// A codec context for the context's codec with the settings every decoder starts from;
// null when it cannot be made.
AVCodecContext* NewCodecContext(const FFDecContext& ctx) {
    const AVCodec* codec = DecoderFor(ctx.codecType);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c) return nullptr;
    c->width = ctx.output.biWidth;
    c->height = ctx.output.biHeight;
    c->bit_rate = 1024000;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1001, 25025};
    return c;
}

// Frees everything the context holds, then the context. Callers hold the global lock.
void FreeContextLocked(FFDecContext* ctx) {
    avcodec_free_context(&ctx->codec);
    av_packet_free(&ctx->packet);
    av_frame_free(&ctx->frame);
    av_frame_free(&ctx->next);
    av_buffer_unref(&ctx->input);
    TImage_Convert_Destroy(ctx->converter);
    delete ctx;
}

// Opens a WMV9 decoder with the stored private data as its extra data, replacing the codec
// context it had. False, with no codec context left, when that fails.
bool OpenWmv9(FFDecContext* ctx) {
    FFAutoLock guard(&GlobalFFLock());
    AVCodecContext* c = NewCodecContext(*ctx);
    avcodec_free_context(&ctx->codec);
    if (c) {
        c->extradata =
            static_cast<uint8_t*>(av_mallocz(size_t(ctx->privateLength) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (c->extradata) {
            std::memcpy(c->extradata, ctx->privateData, size_t(ctx->privateLength));
            c->extradata_size = ctx->privateLength;
        }
    }
    if (!c || !c->extradata || avcodec_open2(c, DecoderFor(ctx->codecType), nullptr) < 0) {
        std::printf("Failed to open wmv9 codec.\n");
        avcodec_free_context(&c);
        return false;
    }
    ctx->codec = c;
    return true;
}

// Takes the WMV9 marker (and private data) off the front of a frame and opens or reopens the
// decoder as its private data asks. False when the frame must fail.
bool TakeWmv9Header(FFDecContext* ctx, const uint8_t*& data, uint32_t& length) {
    if (length < 1) return false;
    bool changed = false;
    if (data[0] == 'I') {
        if (length < 5) return false;
        const int32_t l = int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                                  uint32_t(data[4]) << 24);
        if (l < 0 || l > FFMPEG_DEC::kMaxWmv9PrivateData || length - 5 < uint32_t(l)) return false;
        if (!ctx->hasPrivateData || l != ctx->privateLength ||
            std::memcmp(ctx->privateData, data + 5, size_t(l)) != 0) {
            std::memcpy(ctx->privateData, data + 5, size_t(l));
            ctx->privateLength = l;
            ctx->hasPrivateData = true;
            changed = true;
        }
        data += 5 + l;
        length -= 5 + uint32_t(l);
    } else {
        data += 1;
        length -= 1;
    }
    if (ctx->firstFrame) {
        if (!ctx->hasPrivateData || !OpenWmv9(ctx)) return false;
        ctx->firstFrame = 0;
    } else if (changed) {
        std::printf("wmv9 codec private data changed.\n");
        if (!OpenWmv9(ctx)) return false;
    }
    return true;
}

// Copies the picture as planar 4:2:0, luma then the chroma planes in the given order, each
// row read with its plane's own line size.
void CopyPicture(const AVFrame* f, uint8_t* to, bool vFirst) {
    const int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y, to += w)
        std::memcpy(to, f->data[0] + ptrdiff_t(y) * f->linesize[0], size_t(w));
    const int planes[2] = {vFirst ? 2 : 1, vFirst ? 1 : 2};
    for (int p : planes)
        for (int y = 0; y < h / 2; ++y, to += w / 2)
            std::memcpy(to, f->data[p] + ptrdiff_t(y) * f->linesize[p], size_t(w / 2));
}

// Entry tables, one per codec of the plug-in.
template <int Type>
bool GetInfo(VideoCodecPluginInfo* info);
template <int Type>
void* DecOpen(const tagBITMAPINFOHEADER* output) {
    return _DllDecOpen2_FFMPEGDEC(output, Type);
}

void FillInfo(VideoCodecPluginInfo* info, uint32_t type, const wchar_t* name) {
    std::memset(info, 0, sizeof *info);
    info->PluginID = 2;
    info->CodecType = type;
    info->CanEncode = 0;
    info->CanDecode = 1;
    std::wcsncpy(info->Name, name, 63);
}

template <>
bool GetInfo<3>(VideoCodecPluginInfo* info) {
    if (info) FillInfo(info, 3, L"FFMPEG H264 Decoder");
    return info != nullptr;
}
template <>
bool GetInfo<2>(VideoCodecPluginInfo* info) {
    if (info) FillInfo(info, 2, L"FFMPEG WMV9 Decoder");
    return info != nullptr;
}
template <>
bool GetInfo<6>(VideoCodecPluginInfo* info) {
    if (info) FillInfo(info, 6, L"FFMPEG VP8 Decoder");
    return info != nullptr;
}

template <int Type>
constexpr VideoCodecDll Entry() {
    return VideoCodecDll{
        &GetInfo<Type>,         nullptr, nullptr, nullptr, nullptr, &DecOpen<Type>, &_DllDecode_FFMPEGDEC,
        &_DllDecClose_FFMPEGDEC};
}

const VideoCodecDll kEntries[] = {Entry<3>(), Entry<2>(), Entry<6>()};
constexpr int kEntryCount = int(sizeof kEntries / sizeof kEntries[0]);

}  // namespace

int PMVCodec_FFMPEGDEC(VideoCodecDll* table) {
    if (table) *table = kEntries[0];
    return 0;
}

int PMVCodecGetCount_FFMPEGDEC(int* count) {
    if (count) *count = kEntryCount;
    return 0;
}

HRESULT PMVCodecGetInfo_FFMPEGDEC(int index, VideoCodecDll* table) {
    if (index < 0 || index >= kEntryCount || !table) return E_INVALIDARG;
    *table = kEntries[index];
    return S_OK;
}

void* _DllDecOpen2_FFMPEGDEC(const tagBITMAPINFOHEADER* output, int type) {
    if (!output) return nullptr;
    LookUpDecoders();
    auto* ctx = new (std::nothrow) FFDecContext;
    if (!ctx) return nullptr;
    std::printf("_DllDecOpen,codecid = %d,width = %d,height = %d.compression = %u.\n", type, output->biWidth,
                output->biHeight, output->biCompression);
    FFAutoLock guard(&GlobalFFLock());
    ctx->codecType = type;
    ctx->output = *output;
    ctx->packet = av_packet_alloc();
    if (!ctx->packet) {
        std::printf("Failed to alloc codec AVPacket.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    ctx->codec = NewCodecContext(*ctx);
    if (!ctx->codec) {
        std::printf("Failed to alloc codec context.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    ctx->frame = av_frame_alloc();
    ctx->next = av_frame_alloc();
    if (!ctx->frame || !ctx->next) {
        std::printf("Failed to alloc codec frame.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    // WMV9 opens at its first frame, once its private data is known.
    if (type != 2 && avcodec_open2(ctx->codec, DecoderFor(type), nullptr) < 0) {
        std::printf("Failed to open codec.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    ctx->firstFrame = 1;
    const uint32_t c = output->biCompression;
    if (c == kI420 || c == kYV12) return ctx;

    tagBITMAPINFOHEADER i420 = *output;
    i420.biCompression = kI420;
    i420.biPlanes = 3;
    i420.biBitCount = 12;
    const int64_t bytes = int64_t(output->biWidth) * output->biHeight * 12 / 8;
    i420.biSizeImage = uint32_t(bytes);
    const bool rgbDib = c == kBiRgb || c == MakeFourCC("RGB5") || c == MakeFourCC("RGB6");
    ctx->converter = TImage_Convert_Create();
    // A converter that refuses the output would leave every picture unwritten.
    if (!ctx->converter || !TImage_Convert_SetFormat(ctx->converter, i420, *output, rgbDib ? 1 : 0)) {
        std::printf("Failed to TImage_Convert_Create.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    if (bytes <= 0) {
        std::printf("Failed to alloc convert buffer.\n");
        FreeContextLocked(ctx);
        return nullptr;
    }
    ctx->convertBuffer.assign(size_t(bytes), 0);
    return ctx;
}

namespace {

// Feeds one access unit to the decoder and takes its picture into `into`; false when the
// frame fails or no picture is ready.
bool DecodeInto(FFDecContext* ctx, const uint8_t* data, uint32_t length, AVFrame* into) {
    if (ctx->codecType == 2 && !TakeWmv9Header(ctx, data, length)) return false;
    // An empty packet would mean "end of stream" to libavcodec.
    if (length == 0 || length > uint32_t(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
    const size_t needed = size_t(length) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!ctx->input || size_t(ctx->input->size) < needed || !av_buffer_is_writable(ctx->input)) {
        av_buffer_unref(&ctx->input);
        // Some room to spare, so that a stream's slowly growing frames do not each make a new one.
        ctx->input = av_buffer_alloc(needed + needed / 2);
        if (!ctx->input) return false;
    }
    std::memcpy(ctx->input->data, data, length);
    std::memset(ctx->input->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    AVPacket* pkt = ctx->packet;
    pkt->buf = av_buffer_ref(ctx->input);
    if (!pkt->buf) return false;
    pkt->data = ctx->input->data;
    pkt->size = int(length);
    const bool sent = avcodec_send_packet(ctx->codec, pkt) >= 0;
    av_packet_unref(pkt);
    return sent && avcodec_receive_frame(ctx->codec, into) >= 0;
}

bool IsPlanar420(const AVFrame* f) {
    const bool planar420 = f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P;
    return planar420 && f->data[0] && f->data[1] && f->data[2] && f->width > 0 && f->height > 0;
}

}  // namespace

bool _DllDecodePicture_FFMPEGDEC(void* handle, const uint8_t* data, uint32_t length, Video_Picture* picture) {
    auto* ctx = static_cast<FFDecContext*>(handle);
    if (!ctx || !ctx->codec || !data || !picture) return false;
    // The new picture replaces the lent one only once it is a good one.
    if (!DecodeInto(ctx, data, length, ctx->next)) return false;
    if (!IsPlanar420(ctx->next)) {
        av_frame_unref(ctx->next);
        return false;
    }
    av_frame_unref(ctx->frame);
    av_frame_move_ref(ctx->frame, ctx->next);
    const AVFrame* f = ctx->frame;
    for (int p = 0; p < 3; ++p) {
        picture->plane[p] = f->data[p];
        picture->stride[p] = f->linesize[p];
    }
    picture->width = f->width;
    picture->height = f->height;
    return true;
}

bool _DllDecode_FFMPEGDEC(void* handle, Video_Code_Frame* frame) {
    auto* ctx = static_cast<FFDecContext*>(handle);
    if (!ctx || !ctx->codec || !frame || !frame->pSrcData || !frame->pDstData) return false;
    AVFrame* f = ctx->frame;
    if (!DecodeInto(ctx, frame->pSrcData, frame->dwSrcLen, f)) return false;

    bool ok = false;
    // The picture's own size and line sizes: the codec context may still tell an older size
    // when the stream changed size. Only 8-bit 4:2:0 pictures are copied out.
    const int w = f->width, h = f->height;
    const int64_t pictureBytes = int64_t(w) * h * 3 / 2;
    // Planar output is 12 bits per pixel whatever the format claims.
    const int bitCount = ctx->converter ? ctx->output.biBitCount : 12;
    const int64_t outBytes = int64_t(w) * h * bitCount / 8;
    if (IsPlanar420(f)) {
        if (!ctx->converter) {
            if (pictureBytes <= frame->nDstLen) {
                CopyPicture(f, frame->pDstData, ctx->output.biCompression == kYV12);
                ok = true;
            }
        } else if (w == ctx->output.biWidth && h == ctx->output.biHeight &&
                   pictureBytes <= int64_t(ctx->convertBuffer.size()) && outBytes <= frame->nDstLen) {
            // The converter was set up for the output's size, so only pictures of that size pass.
            CopyPicture(f, ctx->convertBuffer.data(), false);
            ok = TImage_Convert_Convert(ctx->converter, ctx->convertBuffer.data(),
                                        uint32_t(ctx->convertBuffer.size()), w, frame->pDstData,
                                        w * bitCount / 8) >= 0;
        }
    }
    av_frame_unref(f);
    if (!ok) return false;
    frame->nDstLen = int32_t(outBytes);
    return int64_t(w) * h * bitCount > 7;
}

void _DllDecClose_FFMPEGDEC(void* handle) {
    auto* ctx = static_cast<FFDecContext*>(handle);
    if (!ctx) return;
    std::printf("_DllDecClose,context = %u.\n", unsigned(reinterpret_cast<uintptr_t>(ctx)));
    FFAutoLock guard(&GlobalFFLock());
    FreeContextLocked(ctx);
}
