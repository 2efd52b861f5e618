/*
 * Coded frames travel from Write through buffer_ to ThreadProcEx, which passes each one taken out
 * to RealDraw and then gives it back to the pool. RealDraw keeps header_ and output_ in step with
 * the decoder, and the picture it stores serves the callbacks, the drawing and OnDraw's repaint.
 * lock_ covers decoder, picture, view and texts, rateLock_ the receive rates, and frameWait_ the
 * wake flag. StartRender has to come before Write, which drops frames until started_ is set.
 */
#include "av/video/VideoRenderDec.h"


#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "av/video/VideoLog.h"
#include "keystone/baselib/WTime.h"

namespace WVideo {
namespace {

constexpr uint32_t kI420 = MakeFourCC("I420");
// A rate window closes on the first write at or past this age, so when writes stop the last rates
// stay as they are.
constexpr uint32_t kRateWindowMs = 2000;
constexpr uint32_t kDecodeLogMs = 5000;
constexpr uint64_t kStateEvent = 4097;
// With nothing queued the thread sleeps until a write wakes it, or this long at most.
constexpr uint32_t kEmptyWaitMs = 1000;

// Byte 0 carries two values: the low four bits are the codec and bit 4 marks a key frame, so 0x12
// is codec 2 on a key frame.
int CodecOf(const uint8_t* h) { return h[0] & 0x0F; }
bool KeyOf(const uint8_t* h) { return (h[0] & 0x10) != 0; }

}  // namespace

CVideoRenderDec::CVideoRenderDec() = default;

// Stopping here joins the thread while the members it uses still exist. After an earlier
// StopRender, this pass finds lastKeyFrame_ and decoder_ already null and skips them.
CVideoRenderDec::~CVideoRenderDec() {
    StopRender();
    texts_.ClearText();
}

bool CVideoRenderDec::StartRender(uint32_t id, void* view, const WBASE_NOTIFY& notify, FramePool* pool) {
    if (!pool) return false;
    buffer_.SetPool(pool);
    {
        WBASELIB::WAutoLock guard(&lock_);
        // A view that fails to initialise leaves pool_ null and started_ false, so later writes
        // are dropped.
        if (!view_.Init(view, 0)) return false;
        pool_ = pool;
        id_ = id;
        notify_ = notify;
        nativeView_ = view;
    }
    {
        WBASELIB::WAutoLock guard(&rateLock_);
        windowStart_ = WBASELIB::GetTickCount();
    }
    // This opens Write, once pool, id and view are in place. It stays set if the thread start
    // below fails.
    started_.store(true);
    SetThreadName("VideoRender");
    return StartThread();
}

// The join comes first and outside lock_: the thread's RealDraw takes that lock, so joining while
// holding it could wait forever.
void CVideoRenderDec::StopRender() {
    if (IsStarted()) StopThread();
    started_.store(false);
    buffer_.SetBufferDelay(0);
    WBASELIB::WAutoLock guard(&lock_);
    // The key-frame copy was allocated from the pool and goes back there, so the pool has to
    // outlive this call.
    if (lastKeyFrame_ && pool_) pool_->Free(lastKeyFrame_);
    lastKeyFrame_ = nullptr;
    view_.Release();
    ReleaseDecoder();
    nativeView_ = nullptr;
}

// Runs under lock_. The picture's planes belong to the decoder, so hasPicture_ falls with it;
// otherwise OnDraw would draw from memory that is gone.
void CVideoRenderDec::ReleaseDecoder() {
    if (decoder_) VIDEO_Decode_StopDecompress(decoder_);
    decoder_ = nullptr;
    hasPicture_ = copied_ = false;
    std::free(decBuffer_);
    decBuffer_ = nullptr;
    decCapacity_ = 0;
}

// Only the function mode is delivered. CalNetRate calls this on the writer's thread without a
// lock, RealDraw on the render thread with lock_ held.
void CVideoRenderDec::Notify() {
    if (notify_.mode == WBASELIB::kNotifyFunction) WBASELIB::DeliverNotify(notify_, kStateEvent, id_);
}

// A frame needs at least one payload byte: 7 bytes are dropped, 8 are taken. Frames that buffer_
// refuses still count in written_ and in the rates, but do not wake the thread.
void CVideoRenderDec::Write(const uint8_t* data, uint32_t length) {
    if (!data || length <= kHeaderBytes || !started_.load()) return;
    written_.fetch_add(1, std::memory_order_relaxed);
    CalNetRate(length);
    if (buffer_.Write(data, length)) WakeForFrame();
}

// The flag is set under the wait's lock, so the thread either sees it before sleeping or is
// already waiting and gets the signal. Signalling after the lock is released spares the woken
// thread from blocking on it.
void CVideoRenderDec::WakeForFrame() {
    bool wake;
    {
        WBASELIB::WWaitLockGuard guard(frameWait_);
        frameQueued_ = true;
        wake = frameWait_.WakeNeededLocked();
    }
    if (wake) frameWait_.Signal();
}

// A write landing between the caller's look at the queue and this lock has left frameQueued_ set,
// so the sleep is skipped. A flag left by a frame already taken costs one empty turn, which is why
// the caller must not read a return as a frame being there.
void CVideoRenderDec::WaitForFrame(uint32_t timeoutMs) {
    WBASELIB::WWaitLockGuard guard(frameWait_);
    // The stop sets its flag before it wakes, so a stop that came before the lock is seen here.
    if (!frameQueued_ && !IsStopping()) frameWait_.WaitLocked(timeoutMs);
    // One wake for however many writes came meanwhile.
    frameQueued_ = false;
}

// With the two steps swapped, the thread could wake, see no stop and sleep again for up to
// kEmptyWaitMs.
void CVideoRenderDec::SetStop() {
    WThread::SetStop();
    WakeForFrame();
}

// Adds one frame to the window and, once that is old enough, turns the sums into rates and opens
// the next. The unsigned subtraction gives the right elapsed time even when the tick counter
// wraps.
void CVideoRenderDec::CalNetRate(uint32_t length) {
    bool closed = false;
    {
        WBASELIB::WAutoLock guard(&rateLock_);
        const uint32_t now = WBASELIB::GetTickCount();
        if (windowStart_ == 0) windowStart_ = now;
        windowBytes_ += length;
        ++windowFrames_;
        const uint32_t elapsed = now - windowStart_;
        if (elapsed >= kRateWindowMs) {
            // Bytes times 8 bits times 1000 ms: 250000 bytes in 2000 ms give 1000000 bits per
            // second, and 30 frames in that time give 15.
            bitRate_ = uint32_t(double(windowBytes_) * 8000.0 / double(elapsed));
            frameRate_ = uint32_t(uint64_t(windowFrames_) * 1000 / elapsed);
            windowStart_ = now;
            windowBytes_ = windowFrames_ = 0;
            closed = true;
        }
    }
    // Sent after rateLock_ is released, so the receiver does not run under it.
    if (closed) Notify();
}

void CVideoRenderDec::SetSyncTime(IPlaySyncTime* clock) { buffer_.SetSyncTime(clock); }

// The counts are loaded one by one without a lock, so they may belong to slightly different
// moments.
void CVideoRenderDec::GetCounts(VideoRender_Counts& counts) const {
    counts.Written = written_.load(std::memory_order_relaxed);
    counts.Decoded = decoded_.load(std::memory_order_relaxed);
    counts.Delivered = delivered_.load(std::memory_order_relaxed);
}

void CVideoRenderDec::ShowText(const wchar_t* text) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText(text);
}

