// The decoder plug-in "FFMPEGDEC", linked into the program: H.264, WMV9 (WMV3) and VP8
// pictures through libavcodec, handed out as I420 or YV12 (or converted to another output
// format). Opening and closing take the process-wide FFLock; one decoder is used by one
// thread at a time.
#pragma once

#include "av/video/VideoCodecPlugin.h"
#include "keystone/framework/ResultCodes.h"

// Copies the H.264 entry's table; 0. Null does nothing.
int PMVCodec_FFMPEGDEC(VideoCodecDll* table);
// 3 entries: H.264 (type 3), WMV9 (type 2), VP8 (type 6); 0.
int PMVCodecGetCount_FFMPEGDEC(int* count);
// Copies entry `index`'s table; 0, or E_INVALIDARG for an index outside 0..2 or a null table.
HRESULT PMVCodecGetInfo_FFMPEGDEC(int index, VideoCodecDll* table);

// A decoder for codec `type` (2 WMV9, 6 VP8, any other H.264) producing `output` pictures;
// null on failure. A WMV9 decoder opens at its first frame, which carries its private data.
void* _DllDecOpen2_FFMPEGDEC(const tagBITMAPINFOHEADER* output, int type);
// Decodes one access unit. WMV9 frames start with a marker: "I", a little-endian i32 length
// L (0..16) and L bytes of private data, or any other byte and no private data. True with a
// picture in frame.pDstData; false when the frame fails, no picture is ready yet, or the
// picture does not fit frame.nDstLen (the destination is then left as it was).
bool _DllDecode_FFMPEGDEC(void* handle, Video_Code_Frame* frame);
// Decodes one access unit (framed as for _DllDecode_FFMPEGDEC) and lends its picture out of
// libavcodec's buffer: true for an 8-bit 4:2:0 picture. A failed frame leaves the picture lent
// before valid; every picture lent is valid until the next call on the decoder or its close.
bool _DllDecodePicture_FFMPEGDEC(void* handle, const uint8_t* data, uint32_t length, Video_Picture* picture);
// Closes the decoder; null is ignored.
void _DllDecClose_FFMPEGDEC(void* handle);
