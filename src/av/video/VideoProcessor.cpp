/*
 * Takes raw camera pictures through conversion, rotation, overlay text, preview, filtering and
 * scaling to the encoder. SetParam derives a chain of formats, input_ to conversion_ to processed_
 * to encoderFormat_, and ProcessData later walks the same chain one frame at a time under the same
 * lock. WriteVideoSample stays outside that lock: it sees only the atomic inputSize_, the rate
 * limiter and the pool, through which ThreadProcEx receives the sample. Stop clears the formats,
 * so SetParam has to be called again before samples are accepted after a restart.
 */
#include "av/video/VideoProcessor.h"

#include <libyuv/rotate.h>
#include <libyuv/scale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "av/video/LocalVideoRenderManager.h"
#include "av/video/VideoLog.h"

namespace WVideo {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");

bool IsRgb(uint32_t compression) {
    return compression == kBiRgb || compression == kBiBitfields || compression == MakeFourCC("RGB5") ||
           compression == MakeFourCC("RGB6");
}

// Compares every byte of the header, so a differing biSizeImage counts as a change just as a
// differing width does.
bool SameFormat(const tagBITMAPINFOHEADER& a, const tagBITMAPINFOHEADER& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameParam(const Video_Encoder_Param& a, const Video_Encoder_Param& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The product is taken in 64 bits so that large sides do not overflow before the division: 640 x
// 480 at 12 bits gives 460800 bytes.
uint32_t ImageSize(const tagBITMAPINFOHEADER& f) {
    return uint32_t(int64_t(f.biWidth) * f.biHeight * f.biBitCount / 8);
}

// The three planes of an I420 picture of width x height at `base` (luma stride = width).
struct Planes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};
// U follows the whole luma plane and V follows a quarter of that size later: for 640 x 480, U
// starts at 307200 and V at 384000. Callers pass width / 2 as the chroma stride. The const is cast
// away so that one helper serves both source and target pictures.
Planes I420Planes(const uint8_t* base, int width, int height) {
    uint8_t* y = const_cast<uint8_t*>(base);
    uint8_t* u = y + size_t(width) * size_t(height);
    return Planes{y, u, u + size_t(width) * size_t(height) / 4};
}

}  // namespace

// The pool stays stopped until Start reopens it.
CVideoProcessor::CVideoProcessor(void* user, CVideoEncoderThread::DataCallback callback)
    : encoder_(user, callback), pool_(kSamplePoolBuffers, kSamplePoolBufferBytes) {
    pool_.SetStop(true);
}

// The processing thread runs this class's ThreadProcEx and uses its members, so it has to end
// here, before any member is destroyed.
CVideoProcessor::~CVideoProcessor() {
    Stop();
}

// The encoder thread comes first because the processing thread feeds it; when it fails, the pool
// stays closed and no processing thread is started.
bool CVideoProcessor::Start() {
    if (!encoder_.Start()) {
        VideoLog("ERR:Start encode thread failed.\n");
        return false;
    }
    // Cleared before the thread starts, because a stop flag left from an earlier Stop would end
    // ThreadProcEx at its first test.
    stop_.store(false);
    pool_.SetStop(false);
    // A sample left from before a stop is stale.
    pool_.ClearBusyBuffer(kSamplePoolBuffers, false);
    SetThreadName("VideoProcess");
    return StartThread();
}

// The order matters: the flag and the pool end the loop, the processing thread is stopped while
// the encoder it calls still exists, and the buffers and filters go last, when no frame uses them.
void CVideoProcessor::Stop() {
    stop_.store(true);
    pool_.SetStop(true);
    StopThread();
    encoder_.Stop();
    FreeResources();
}

void CVideoProcessor::FreeResources() {
    WBASELIB::WAutoLock guard(&lock_);
    TImage_Convert_Destroy(converter_);
    TImage_DenoiseFilter_Destroy(denoiseFilter_);
    TImage_SharpenFilter_Destroy(sharpenFilter_);
    TImage_ColorEnhance_Destroy(colourFilter_);
    texts_.ClearText();
    workA_.reset();
    workB_.reset();
    workSize_ = 0;
    // With empty formats the next SetParam finds a difference at each comparison, and so sets up
    // the texts, the renders and the encoder anew.
    input_ = conversion_ = processed_ = encoderFormat_ = tagBITMAPINFOHEADER{};
    // From here on WriteVideoSample refuses any sample that is not empty.
    inputSize_.store(0);
    param_ = Video_Encoder_Param{};
    windowWidth_ = windowHeight_ = 0;
    needConvert_ = deinterlace_ = denoise_ = false;
    rotation_ = 0;
}

void CVideoProcessor::CalVideoSizeByWndSize(int width, int height, int windowWidth, int windowHeight,
                                            int& outWidth, int& outHeight) {
    int64_t w = width, h = height;
    // The picture keeps its size unless the window is smaller in both directions. Sides below 8
    // are left out because their step of an eighth would be 0 and the divisions below would fail.
    if (windowWidth > 0 && windowHeight > 0 && windowWidth < width && windowHeight < height && width >= 8 &&
        height >= 8) {
        // The picture's aspect is W / H; the scale moves in steps of an eighth, and the other
        // side follows in whole numbers so that no rounding makes it fall short.
        if (int64_t(windowWidth) * height > int64_t(windowHeight) * width) {
            // The window is relatively wider than the picture, so the width decides. For 1280 x
            // 720 in a 700 x 300 window the step is 160, the width rounds up to 800 and the height
            // follows as 450, which the last step cuts to 448.
            const int64_t step = width / 8;
            w = (windowWidth + step - 1) / step * step;
            h = w * height / width;
        } else {
            // Here the height decides. For 1280 x 720 in a 640 x 480 window the step is 90, the
            // height rounds up to 540 and the width follows as 960; the result is 960 x 536.
            const int64_t step = height / 8;
            h = (windowHeight + step - 1) / step * step;
            w = h * width / height;
        }
    }
    outWidth = int(std::min<int64_t>(w / 8 * 8, kMaxEncodeSide));
    outHeight = int(std::min<int64_t>(h / 8 * 8, kMaxEncodeSide));
}

// The exponent k makes three times the area cost twice the bits. Encoding 640 x 360 from 1280 x
// 720 at 15 frames and 1000000 bit/s, the rule gives about 300000 and the scaled value about
// 417000, so the latter wins. With equal areas the scaled value is the given bitrate itself, and
// an empty area also returns it unchanged.
int CVideoProcessor::AdjustBitrate(int64_t encodeArea, int64_t processedArea, int bitrate, int frameRate) {
    if (encodeArea <= 0 || processedArea <= 0) return bitrate;
    // 76800 = 320 x 240, where 10000 bit/s per frame per second suffice.
    const double k = std::log(2.0) / std::log(3.0);
    const int64_t byRule =
        std::min<int64_t>(int64_t(10000 * std::pow(double(encodeArea) / 76800.0, k)) * frameRate, bitrate);
    const int64_t scaled = int64_t(bitrate / std::pow(double(processedArea) / double(encodeArea), k));
    return int(std::max(byRule, scaled));
}

// Starts from a copy of processed_ so that compression and bit depth carry over; only the sides
// and the image size that depends on them are replaced.
tagBITMAPINFOHEADER CVideoProcessor::EncoderFormatForWindow() const {
    tagBITMAPINFOHEADER f = processed_;
    int w = 0, h = 0;
    CalVideoSizeByWndSize(processed_.biWidth, processed_.biHeight, windowWidth_, windowHeight_, w, h);
    f.biWidth = w;
    f.biHeight = h;
    f.biSizeImage = ImageSize(f);
    return f;
}

void CVideoProcessor::LogResize(const char* where, const tagBITMAPINFOHEADER& encoder) const {
    if (encoder.biWidth == processed_.biWidth && encoder.biHeight == processed_.biHeight) return;
    VideoLog("<CVideoProcessor::%s>,Video Resize,Input Width = %d,Height = %d,Resize Width = %d,Height = %d.\n",
             where, processed_.biWidth, processed_.biHeight, encoder.biWidth, encoder.biHeight);
}

// Holds the lock throughout, so no frame is processed with half of the new settings.
// SetEncoderParam takes the same lock again inside, which relies on WLock letting its owner
// re-enter.
bool CVideoProcessor::SetParam(const tagBITMAPINFOHEADER& input, int frameRate, int8_t denoise,
                               int8_t deinterlace, int8_t verticalFlip, const Video_Encoder_Param& param) {
    if (input.biWidth == 0 || frameRate <= 0 || input.biHeight == 0) return false;
    WBASELIB::WAutoLock guard(&lock_);
    rateLimiter_.SetFrameRate(frameRate);
    denoise_ = denoise != 0;
    deinterlace_ = deinterlace != 0;
    const bool topDown = input.biHeight < 0;
    input_ = input;
    input_.biWidth = std::abs(input.biWidth);
    input_.biHeight = std::abs(input.biHeight);
    // The caller has to fill biSizeImage correctly: it is not computed here, and samples of any
    // other length are refused.
    inputSize_.store(input_.biSizeImage);

    // Three bytes per pixel hold a 24-bit RGB picture as well as I420; 1280 x 720 needs 2764800
    // bytes. The buffers only grow, so a switch to a smaller picture keeps the present ones.
    const uint64_t need = uint64_t(input_.biWidth) * uint64_t(input_.biHeight) * 3;
    if (need > workSize_) {
        workA_.reset();
        workB_.reset();
        workSize_ = 0;
        if (need <= UINT32_MAX) {
            workA_.reset(new (std::nothrow) uint8_t[need]);
            workB_.reset(new (std::nothrow) uint8_t[need]);
        }
        // Both buffers or neither: ProcessData alternates between them, and workSize_ stays 0
        // unless both exist, so the next call tries again.
        if (workA_ && workB_) {
            workSize_ = uint32_t(need);
        } else {
            workA_.reset();
            workB_.reset();
            VideoLog("<CVideoProcessor::SetParam >, malloc proc buff failed!!\n");
        }
    }

    // This call also supplies conversion_, the format processing works in, which the rotation case
    // below may replace.
    bool supported = CVideoTextWriter::IsSupportFormat(input_, conversion_);
    rotation_ = param.Rotation;
    if (rotation_ != 0 && rotation_ != 90 && rotation_ != 180 && rotation_ != 270) rotation_ = 0;
    if (rotation_ != 0 && input_.biCompression != kI420) {
        // Rotation works on I420 only.
        supported = false;
        conversion_ = input_;
        conversion_.biCompression = kI420;
        conversion_.biPlanes = 3;
        conversion_.biBitCount = 12;
        conversion_.biSizeImage = ImageSize(conversion_);
    }
    // The converter flips once more for an RGB side of its own, so this cancels for an
    // upright RGB input.
    const bool flip = topDown ^ (verticalFlip != 0) ^ IsRgb(input_.biCompression) ^ IsRgb(conversion_.biCompression);
    // A flip alone is enough to need the converter. Supported I420 input with a positive height
    // and no vertical flip passes straight through, while the same input with a negative height is
    // converted.
    needConvert_ = flip || !supported;
    if (needConvert_) {
        if (!converter_) {
            converter_ = TImage_Convert_Create();
            if (!converter_) {
                VideoLog("ERR:CVideoProcessor::CreateImgConverter TImage_Convert_Create Fail!\n");
                VideoLog("<CVideoProcessor::SetParam >, CreateImgConverter failed\n");
            }
        }
        // A failure here does not fail SetParam; without a converter, ProcessData drops each frame
        // that needs one.
        if (converter_ && !TImage_Convert_SetFormat(converter_, input_, conversion_, int8_t(flip)))
            VideoLog("Failed to set converter format,input compression = %u.\n", input_.biCompression);
    } else {
        TImage_Convert_Destroy(converter_);
    }

    tagBITMAPINFOHEADER processed = conversion_;
    // A quarter turn swaps the sides but not the area, so biSizeImage stays valid.
    if (rotation_ == 90 || rotation_ == 270) std::swap(processed.biWidth, processed.biHeight);
    // Texts and renders are told only of a real change; a manager attached later gets the format
    // from AttachRenderManager.
    if (!SameFormat(processed, processed_)) {
        processed_ = processed;
        texts_.SetVideoFormat(processed_);
        if (renders_) renders_->SetFormat(processed_);
    }
    if (denoise_) {
        if (!denoiseFilter_) denoiseFilter_ = TImage_DenoiseFilter_Create();
        TImage_DenoiseFilter_SetFormat(denoiseFilter_, processed_);
        TImage_DenoiseFilter_SetStrength(denoiseFilter_, 30);
    }

    // Has to come after processed_ is set, since the encoding size is derived from it and the
    // window size.
    const tagBITMAPINFOHEADER encoder = EncoderFormatForWindow();
    LogResize("SetParam", encoder);
    SetEncoderParam(encoder, param);
    VideoLog(
        "<CVideoProcessor::SetParam > success,input video width = %d,height = %d,framerate = %d,denoise = "
        "%d,deinterface = %d,vflip = %d.\n",
        input_.biWidth, input_.biHeight, param.FrameRate, int(denoise_), int(deinterlace_), int(verticalFlip));
    return true;
}

bool CVideoProcessor::SetEncoderParam(const tagBITMAPINFOHEADER& format, const Video_Encoder_Param& param) {
    WBASELIB::WAutoLock guard(&lock_);
    if (!SameFormat(format, encoderFormat_) || !SameParam(param, param_)) {
        // Compared before encoderFormat_ is overwritten below, otherwise the areas would be equal
        // each time.
        const bool areaChanged = int64_t(format.biWidth) * format.biHeight !=
                                 int64_t(encoderFormat_.biWidth) * encoderFormat_.biHeight;
        encoderFormat_ = format;
        // Keeps the caller's bitrate, not the adjusted one, so that repeated window changes each
        // start from the full value instead of reducing it further and further.
        param_ = param;
        Video_Encoder_Param given = param;
        if (areaChanged)
            given.Bitrate = AdjustBitrate(int64_t(format.biWidth) * format.biHeight,
                                          int64_t(processed_.biWidth) * processed_.biHeight, param.Bitrate,
                                          param.FrameRate);
        encoder_.SetParam(format, given);
        VideoLog(
            "<CVideoProcessor::SetEncoderParam > success,width = %d,height = %d,denoise = %d,deinterlace = "
            "%d,codec = %d,mode = %d,framerate = %d,bitrate = %d.\n",
            format.biWidth, format.biHeight, int(denoise_), int(deinterlace_), given.CodecType, given.EncoderMode,
            given.FrameRate, given.Bitrate);
    }
    return true;
}

bool CVideoProcessor::AdjustVideoParamByWndSize(uint16_t width, uint16_t height) {
    WBASELIB::WAutoLock guard(&lock_);
    if (width == windowWidth_ && height == windowHeight_) return true;
    windowWidth_ = width;
    windowHeight_ = height;
    VideoLog("INF:<CVideoProcessor::AdjustVideoParamByWndSize>,Window Width = %d,Height = %d..\n", width, height);
    // Before the first SetParam there is no format to derive from; the window size is only
    // remembered, and SetParam applies it.
    if (encoderFormat_.biWidth == 0) return true;
    const tagBITMAPINFOHEADER encoder = EncoderFormatForWindow();
    // Because sizes move in steps, many window changes end here without touching the encoder: a
    // 1280 x 720 picture is encoded at 640 x 360 both for a 640 x 360 window and for a 600 x 330
    // one.
    if (encoder.biWidth != encoderFormat_.biWidth || encoder.biHeight != encoderFormat_.biHeight) {
        LogResize("AdjustVideoParamByWndSize", encoder);
        SetEncoderParam(encoder, param_);
    }
    return true;
}

// ProcessData uses the manager under this same lock, so detaching waits for a frame in progress,
// and the old manager gets no more frames after the return.
void CVideoProcessor::AttachRenderManager(CLocalVideoRenderManager* manager) {
    WBASELIB::WAutoLock guard(&lock_);
    renders_ = manager;
    if (renders_) renders_->SetFormat(processed_);
}

void CVideoProcessor::SetText(const wchar_t* text) {
    texts_.SetText(text);
}

void CVideoProcessor::SetText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    texts_.SetText2(text, colour, a, b, c, d);
}