void CVideoRenderDec::ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText2(text, colour, a, b, c, d);
}

void CVideoRenderDec::ShowText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText3(id, text, colour, a, b, c, d);
}

void CVideoRenderDec::SetRenderPos(const tagRECT& rect) {
    WBASELIB::WAutoLock guard(&lock_);
    rect_ = rect;
    WidenEmptyRect(rect_);
    view_.SetDstRect(&rect_);
}

void CVideoRenderDec::GetRenderPos(tagRECT& rect) {
    WBASELIB::WAutoLock guard(&lock_);
    view_.GetDstRect(&rect);
}

void CVideoRenderDec::SetRenderWnd(void* view) {
    WBASELIB::WAutoLock guard(&lock_);
    view_.SetRenderWnd(view);
    nativeView_ = view;
}

void CVideoRenderDec::SetDisplayMode(int mode) {
    WBASELIB::WAutoLock guard(&lock_);
    view_.SetDisplayMode(mode);
}

// Function and user pointer change together under lock_, which RealDraw holds while calling, so a
// new callback is not paired with the old pointer. The same holds for the picture callback.
void CVideoRenderDec::SetRawDataCallback(void* user, VideoRenderRawDataCallback callback) {
    WBASELIB::WAutoLock guard(&lock_);
    user_ = user;
    callback_ = callback;
}

