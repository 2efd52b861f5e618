// The codec table, the encoder and decoder functions over it, the AMR-WB wrappers against the
// reference libraries called directly, and the resampler's limits.
#include <gtest/gtest.h>
#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "AudioTestSupport.h"
#include "av/audiofilter/AMRWBCodec.h"
#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioResample.h"

namespace {

// Holds the library's answers against expected values: eight rows are read back by index and by
// id, and AMR-WB frames are compared byte for byte with those from directly opened vo-amrwbenc and
// opencore handles. Encoder and decoder carry state from frame to frame, so wrapper and reference
// must be fed the same frames in the same order. The tests share only the constant rows; each one
// opens its own codec or resampler and releases it itself. Packet lengths count bytes, so a 20 ms
// block of 320 samples is 640.
struct Row {
    uint8_t id;
    uint32_t bitRate;
    const wchar_t* name;
    // Size of one 20 ms frame. For ids 4-7 it is the bare payload: 24000 bit/s * 0.02 s / 8 = 60.
    // The AMR-WB rows add a header byte to the rounded-up payload: 12650 * 0.02 = 253 bits, 32
    // bytes, so 33.
    uint32_t encodedBytes;
};

// The table as the packets and settings of the service know it, index by index.
const Row kRows[] = {
    {4, 8000, L"G7221,8 kbps", 20},       {5, 12000, L"G7221,12 kbps", 30},
    {6, 24000, L"G7221,24 kbps", 60},     {7, 32000, L"G7221,32 kbps", 80},
    {8, 6600, L"amr-wb 6.6kbps", 18},     {9, 12650, L"amr-wb 12.65kbps", 33},
    {10, 18250, L"amr-wb 18.25kbps", 47}, {11, 23850, L"amr-wb 23.85kbps", 61},
};

TEST(CodecTable, RowsIdsAndFormats) {
    // Fatal on purpose: the loop below indexes kRows with the same count.
    ASSERT_EQ(8, AudioCodec_GetCount());
    ASSERT_EQ(8, WAudio_GetEncoderCount());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const Row& r = kRows[i];
        uint8_t id = 0;
        uint32_t bitRate = 0;
        wchar_t name[64] = {};
        EXPECT_EQ(std::wcslen(r.name), AudioCodec_GetInfo(uint8_t(i), id, bitRate, name, 64));
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(r.bitRate, bitRate);
        EXPECT_STREQ(r.name, name);
        EXPECT_EQ(i, AudioCodec_CodecIDToIndex(r.id));
        int rate = 0, bits = 0, channels = 0;
        uint32_t pcm = 0, encoded = 0, ms = 0;
        ASSERT_TRUE(AudioCodec_GetFormat(r.id, rate, bits, channels, pcm, encoded, ms));
        EXPECT_EQ(16000, rate);
        EXPECT_EQ(16, bits);
        EXPECT_EQ(1, channels);
        EXPECT_EQ(640u, pcm);
        EXPECT_EQ(r.encodedBytes, encoded);
        EXPECT_EQ(20u, ms);
        tWAVEFORMATEX f{};
        // An odd value that no real format would have, so the comparison below shows that the call
        // fills the other fields and does not touch this one.
        f.nBlockAlign = 7;  // left as it was
        ASSERT_TRUE(WAudio_GetEncoderParam(r.id, f, pcm));
        EXPECT_EQ(tWAVEFORMATEX({1, 1, 16000, 32000, 7, 16, 0}), f);
    }
}