void CVideoProcessor::SetText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    texts_.SetText3(id, text, colour, a, b, c, d);
}

// The counters are read one after another while the threads run on, so they need not add up
// exactly at any moment.
VideoProcessorStats CVideoProcessor::GetStats() const {
    return VideoProcessorStats{samplesWritten_.load(), samplesRefused_.load(), framesProcessed_.load(),
                               encoder_.FramesQueued(), encoder_.FramesDone()};
}

// Runs its checks from cheap to costly: size, frame rate, buffer, copy. Each way out before the
// copy counts the sample as refused, and a buffer already taken goes back to the pool.
void CVideoProcessor::WriteVideoSample(double, const uint8_t* data, uint32_t length) {
    ++samplesWritten_;
    const uint32_t expected = inputSize_.load();
    if (!data || length != expected) {
        VideoLog("ERR:Invalid video sample size %d,correct size = %d.\n", int(length), int(expected));
        ++samplesRefused_;
        return;
    }
    if (!rateLimiter_.RateControl()) {
        ++samplesRefused_;
        return;
    }
    // The 0 asks without waiting, so a busy pool costs the camera thread a frame rather than time.
    WBASELIB::WFlexBuffer* buffer = pool_.GetFreeBuffer(0);
    if (!buffer) {
        VideoLog("ERR:CVideoProcessor::WriteVideoSample GetFreeBuffer Fail.\n");
        ++samplesRefused_;
        return;
    }
    // The length test keeps the sum from wrapping around to a small size that the copy would
    // overrun.
    uint8_t* to = length <= UINT32_MAX - 1024 ? buffer->GetBuffer(length + 1024) : nullptr;
    if (!to) {
        VideoLog("ERR:CVideoProcessor::WriteVideoSample space is too small[%d>768K].\n", int(length));
        pool_.AddFreeBuffer(buffer);
        ++samplesRefused_;
        return;
    }
    std::memcpy(to, data, length);
    buffer->SetDataLen(length);
    pool_.AddBusyBuffer(buffer);
}