void CVideoRenderDec::SetPictureCallback(void* user, VideoRenderPictureCallback callback) {
    WBASELIB::WAutoLock guard(&lock_);
    pictureUser_ = user;
    pictureCallback_ = callback;
}

// Repaints the last decoded picture without decoding; does nothing while hidden or before the
// first picture.
void CVideoRenderDec::OnDraw() {
    WBASELIB::WAutoLock guard(&lock_);
    if (show_.load() && hasPicture_) DrawPicture();
}

bool CVideoRenderDec::CopyPicture() {
    if (copied_) return true;
    if (!decBuffer_ || decCapacity_ < output_.biSizeImage) {
        // The capacity is zeroed along with the free, so after a failed allocation the next call
        // tries again instead of trusting the old size.
        std::free(decBuffer_);
        decCapacity_ = 0;
        decBuffer_ = static_cast<uint8_t*>(std::calloc(output_.biSizeImage, 1));
        if (!decBuffer_) {
            VideoLog("CVideoRenderDec::RealDraw:malloc[%d] for decbuffer fail.\n", int(output_.biSizeImage));
            return false;
        }
        decCapacity_ = output_.biSizeImage;
    }
    // As I420 of the output's size: luma rows, then the U and V planes of half width and height.
    const int w = output_.biWidth, h = output_.biHeight;
    // Only the part both sizes share is copied. Source rows advance by the decoder's stride and
    // target rows by the output width, which leaves out padding at the end of source rows.
    const int pw = std::min(w, picture_.width), ph = std::min(h, picture_.height);
    uint8_t* to = decBuffer_;
    for (int y = 0; y < ph; ++y)
        std::memcpy(to + size_t(y) * w, picture_.plane[0] + ptrdiff_t(y) * picture_.stride[0], size_t(pw));
    // At 320x240 the luma takes 76800 bytes, U starts there, V starts at 96000 and the picture
    // ends at 115200. Both sides are multiples of 8, so the halves are exact.
    to += size_t(w) * h;
    for (int p = 1; p <= 2; ++p, to += size_t(w / 2) * (h / 2))
        for (int y = 0; y < ph / 2; ++y)
            std::memcpy(to + size_t(y) * (w / 2), picture_.plane[p] + ptrdiff_t(y) * picture_.stride[p],
                        size_t(pw / 2));
    copied_ = true;
    return true;
}

// Without texts the view draws straight from the decoder's planes and no copy is made. With texts,
// a copy that cannot be had means nothing is drawn this time.
void CVideoRenderDec::DrawPicture() {
    if (texts_.GetTextCount() > 0) {
        // Texts are written into the copy: the decoder predicts from its own picture.
        if (!CopyPicture()) return;
        texts_.WriteText2(decBuffer_, output_.biWidth, 0, 0);
        view_.Draw(decBuffer_);
        return;
    }
    view_.DrawPicture(picture_);
}

// The two locks are taken one after the other, so rates and format may be from different moments.
// Codec and size come from header_, which is all zero until a key frame sets it; size bytes count
// 8 pixels, so 40 and 30 read as 320x240.
void CVideoRenderDec::GetState(VideoRender_State& state) {
    {
        WBASELIB::WAutoLock guard(&rateLock_);
        state.FrameRate = frameRate_;
        state.Bitrate = bitRate_;
    }
    WBASELIB::WAutoLock guard(&lock_);
    state.CodecType = uint32_t(CodecOf(header_));
    state.Width = uint32_t(header_[1]) * 8;
    state.Height = uint32_t(header_[2]) * 8;
}

