/*
 * Opens, runs and closes video encoders and decoders through plain functions, choosing the class
 * from a table keyed by codec type. A start call finds the row, creates the object and starts it,
 * and hands it out only if that succeeded; the run calls forward to it, and the stop calls delete
 * it. Apart from the table, the shared state here is the last refused type in each direction, kept
 * for logging.
 */
#include "av/video/VideoCodec.h"

#include <atomic>
#include <cwchar>
#include <new>

#include "av/video/HWAccEncodeControl.h"
#include "av/video/VideoEncoderX264.h"
#include "av/video/VideoLog.h"
#include "av/video/VideoPluginDecoder.h"

namespace {

using WVideo::CVideoDecoder;
using WVideo::CVideoEncoder;

// Returning the base pointer gives every instantiation for one base the same function type, so it
// fits the table's columns. Out of memory gives null, which the start functions pass on.
template <class T, class Base>
Base* Make() {
    return new (std::nothrow) T;
}

// The one table of video codecs: what each type is called and what this build can create for
// it. Every start goes through it, so an unavailable codec is refused here and nowhere else.
struct VideoCodecRow {
    int32_t type;
    const wchar_t* name;
    CVideoEncoder* (*createEncoder)();  // null: cannot encode
    CVideoDecoder* (*createDecoder)();  // null: cannot decode
};

// The row position is not the codec type: row 0 holds type 1. Types 3 and 4 share one decoder
// class, and a row with two null entries is listed by name but cannot be started.
const VideoCodecRow kCodecs[] = {
    {VIDEO_CODEC_MPEG4_1, L"Mpeg4 Codec 1", nullptr, nullptr},
    {VIDEO_CODEC_MPEG4_2, L"Mpeg4 Codec 2", nullptr, &Make<WVideo::CVideoDecoderFFWMV9, CVideoDecoder>},
    {VIDEO_CODEC_H264, L"H264 Codec", &Make<WVideo::CVideoEncoderX264, CVideoEncoder>,
     &Make<WVideo::CVideoDecoderFFH264, CVideoDecoder>},
    {VIDEO_CODEC_TIVC, L"TIVC Codec", nullptr, &Make<WVideo::CVideoDecoderFFH264, CVideoDecoder>},
    {VIDEO_CODEC_XVID, L"XVID Codec", nullptr, nullptr},
    {VIDEO_CODEC_VP8, L"VP8 Codec", nullptr, &Make<WVideo::CVideoDecoderFFVP8, CVideoDecoder>},
    {VIDEO_CODEC_VP9, L"VP9 Codec", nullptr, nullptr},
};
constexpr int kCodecCount = int(sizeof kCodecs / sizeof kCodecs[0]);

// Returns a pointer into the constant table, valid for the whole run, or null for an unknown type.
const VideoCodecRow* FindCodec(int type) {
    for (const VideoCodecRow& row : kCodecs)
        if (row.type == type) return &row;
    return nullptr;
}

// The last type refused in each direction: a stream that keeps asking for the same codec
// is logged once, not per frame.
std::atomic<int> g_lastRefusedEncode{0};
std::atomic<int> g_lastRefusedDecode{0};

// The exchange stores the new type and returns the old one in a single step, so threads refused
// for the same type at once log it once. Refusals of 7, 7, 5, 7 log the first, third and fourth,
// as only the latest type is remembered.
void NoteRefused(std::atomic<int>& last, int type, const char* what) {
    if (last.exchange(type) != type) WVideo::VideoLog("WAR:no video %s for codec type %d.\n", what, type);
}

}  // namespace

int VIDEO_Codec_GetCount() {
    return kCodecCount;
}

int VIDEO_Codec_GetInfo(int index, wchar_t* name, uint64_t capacity, int& type) {
    if (index < 0 || index >= kCodecCount || !name) return 0;
    const VideoCodecRow& row = kCodecs[index];
    const size_t length = std::wcslen(row.name);
    // The terminator needs room too: "VP8 Codec" has 9 characters and needs a capacity of 10. With
    // 9 the answer is 0, and neither the name nor the type is written.
    if (length >= capacity) return 0;
    std::wmemcpy(name, row.name, length + 1);
    type = row.type;
    return int(length);
}

HVIDEOENCODER VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& input) {
    const VideoCodecRow* row = FindCodec(param.CodecType);
    if (!row || !row->createEncoder) {
        NoteRefused(g_lastRefusedEncode, param.CodecType, "encoder");
        return nullptr;
    }
    CVideoEncoder* encoder = row->createEncoder();
    // An encoder that does not start is deleted here, so the caller never receives a handle that
    // it must not use.
    if (encoder && !encoder->StartCompress(input, param)) {
        delete encoder;
        encoder = nullptr;
    }
    return encoder;
}

bool VIDEO_Encode_Compress(HVIDEOENCODER handle, Video_Code_Frame& frame) {
    return handle && handle->Compress(frame);
}

int VIDEO_Encode_StopCompress(HVIDEOENCODER& handle) {
    if (!handle) return 0;
    handle->StopCompress();
    // The object has to be asked before it is deleted whether it counts as a hardware encoder.
    if (handle->IsHWAcc()) WVideo::HWAccEncodeControl().DecreaseCurHWAccEncoder();
    delete handle;
    // The handle is a reference, so the caller's own variable becomes null and a second stop does
    // nothing. Other copies of the handle are left dangling.
    handle = nullptr;
    return 0;
}

void VIDEO_Encode_SetMaxHWAccEncoder(uint32_t maximum) {
    WVideo::HWAccEncodeControl().SetMaxHWAccEncoder(maximum);
}

// Follows the same steps as the encoder start, but the type comes as a plain number and the format
// describes the pictures wanted, not the input.
HVIDEODECODER VIDEO_Decode_StartDecompress(int type, const tagBITMAPINFOHEADER& output) {
    const VideoCodecRow* row = FindCodec(type);
    if (!row || !row->createDecoder) {
        NoteRefused(g_lastRefusedDecode, type, "decoder");
        return nullptr;
    }
    CVideoDecoder* decoder = row->createDecoder();
    if (decoder && !decoder->StartDecompress(output)) {
        delete decoder;
        decoder = nullptr;
    }
    return decoder;
}

bool VIDEO_Decode_Decompress(HVIDEODECODER handle, Video_Code_Frame& frame) {
    return handle && handle->Decompress(frame);
}

bool VIDEO_Decode_DecompressPicture(HVIDEODECODER handle, const uint8_t* data, uint32_t length,
                                    Video_Picture& picture) {
    // The null test comes first, so a null handle answers false and leaves the picture record
    // untouched.
    return handle && handle->DecompressPicture(data, length, picture);
}

int VIDEO_Decode_StopDecompress(HVIDEODECODER& handle) {
    if (!handle) return 0;
    handle->StopDecompress();
    // Deleting the decoder also ends the life of any picture it has lent, so callers must be done
    // with it before stopping.
    delete handle;
    handle = nullptr;
    return 0;
}
