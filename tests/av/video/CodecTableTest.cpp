// The video codec table and the flat codec functions: names and types, which types encode
// and decode (and with which decoder), refusals logged once per codec change, null handles,
// and the hardware-encoder limit.
#include "av/video/VideoCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "VideoTestSupport.h"
#include "av/video/HWAccEncodeControl.h"
#include "av/video/VideoPluginDecoder.h"
#include "support/RecordingFrameLog.h"

namespace {

using videotest::encoderParam;
using videotest::i420;

// Counts lines, not occurrences: a line holding the text twice still counts once. The lines are
// copied into a local first, so both iterators belong to the same container.
size_t countLines(kvtest::RecordingLog& log, const std::string& text) {
    const auto lines = log.lines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

struct RowCase {
    int index;
    const wchar_t* name;
    int type;
};

class CodecRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(CodecRow, NamesItsType) {
    const RowCase c = GetParam();
    wchar_t name[64];
    // The filler leaves no terminator in the buffer, so the string comparison below passes only if
    // the call wrote its own end.
    std::wmemset(name, L'#', 64);
    int type = -1;
    const int length = VIDEO_Codec_GetInfo(c.index, name, 64, type);
    // The returned length leaves out the terminator: "H264 Codec" gives 10.
    EXPECT_EQ(int(std::wcslen(c.name)), length);
    EXPECT_STREQ(c.name, name);
    EXPECT_EQ(c.type, type);
}

INSTANTIATE_TEST_SUITE_P(Table, CodecRow,
                         ::testing::Values(RowCase{0, L"Mpeg4 Codec 1", 1}, RowCase{1, L"Mpeg4 Codec 2", 2},
                                           RowCase{2, L"H264 Codec", 3}, RowCase{3, L"TIVC Codec", 4},
                                           RowCase{4, L"XVID Codec", 5}, RowCase{5, L"VP8 Codec", 6},
                                           RowCase{6, L"VP9 Codec", 7}));

TEST(CodecTable, NameNeedsRoomForItsEnd) {
    EXPECT_EQ(7, VIDEO_Codec_GetCount());
    wchar_t name[16];
    std::wmemset(name, L'#', 16);
    // -1 is no codec type in the table, so finding it unchanged after the refused call shows that
    // the output was not written.
    int type = -1;
    // "H264 Codec" has 10 characters: a capacity of 10 leaves no room for the end.
    EXPECT_EQ(0, VIDEO_Codec_GetInfo(2, name, 10, type));
    EXPECT_EQ(-1, type);
    EXPECT_EQ(L'#', name[0]);
    // 11 is the smallest capacity that fits: ten characters at 0 to 9 and the terminator at 10.
    // Element 11 must keep its filler, which shows that nothing is written past the given
    // capacity.
    EXPECT_EQ(10, VIDEO_Codec_GetInfo(2, name, 11, type));
    EXPECT_EQ(3, type);
    EXPECT_STREQ(L"H264 Codec", name);
    EXPECT_EQ(L'#', name[11]);
    // With seven rows the valid indexes are 0 to 6, so 7 is the first one past the end.
    for (int index : {7, -1, 100}) EXPECT_EQ(0, VIDEO_Codec_GetInfo(index, name, 16, type)) << index;
    EXPECT_EQ(0, VIDEO_Codec_GetInfo(2, nullptr, 16, type));
}

// What each type can open: only H.264 encodes; TIVC decodes as H.264.
struct OpenCase {
    int type;
    bool encodes;
    // Compared with the opened plugin's Name().
    const char* decoder;  // null: none
};

class CodecOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(CodecOpen, OpensWhatTheTableSays) {
    const OpenCase c = GetParam();
    Video_Encoder_Param p = encoderParam(0, 15, 80, 256000);
    // Replaces whatever type the helper set, so the cases differ in codec type alone.
    p.CodecType = c.type;
    HVIDEOENCODER enc = VIDEO_Encode_StartCompress(p, i420(320, 240));
    EXPECT_EQ(c.encodes, enc != nullptr);
    // Runs for refused types too, where the handle is already null; stopping must return 0 either
    // way. For type 3 the next check also shows that the call clears the caller's handle.
    EXPECT_EQ(0, VIDEO_Encode_StopCompress(enc));
    EXPECT_EQ(nullptr, enc);

    HVIDEODECODER dec = VIDEO_Decode_StartDecompress(c.type, i420(320, 240));
    if (c.decoder) {
        ASSERT_NE(nullptr, dec);
        // The cast gives null for any other decoder class, so it is asserted before Name() is
        // called.
        auto* plugin = dynamic_cast<WVideo::CVideoPluginDecoder*>(dec);
        ASSERT_NE(nullptr, plugin);
        EXPECT_STREQ(c.decoder, plugin->Name());
    } else {
        EXPECT_EQ(nullptr, dec);
    }
    EXPECT_EQ(0, VIDEO_Decode_StopDecompress(dec));
    EXPECT_EQ(nullptr, dec);
}

// Types 0 and 99 are in no table row and must be refused like the listed types that have no codec.
INSTANTIATE_TEST_SUITE_P(Types, CodecOpen,
                         ::testing::Values(OpenCase{1, false, nullptr}, OpenCase{2, false, "FFWMV9"},
                                           OpenCase{3, true, "FFH264"}, OpenCase{4, false, "FFH264"},
                                           OpenCase{5, false, nullptr}, OpenCase{6, false, "FFVP8"},
                                           OpenCase{7, false, nullptr}, OpenCase{0, false, nullptr},
                                           OpenCase{99, false, nullptr}));

TEST(CodecTable, RefusalIsLoggedOncePerCodecChange) {
    // Makes type 1 the last one refused, whatever earlier tests left behind, so that the first 5
    // below counts as a change. It comes before the recording log, which therefore starts empty.
    EXPECT_EQ(nullptr, VIDEO_Decode_StartDecompress(1, i420(64, 64)));
    kvtest::RecordingLog log;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(nullptr, VIDEO_Decode_StartDecompress(5, i420(64, 64)));
    EXPECT_EQ(1u, countLines(log, "no video decoder for codec type 5"));
    EXPECT_EQ(nullptr, VIDEO_Decode_StartDecompress(7, i420(64, 64)));
    // Going 5, 7, 5 is a change each time, so type 5 is logged again: one line for the five calls
    // in the loop and one here make two.
    EXPECT_EQ(nullptr, VIDEO_Decode_StartDecompress(5, i420(64, 64)));
    EXPECT_EQ(2u, countLines(log, "no video decoder for codec type 5"));
    EXPECT_EQ(1u, countLines(log, "no video decoder for codec type 7"));
}

TEST(CodecTable, NullHandlesAnswerFalseOrZero) {
    HVIDEOENCODER enc = nullptr;
    HVIDEODECODER dec = nullptr;
    uint8_t b[16] = {};
    // The buffers and sizes are real, which leaves the null handle as the reason for the refusal.
    Video_Code_Frame f{b, sizeof b, b, sizeof b, 0};
    EXPECT_FALSE(VIDEO_Encode_Compress(enc, f));
    EXPECT_FALSE(VIDEO_Decode_Decompress(dec, f));
    EXPECT_EQ(0, VIDEO_Encode_StopCompress(enc));
    EXPECT_EQ(0, VIDEO_Decode_StopDecompress(dec));
}

TEST(HWAccEncoders, MaximumLogsThePreviousOne) {
    // The maximum outlives a single test, so it is set to a known 0 before recording starts; the
    // first recorded line can then name 0 as the previous value.
    VIDEO_Encode_SetMaxHWAccEncoder(0);
    kvtest::RecordingLog log;
    VIDEO_Encode_SetMaxHWAccEncoder(2);
    VIDEO_Encode_SetMaxHWAccEncoder(3);
    const auto lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("Set max hw-acc-encoder:2, previous:0.\n", lines[0]);
    EXPECT_EQ("Set max hw-acc-encoder:3, previous:2.\n", lines[1]);
    EXPECT_EQ(3u, WVideo::HWAccEncodeControl().GetMaxHWAccEncoder());
    // No encoder runs on hardware: the count never rises, and lowering it stays at 0.
    WVideo::HWAccEncodeControl().DecreaseCurHWAccEncoder();
    // The count is unsigned, so a plain decrement from 0 would wrap to a huge number.
    EXPECT_EQ(0u, WVideo::HWAccEncodeControl().GetCurHWAccEncoder());
    // Still the two lines from setting the maximum: lowering the count logs nothing.
    EXPECT_EQ(2u, log.lines().size());
}

}  // namespace