// On false, length tells why: 0 means no key frame is held, another value is the size the buffer
// needs. A first call with a null buffer can therefore ask for the size. The frame includes its
// header.
bool CVideoRenderDec::ReadLastFrame(uint8_t* buffer, uint32_t& length) {
    WBASELIB::WAutoLock guard(&lock_);
    if (!lastKeyFrame_) {
        length = 0;
        return false;
    }
    const uint32_t size = lastKeyFrame_->GetDataLen();
    if (!buffer || length < size) {
        length = size;
        return false;
    }
    std::memcpy(buffer, lastKeyFrame_->GetData(), size);
    return true;
}

uint32_t CVideoRenderDec::ThreadProcEx() {
    uint32_t wait = 10;
    while (!IsStopping()) {
        // An empty queue is not polled: a stream's frames are tens of milliseconds apart, and
        // sixteen renders looking every 10 ms cost more than their decoding's cache misses. The
        // write that fills the queue wakes the thread, so a frame due at once is not held back.
        // Not the thread's message wait: that one wakes every 50 ms to look at the stop flag,
        // once per frame of a 15 fps stream, while the stop wakes this one itself.
        if (buffer_.QueuedFrames() == 0) {
            WaitForFrame(kEmptyWaitMs);
            if (IsStopping()) break;
        } else if (WaitForThreadExit(wait) == WBASELIB::kThreadWaitStopped) {
            break;
        }
        turns_.fetch_add(1, std::memory_order_relaxed);
        WBASELIB::WFlexBuffer* frame = buffer_.GetBuffer(wait);
        if (frame) {
            RealDraw(frame->GetData(), frame->GetDataLen());
            // The frame goes back whether RealDraw showed or dropped it. pool_ is set by now, as
            // StartRender stores it before starting the thread.
            pool_->Free(frame);
        }
    }
    return 0;
}

