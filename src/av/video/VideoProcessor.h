// The processing stage of the camera path. Raw frames come in on the camera's delivery thread,
// are thinned to the capture frame rate and wait in a one-buffer pool for the processing thread,
// which converts them to I420, rotates them, draws the overlay texts, shows them in the local
// preview, scales them to the encoding size and hands them to the encoder thread. The encoding
// size follows the size of the window the picture is shown in; when its area changes, the
// bitrate is adjusted to it.
//
// Threads: the owner creates, starts, stops and destroys the stage and calls SetParam,
// AdjustVideoParamByWndSize, AttachRenderManager, the text operations and EnableDataCallback;
// WriteVideoSample comes from one delivering thread at a time and never waits (a frame that
// finds the pool busy is dropped); ProcessData runs on the processing thread. The stage's lock
// serialises processing with the parameter changes; WriteVideoSample does not take it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "av/imagefilter/ImageFilter.h"
#include "av/video/FrameRateControl.h"
#include "av/video/VideoEncoderThread.h"
#include "av/video/VideoTextWriter.h"
#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"
#include "keystone/baselib/WPoolTemplate.h"
#include "keystone/baselib/WThread.h"

namespace WVideo {

class CLocalVideoRenderManager;

// What the stage did with the samples written to it, since it was created.
struct VideoProcessorStats {
    uint64_t samplesWritten = 0;
    uint64_t samplesRefused = 0;  // wrong size, over the frame rate, or no free buffer
    uint64_t framesProcessed = 0;  // finished by the processing thread, whatever came of them
    uint64_t encoderQueued = 0;    // frames the encoder thread took
    uint64_t encoderDone = 0;      // and finished with
};

class CVideoProcessor : public WBASELIB::WThread {
public:
    // `callback` receives the encoded frames on the encoder thread.
    CVideoProcessor(void* user, CVideoEncoderThread::DataCallback callback);
    ~CVideoProcessor() override;

    // Starts the encoder thread and the processing thread; false when the encoder thread fails.
    bool Start();
    // Ends both threads and frees what processing holds; no callback runs once it returns.
    void Stop();
    // Sets the input format (a negative height marks a top-down picture), the capture frame
    // rate, the switches and the encoder parameters (Rotation: 0, 90, 180 or 270; anything
    // else counts as 0). False for an empty format or a frame rate below 1.
    bool SetParam(const tagBITMAPINFOHEADER& input, int frameRate, int8_t denoise, int8_t deinterlace,
                  int8_t verticalFlip, const Video_Encoder_Param& param);
    // Reopens the encoder when the format or the parameters changed; true.
    bool SetEncoderParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param);
    // One raw frame of the input format.
    void WriteVideoSample(double time, const uint8_t* data, uint32_t length);
    // The preview renders (borrowed; detach with null before they go); they get the processed
    // format at once.
    void AttachRenderManager(CLocalVideoRenderManager* manager);
    void SetText(const wchar_t* text);
    void SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d);
    void EnableDataCallback(int8_t enable) { encoder_.EnableDataCallback(enable); }
    // The size of the window the picture is shown in (0: unknown); true.
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height);

    // One frame through the stage, on the processing thread (or on the caller's while the stage
    // is not started, as a benchmark drives it).
    void ProcessData(const uint8_t* data, uint32_t length);

    VideoProcessorStats GetStats() const;
    uint32_t ThreadProcEx() override;

    // The encoding size for a processed picture of `width` x `height` shown in a window of
    // `windowWidth` x `windowHeight`: in steps of 1/8 of the picture, just covering the window,
    // rounded down to multiples of 8 and at most 2040 (the frame header carries them / 8).
    static void CalVideoSizeByWndSize(int width, int height, int windowWidth, int windowHeight, int& outWidth,
                                      int& outHeight);
    // The bitrate for pictures of `encodeArea` pixels cut from `processedArea` pixels: the rule
    // of 10000 bit/s per frame per second at 320 x 240 scaled by area^(log 2 / log 3), limited to
    // `bitrate`, or `bitrate` scaled down the same way from the processed area, whichever is more.
    static int AdjustBitrate(int64_t encodeArea, int64_t processedArea, int bitrate, int frameRate);

private:
    // One sample waits for processing; it starts at 768 KiB and grows to the largest frame.
    static constexpr uint32_t kSamplePoolBuffers = 1;
    static constexpr uint32_t kSamplePoolBufferBytes = 768 * 1024;
    // The processing thread looks at its stop flag at least this often.
    static constexpr uint32_t kWaitSampleMs = 15;
    // The frame header carries width / 8 and height / 8 in one byte each.
    static constexpr int kMaxEncodeSide = 2040;

    void FreeResources();
    // Under the lock: the encoder format for the processed format and the window size.
    tagBITMAPINFOHEADER EncoderFormatForWindow() const;
    // Under the lock: logs the encoding size when it differs from the processed size.
    void LogResize(const char* where, const tagBITMAPINFOHEADER& encoder) const;

    CVideoEncoderThread encoder_;
    WBASELIB::WPoolTemplate<WBASELIB::WFlexBuffer> pool_;
    CFrameRateControl rateLimiter_;  // RateControl on the delivering thread only
    CVideoTextWriter texts_;
    std::atomic<bool> stop_{false};
    // The input's image size, for the delivering thread.
    std::atomic<uint32_t> inputSize_{0};
    std::atomic<uint64_t> samplesWritten_{0}, samplesRefused_{0}, framesProcessed_{0};

    // Under the lock.
    WBASELIB::WLock lock_;
    bool deinterlace_ = false;
    bool denoise_ = false;
    bool needConvert_ = false;
    int rotation_ = 0;
    tagBITMAPINFOHEADER input_{};
    tagBITMAPINFOHEADER conversion_{};
    tagBITMAPINFOHEADER processed_{};
    tagBITMAPINFOHEADER encoderFormat_{};
    HIMGCONVERTER converter_ = nullptr;
    HIMGFILTER denoiseFilter_ = nullptr;
    HIMGFILTER sharpenFilter_ = nullptr;
    HIMGFILTER colourFilter_ = nullptr;
    std::unique_ptr<uint8_t[]> workA_, workB_;
    uint32_t workSize_ = 0;
    uint16_t windowWidth_ = 0, windowHeight_ = 0;
    Video_Encoder_Param param_{};
    CLocalVideoRenderManager* renders_ = nullptr;
};

}  // namespace WVideo