uint32_t CVideoProcessor::ThreadProcEx() {
    VideoLog("Enter Video Process Thread,ThreadID = %d.\n", int(gettid()));
    while (!stop_.load() && !IsStopping()) {
        // The timeout brings the loop back to its stop tests even when no sample arrives.
        WBASELIB::WFlexBuffer* buffer = pool_.GetBusyBuffer(kWaitSampleMs);
        if (!buffer) continue;
        ProcessData(buffer->GetData(), buffer->GetDataLen());
        ++framesProcessed_;
        // The only buffer is given back after processing, so samples that arrive while a frame is
        // being processed find none free and are refused.
        pool_.AddFreeBuffer(buffer);
    }
    VideoLog("Leave Video Process Thread,ThreadID = %d.\n", int(gettid()));
    return 0;
}

void CVideoProcessor::ProcessData(const uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&lock_);
    // Checked again although WriteVideoSample has done so, because SetParam may have changed the
    // format while the sample waited in the pool.
    if (length != input_.biSizeImage) {
        VideoLog("ERR:CVideoProcessor::ProcessData,invalid video sample size %d,correct size = %d.\n", int(length),
                 int(input_.biSizeImage));
        return;
    }
    // Without its work buffers the stage cannot process; SetParam has logged why.
    if (!workA_ || !workB_) return;
    const uint8_t* current = data;
    uint32_t currentLength = length;
    // Gives the work buffer that does not hold the current picture, so no step reads and writes
    // the same memory. A frame that is converted, rotated and scaled goes to A, then B, then A
    // again.
    auto spare = [&]() { return current == workA_.get() ? workB_.get() : workA_.get(); };

    if (needConvert_) {
        if (!converter_) return;
        uint8_t* to = spare();
        // The whole-number division gives the stride of the first plane: 24 bits make 3 bytes per
        // pixel, 1920 for a width of 640, while the 12 bits of I420 make 1, its luma width.
        if (TImage_Convert_Convert(converter_, data, length, input_.biWidth * (input_.biBitCount / 8), to,
                                   conversion_.biWidth) != 0)
            return;
        current = to;
        currentLength = conversion_.biSizeImage;
    }
    if (rotation_ != 0) {
        const int w = conversion_.biWidth, h = conversion_.biHeight, pw = processed_.biWidth;
        const Planes from = I420Planes(current, w, h);
        uint8_t* to = spare();
        const Planes into = I420Planes(to, pw, processed_.biHeight);
        // Width and height are those of the unrotated source; the target strides use the processed
        // width. The cast works because libyuv numbers its rotation modes by degrees and SetParam
        // admits only 0, 90, 180 and 270.
        libyuv::I420Rotate(from.y, w, from.u, w / 2, from.v, w / 2, into.y, pw, into.u, pw / 2, into.v, pw / 2, w,
                           h, libyuv::RotationMode(rotation_));
        current = to;
    }
    // When neither conversion nor rotation ran, this is the sample buffer itself, and the steps
    // below alter it in place.
    uint8_t* frame = const_cast<uint8_t*>(current);
    if (deinterlace_) TImage_LineFilter_ProcessYUV(frame, processed_.biWidth, processed_.biHeight);
    // Text is drawn after the rotation so that it stands upright, and before the preview and the
    // encoder so that both show it.
    texts_.WriteText(frame, processed_.biWidth);
    // The preview gets the picture before the filters and the scaling, thus always at the
    // processed size.
    if (renders_) renders_->WriteData(frame, currentLength);
    // Pictures 1920 or more wide skip the filters even when denoising is on.
    if (processed_.biWidth <= 1919 && denoise_) {
        TImage_DenoiseFilter_Process(denoiseFilter_, frame, currentLength);
        TImage_SharpenFilter_Process(sharpenFilter_, frame, currentLength);
        TImage_ColorEnhance_Process(colourFilter_, frame, currentLength);
    }
    if (encoderFormat_.biWidth == processed_.biWidth && encoderFormat_.biHeight == processed_.biHeight) {
        encoder_.ProcessData(frame, currentLength);
        return;
    }
    // A side can be 0 here, since the encoding size is rounded down to multiples of 8 and a
    // picture less than 8 high ends at 0. The size test keeps the scaler inside the work buffer.
    if (encoderFormat_.biWidth <= 0 || encoderFormat_.biHeight <= 0 || encoderFormat_.biSizeImage > workSize_)
        return;
    const Planes from = I420Planes(frame, processed_.biWidth, processed_.biHeight);
    uint8_t* to = spare();
    const int ew = encoderFormat_.biWidth, eh = encoderFormat_.biHeight;
    const Planes into = I420Planes(to, ew, eh);
    libyuv::I420Scale(from.y, processed_.biWidth, from.u, processed_.biWidth / 2, from.v, processed_.biWidth / 2,
                      processed_.biWidth, processed_.biHeight, into.y, ew, into.u, ew / 2, into.v, ew / 2, ew, eh,
                      libyuv::kFilterBox);
    encoder_.ProcessData(to, encoderFormat_.biSizeImage);
}

}  // namespace WVideo