// Only a frame refused before decoding gives false. When the decode itself fails, the earlier
// picture, if there is one, is handed on and drawn again and the result is true.
bool CVideoRenderDec::RealDraw(const uint8_t* data, uint32_t length) {
    if (!data || length <= kHeaderBytes) return false;
    const int w8 = data[1], h8 = data[2], codec = CodecOf(data);
    const bool key = KeyOf(data);
    if (w8 == 0 || h8 == 0) {
        VideoLog("ERR:CVideoRenderDec::RealDraw:width[%d] or height[%d] error!\n", w8, h8);
        return false;
    }
    WBASELIB::WAutoLock guard(&lock_);
    const int curW8 = header_[1], curH8 = header_[2], curCodec = CodecOf(header_);
    // Before the first key frame header_ is all zero, so a delta frame of whatever size is refused
    // here too. A running decoder and its picture are left untouched.
    if ((w8 != curW8 || h8 != curH8) && !key) {
        VideoLog("ERR:CVideoRenderDec::RealDraw:wh[%d,%d to %d,%d] chage!\n", curW8, curH8, w8, h8);
        return false;
    }
    // A null decoder_ also leads here: header_ is stored before the decoder start, so after a
    // failed start the format matches and only this test lets the next key frame try again.
    if (codec != curCodec || w8 != curW8 || h8 != curH8 || !decoder_) {
        VideoLog("WAR:Remote Video Format Changed,Width Height CodecID pre[%d,%d,%d] cur[%d,%d,%d].\n", curW8, curH8,
                 curCodec, w8, h8, codec);
        if (!key) {
            VideoLog("ERR:CVideoRenderDec::RealDraw:format changed[src:%d %d %d cur:%d %d %d], but is not keyframe.\n",
                     curCodec, curW8, curH8, codec, w8, h8);
            return false;
        }
        // The decode buffer is kept: it grows when a picture needs more.
        if (decoder_) VIDEO_Decode_StopDecompress(decoder_);
        decoder_ = nullptr;
        hasPicture_ = copied_ = false;
        std::memcpy(header_, data, kHeaderBytes);
        output_ = tagBITMAPINFOHEADER{};
        output_.biSize = 40;
        output_.biWidth = w8 * 8;
        output_.biHeight = h8 * 8;
        output_.biPlanes = 3;
        output_.biBitCount = 12;
        output_.biCompression = kI420;
        // 12 bits a pixel: 320x240 gives 115200 bytes. The largest size the header can state,
        // 2040x2040, gives 6242400, far inside 32 bits.
        output_.biSizeImage = uint32_t(output_.biWidth) * uint32_t(output_.biHeight) * 3 / 2;
        decoder_ = VIDEO_Decode_StartDecompress(codec, output_);
        if (!decoder_) {
            VideoLog("ERR:Start Decompress Failed,Encoder Type = %d,Width = %d,Height = %d.\n", codec, output_.biWidth,
                     output_.biHeight);
            return false;
        }
        VideoLog("Created Remote Video Decoder,Width:%d,Height:%d,CodecID:%d.\n", output_.biWidth,
                 output_.biHeight, codec);
        view_.SetVideoFormat(output_);
        texts_.SetVideoFormat(output_);
        // Sent once header_ and the formats hold the new size, so a GetState made in answer reads
        // the new values.
        Notify();
    }
    if (!decoder_) {
        VideoLog("CVideoRenderDec::RealDraw:m_pbDecBuffer[%p] or m_hDecoder[%p] is null.\n", static_cast<void*>(decBuffer_),
                 static_cast<void*>(decoder_));
        return false;
    }
    Video_Picture picture{};
    if (VIDEO_Decode_DecompressPicture(decoder_, data + kHeaderBytes, length - kHeaderBytes, picture)) {
        decoded_.fetch_add(1, std::memory_order_relaxed);
        // Never more than the header's size: the buffers and formats handed on are of that size.
        picture.width = std::min(picture.width, int(output_.biWidth));
        picture.height = std::min(picture.height, int(output_.biHeight));
        picture_ = picture;
        hasPicture_ = true;
        copied_ = false;
    } else {
        // The picture decoded before stays the current one.
        VideoLog("Decompress Frame Failed,Encoder Type = %d,Width = %d,Height = %d,DataLen = %d.\n", codec,
                 output_.biWidth, output_.biHeight, int(length - kHeaderBytes));
    }
    const uint32_t now = WBASELIB::GetTickCount();
    // A zero count opens a new log window at this frame. Failed decodes count as well: 76 frames
    // over 5000 ms are logged as 15.
    if (decFrames_++ == 0) decStart_ = now;
    if (uint32_t(now - decStart_) >= kDecodeLogMs) {
        VideoLog("INF:video[%p] dec FrameRate: %d FPS.\n", static_cast<void*>(this),
                 int(uint64_t(decFrames_) * 1000 / (now - decStart_)));
        decFrames_ = 0;
    }
    // Kept even if the decode failed. The buffer is reused while it is large enough; if none can
    // be allocated, ReadLastFrame reports no key frame.
    if (key && pool_) {
        if (lastKeyFrame_ && lastKeyFrame_->GetCapacity() < length) {
            pool_->Free(lastKeyFrame_);
            lastKeyFrame_ = nullptr;
        }
        if (!lastKeyFrame_) lastKeyFrame_ = pool_->Alloc(length);
        // Length 0 keeps a failed copy from being read back as a frame.
        if (lastKeyFrame_ && !lastKeyFrame_->SetData(data, length)) lastKeyFrame_->SetDataLen(0);
    }
    // Until the decoder gave a first picture there is nothing to hand on.
    if (!hasPicture_) return true;
    bool handed = false;
    if (pictureCallback_) {
        // This struct lives on the stack and its planes in the decoder, so the callback must not
        // keep pointers to either after it returns.
        const VideoRender_Picture lent{{picture_.plane[0], picture_.plane[1], picture_.plane[2]},
                                       {picture_.stride[0], picture_.stride[1], picture_.stride[2]},
                                       picture_.width,
                                       picture_.height};
        pictureCallback_(pictureUser_, &lent);
        handed = true;
    }
    // Comes before DrawPicture, which writes the texts into the same decBuffer_; the other order
    // would put them into a new picture before the callback gets it.
    if (callback_ && CopyPicture()) {
        tagBITMAPINFOHEADER format = output_;
        callback_(user_, &format, decBuffer_, output_.biSizeImage);
        handed = true;
    }
    // Counts once per frame even when both callbacks ran; drawing alone does not count.
    if (handed) delivered_.fetch_add(1, std::memory_order_relaxed);
    if (show_.load()) DrawPicture();
    return true;
}

}  // namespace WVideo