TEST(CodecTable, LookupEdges) {
    EXPECT_EQ(4, AudioCodec_CodecIDToIndex(8));
    // 3 and 12 sit directly outside the valid ids 4-11.
    for (uint8_t id : {0, 3, 12, 15, 255}) {
        EXPECT_EQ(-1, AudioCodec_CodecIDToIndex(id));
        EXPECT_EQ(nullptr, AudioCodec_GetInfo(id));
        EXPECT_FALSE(AudioCodec_CanCreate(id));
    }
    uint8_t id = 0;
    uint32_t bitRate = 0;
    wchar_t name[64];
    // "G7221,24 kbps" is 13 characters: a capacity of 13 copies nothing but still answers 13.
    std::wmemset(name, L'#', 64);
    // The id and bit rate are still filled in when the name does not fit, so a caller must compare
    // the result with its capacity before using the name.
    EXPECT_EQ(13u, AudioCodec_GetInfo(2, id, bitRate, name, 13));
    EXPECT_EQ(6, id);
    EXPECT_EQ(24000u, bitRate);
    EXPECT_EQ(L'#', name[0]);
    EXPECT_EQ(13u, WAudio_GetEncoderInfo(2, id, bitRate, name, 14));
    EXPECT_STREQ(L"G7221,24 kbps", name);
    // Capacity 14 takes 13 characters and the terminator at index 13; the marker at index 14
    // proves that nothing was written beyond it.
    EXPECT_EQ(L'#', name[14]);
    EXPECT_EQ(0u, AudioCodec_GetInfo(8, id, bitRate, name, 64));
}

TEST(CodecTable, WhatCanBeCreated) {
    // Unknown ids and formats other than the row's.
    EXPECT_EQ(nullptr, AudioEnc_Create(12, 16000, 16, 1));
    EXPECT_EQ(nullptr, AudioDec_Create(3));
    // Row 9 is 16000 Hz, 16 bits, mono; each of these three calls departs from it in one value.
    EXPECT_EQ(nullptr, AudioEnc_Create(9, 8000, 16, 1));
    EXPECT_EQ(nullptr, AudioEnc_Create(9, 16000, 8, 1));
    EXPECT_EQ(nullptr, AudioEnc_Create(9, 16000, 16, 2));
    // No G.722.1 backend in this build: the rows stay, nothing is created.
    for (uint8_t id = 4; id <= 7; ++id) {
        EXPECT_FALSE(AudioCodec_CanCreate(id));
        EXPECT_EQ(nullptr, AudioEnc_Create(id, 16000, 16, 1));
        EXPECT_EQ(nullptr, AudioDec_Create(id));
    }
    for (uint8_t id = 8; id <= 11; ++id) {
        EXPECT_TRUE(AudioCodec_CanCreate(id));
        auto* e = AudioEnc_Create(id, 16000, 16, 1);
        auto* d = AudioDec_Create(id);
        EXPECT_NE(nullptr, e);
        EXPECT_NE(nullptr, d);
        AudioEnc_Close(e);
        AudioDec_Close(d);
    }
    // Null handles are part of the contract: encoding and decoding answer false, closing does
    // nothing.
    AudioStreamPacket p{};
    EXPECT_FALSE(AudioEnc_Encode(nullptr, p));
    EXPECT_FALSE(AudioDec_Decode(nullptr, p, 0));
    AudioEnc_Close(nullptr);
    AudioDec_Close(nullptr);
}

// Handles go back through the library's close function, also when a fatal assertion leaves the
// test early.
struct EncoderDeleter {
    void operator()(WAUDIOFILTER::IAudioEncoder* e) const { AudioEnc_Close(e); }
};
struct DecoderDeleter {
    void operator()(WAUDIOFILTER::IAudioDecoder* d) const { AudioDec_Close(d); }
};

