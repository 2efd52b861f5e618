// The video codec interface: the table of video codec types, and the flat functions through
// which the camera path, the remote renders and screen sharing open encoders and decoders.
// Handles are owned by the caller between start and stop and used by one thread at a time;
// every function takes a null handle and answers false, 0 or null.
#pragma once

#include <cstdint>

#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/VideoEncoderParam.h"

// Codec types of the table (the low 4 bits of an encoded frame's first byte).
enum VideoCodecType : int32_t {
    VIDEO_CODEC_MPEG4_1 = 1,
    VIDEO_CODEC_MPEG4_2 = 2,  // decoded as WMV9
    VIDEO_CODEC_H264 = 3,
    VIDEO_CODEC_TIVC = 4,  // decoded as H.264
    VIDEO_CODEC_XVID = 5,
    VIDEO_CODEC_VP8 = 6,
    VIDEO_CODEC_VP9 = 7,
};

// One frame through an encoder or decoder.
struct Video_Code_Frame {
    const uint8_t* pSrcData;
    uint32_t dwSrcLen;
    uint8_t* pDstData;
    int32_t nDstLen;   // capacity on input; coded or decoded bytes on output
    int8_t bKeyFrame;  // encoding: a key frame is asked for; on output: the frame is a key frame
};

// A decoded picture lent out of a decoder's own buffer, so that nobody copies it: planar
// 4:2:0, luma then the two chroma planes, each with its own stride. It stays valid until the
// next call on that decoder or its stop, and must not be written to (the decoder predicts the
// next pictures from it).
struct Video_Picture {
    const uint8_t* plane[3];  // Y, U, V
    int stride[3];
    int width;
    int height;
};

namespace WVideo {
class CVideoEncoder;
class CVideoDecoder;
}  // namespace WVideo

using HVIDEOENCODER = WVideo::CVideoEncoder*;
using HVIDEODECODER = WVideo::CVideoDecoder*;

// Rows of the codec table: 7.
int VIDEO_Codec_GetCount();
// Row `index` (0..6): copies the name with its end and sets `type` when the name is shorter
// than `capacity` characters; answers the name's length, 0 otherwise.
int VIDEO_Codec_GetInfo(int index, wchar_t* name, uint64_t capacity, int& type);

// An encoder for `param.CodecType` (only H.264 encodes) taking frames of `input`; null when
// the type cannot encode or the encoder does not start.
HVIDEOENCODER VIDEO_Encode_StartCompress(const Video_Encoder_Param& param, const tagBITMAPINFOHEADER& input);
// Encodes one frame of the input format into frame.pDstData.
bool VIDEO_Encode_Compress(HVIDEOENCODER handle, Video_Code_Frame& frame);
// Stops and deletes the encoder and clears the handle; always 0.
int VIDEO_Encode_StopCompress(HVIDEOENCODER& handle);
// The most hardware-accelerated encoders that may run at once (none exist in this build).
void VIDEO_Encode_SetMaxHWAccEncoder(uint32_t maximum);

// A decoder for codec `type` writing pictures of `output` (RGB bottom row first, or top row
// first for a negative height); null when the type cannot decode.
HVIDEODECODER VIDEO_Decode_StartDecompress(int type, const tagBITMAPINFOHEADER& output);
// Decodes one frame; false also when the decoder has no picture yet.
bool VIDEO_Decode_Decompress(HVIDEODECODER handle, Video_Code_Frame& frame);
// Decodes one frame and lends its picture (see Video_Picture) instead of writing the output
// format; false when the frame fails or no picture is ready yet, and the picture lent before
// stays valid then.
bool VIDEO_Decode_DecompressPicture(HVIDEODECODER handle, const uint8_t* data, uint32_t length,
                                    Video_Picture& picture);
// Stops and deletes the decoder and clears the handle; always 0.
int VIDEO_Decode_StopDecompress(HVIDEODECODER& handle);