// Each AMR-WB id writes the reference encoder's frames of its mode, byte for byte.
TEST(AmrWb, FramesEqualTheReferenceEncoder) {
    // Ids are consecutive but the AMR-WB modes behind them are not: 9 stands for mode 2 and 10 for
    // mode 5.
    const struct {
        uint8_t id;
        int mode;
        uint32_t bytes;
    } cases[] = {{8, 0, 18}, {9, 2, 33}, {10, 5, 47}, {11, 8, 61}};
    const std::vector<int16_t> pcm = audiotest::voiced(320 * 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.id));
        std::unique_ptr<WAUDIOFILTER::IAudioEncoder, EncoderDeleter> enc(AudioEnc_Create(c.id, 16000, 16, 1));
        ASSERT_TRUE(enc);
        // One reference handle serves all five frames, because a fresh one per frame would lose
        // the history that the wrapper's encoder keeps.
        void* ref = E_IF_init();
        for (int f = 0; f < 5; ++f) {
            uint8_t ours[64] = {}, theirs[64] = {};
            AudioStreamPacket p{};
            p.pInData = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(&pcm[size_t(f) * 320]));
            p.dwInLen = 640;
            p.pOutData = ours;
            p.dwOutSize = sizeof ours;
            ASSERT_TRUE(AudioEnc_Encode(enc.get(), p));
            EXPECT_EQ(640u, p.dwInUsed);
            ASSERT_EQ(c.bytes, p.dwOutLen);
            EXPECT_EQ(uint8_t(c.mode << 3 | 4), ours[0]);  // storage header: mode, quality bit
            // The final 0 turns discontinuous transmission off, so each frame has its mode's full
            // size.
            const int n = E_IF_encode(ref, c.mode, &pcm[size_t(f) * 320], theirs, 0);
            ASSERT_EQ(int(c.bytes), n);
            EXPECT_EQ(0, std::memcmp(ours, theirs, c.bytes));
            EXPECT_EQ(c.bytes, WAUDIOFILTER::AMRWBStorageFrameBytes(ours[0]));
        }
        E_IF_exit(ref);
    }
}

TEST(AmrWb, EncoderRefusesShortInputAndOutput) {
    std::unique_ptr<WAUDIOFILTER::IAudioEncoder, EncoderDeleter> enc(AudioEnc_Create(11, 16000, 16, 1));
    std::vector<uint8_t> pcm(640), out(61);
    // One byte less than a full 640-byte block; the output room is exactly enough, so only the
    // input can be the cause of the refusal.
    AudioStreamPacket p{pcm.data(), 639, 0, out.data(), 61, 0};
    EXPECT_FALSE(enc->Encode(p));
    p.dwInLen = 640;
    p.dwOutSize = 60;  // one byte short of a 23.85 kbit/s frame
    EXPECT_FALSE(enc->Encode(p));
    EXPECT_EQ(0u, p.dwOutLen);
    p.dwOutSize = 61;
    EXPECT_TRUE(enc->Encode(p));
}

TEST(AmrWb, DecoderOutputRoom) {
    std::unique_ptr<WAUDIOFILTER::IAudioDecoder, DecoderDeleter> dec(AudioDec_Create(9));
    std::vector<uint8_t> frame(33, 0);
    // Mode 2 with the quality bit, 2 << 3 | 4, which matches the 33-byte frames of id 9.
    frame[0] = 0x14;
    std::vector<uint8_t> out(640);
    AudioStreamPacket p{frame.data(), 33, 0, out.data(), 320, 0};
    EXPECT_FALSE(dec->Decode(p, 0));
    EXPECT_EQ(0u, p.dwOutLen);
    // With 0 the decoder has no bound to check, so the caller must itself provide room for the 640
    // bytes.
    p.dwOutSize = 0;  // not limited
    EXPECT_TRUE(dec->Decode(p, 0));
    EXPECT_EQ(640u, p.dwOutLen);
    EXPECT_EQ(33u, p.dwInUsed);
}

// A frame whose header announces mode 8 (61 bytes) in a 33-byte slice is decoded as lost,
// exactly as the reference decodes a lost frame, and nothing past the slice is read (the slice
// is its own heap block, so a read past it fails under AddressSanitizer).
TEST(AmrWb, HeaderLongerThanTheSliceIsALostFrame) {
    const std::vector<int16_t> pcm = audiotest::voiced(320 * 3);
    void* encRef = E_IF_init();
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < 3; ++f) {
        std::vector<uint8_t> b(64);
        b.resize(size_t(E_IF_encode(encRef, 2, &pcm[size_t(f) * 320], b.data(), 0)));
        frames.push_back(b);
    }
    E_IF_exit(encRef);

    std::unique_ptr<WAUDIOFILTER::IAudioDecoder, DecoderDeleter> dec(AudioDec_Create(9));
    void* decRef = D_IF_init();
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        auto slice = std::make_unique<uint8_t[]>(33);
        std::memcpy(slice.get(), frames[size_t(f)].data(), 33);
        // The middle frame is the forged one, so the last frame also checks that both decoders
        // recover from the loss in the same way.
        const bool forged = f == 1;
        if (forged) slice[0] = 0x44;  // mode 8
        std::vector<uint8_t> ours(640);
        std::vector<int16_t> theirs(320);
        AudioStreamPacket p{slice.get(), 33, 0, ours.data(), 0, 0};
        ASSERT_TRUE(dec->Decode(p, 0));
        // The reference gets the unforged frame in a larger zeroed buffer; the last argument of
        // D_IF_decode is what marks it as bad.
        uint8_t copy[64] = {};
        std::memcpy(copy, frames[size_t(f)].data(), 33);
        D_IF_decode(decRef, copy, theirs.data(), forged ? 1 : 0);
        EXPECT_EQ(0, std::memcmp(ours.data(), theirs.data(), 640));
    }
    D_IF_exit(decRef);
}

TEST(Resample, SampleConversion) {
    // Fractions are cut towards zero, not rounded, and the limits are symmetric: even -32768
    // becomes -32767.
    const struct {
        float in;
        int16_t out;
    } cases[] = {{40000.7f, 32767}, {-40000.f, -32767}, {123.9f, 123}, {-123.9f, -123},
                 {32767.f, 32767},  {-32768.f, -32767}, {0.4f, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.out, libresample::CAudioResample::ToSample(c.in)) << c.in;
}

TEST(Resample, Limits) {
    libresample::CAudioResample r;
    EXPECT_FALSE(r.Open(0, 16000));
    // One byte more than the largest block accepted below, 8192 bytes or 4096 samples.
    std::vector<uint8_t> in(8193), out(40000);
    EXPECT_EQ(0, r.Resample(in.data(), 4096, out.data(), int(out.size())));  // no handle
    ASSERT_TRUE(r.Open(8000, 32000));
    EXPECT_DOUBLE_EQ(4.0, r.GetFactor());
    EXPECT_EQ(0, r.Resample(in.data(), 8193, out.data(), int(out.size())));
    EXPECT_EQ(0, r.Resample(nullptr, 100, out.data(), int(out.size())));
    // 4096 samples at four times the rate would be 16384: at most 8192 come out, and at
    // most capacity / 2.
    int total = 0;
    for (int i = 0; i < 4; ++i) {
        const int n = r.Resample(in.data(), 8192, out.data(), int(out.size()));
        // The result counts bytes, hence two for each of the 8192 samples.
        EXPECT_LE(n, 2 * 8192);
        total += n;
    }
    // The upper bounds alone would also pass if nothing were ever produced.
    EXPECT_GT(total, 0);
    EXPECT_LE(r.Resample(in.data(), 8192, out.data(), 1000), 1000);
}

// A tone keeps its level through a rate change; the produced count follows the factor.
TEST(Resample, ToneThroughEightToSixteenKilohertz) {
    libresample::CAudioResample r;
    ASSERT_TRUE(r.Open(8000, 16000));
    std::vector<int16_t> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(10000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
    std::vector<int16_t> all;
    for (size_t at = 0; at < tone.size(); at += 160) {
        std::vector<uint8_t> out(2048);
        // 160 samples in should give about 320 out, 640 bytes, so the 2048-byte buffer does not
        // limit the result.
        const int n = r.Resample(reinterpret_cast<uint8_t*>(&tone[at]), 320, out.data(), int(out.size()));
        const auto s = audiotest::samples(out.data(), size_t(n));
        all.insert(all.end(), s.begin(), s.end());
    }
    // One second at 8 kHz doubles to 16000 samples. The tolerance is needed because the stream is
    // never flushed, so the resampler may still hold its tail.
    EXPECT_NEAR(16000.0, double(all.size()), 200.0);
    int16_t peak = 0;
    // Skips the first 125 ms, so that the onset of the tone cannot set the peak.
    for (size_t i = 2000; i < all.size(); ++i) peak = std::max<int16_t>(peak, int16_t(std::abs(all[i])));
    EXPECT_NEAR(10000, peak, 300);
}

}  // namespace
