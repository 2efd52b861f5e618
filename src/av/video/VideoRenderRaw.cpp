/*
 * Shows frames that arrive uncompressed: nothing is queued or decoded, and WriteData passes each
 * frame to the callback and the view on the caller's thread. SetFormat comes first, since
 * WriteData drops frames whose length differs from the format's image size. lock_ is held through
 * callbacks and notifications, so a slow receiver holds up the other calls. Overlay texts go into
 * textBuffer_, which is allocated only while there are texts.
 */
#include "av/video/VideoRenderRaw.h"

#include <cstring>
#include <new>

#include "keystone/baselib/WTime.h"

namespace WVideo {

CVideoRenderRaw::CVideoRenderRaw() : windowStart_(WBASELIB::GetTickCount()) {}

CVideoRenderRaw::~CVideoRenderRaw() {
    Close();
    texts_.ClearText();
}

bool CVideoRenderRaw::Open(uint32_t id, void* view, const WBASE_NOTIFY& notify) {
    WBASELIB::WAutoLock guard(&lock_);
    notify_ = notify;
    id_ = id;
    view_ = view;
    return viewRenderer_.Init(view, 1);
}

void CVideoRenderRaw::Close() {
    WBASELIB::WAutoLock guard(&lock_);
    textBuffer_.reset();
    textBufferSize_ = 0;
    frames_ = 0;
    frameRate_ = 0;
    view_ = nullptr;
    viewRenderer_.Release();
}

// SetFormat and WriteData call this with lock_ held.
void CVideoRenderRaw::Notify() {
    if (notify_.mode == WBASELIB::kNotifyFunction) WBASELIB::DeliverNotify(notify_, kRenderEventState, id_);
}

bool CVideoRenderRaw::SetFormat(const tagBITMAPINFOHEADER& format) {
    WBASELIB::WAutoLock guard(&lock_);
    // The same format again changes nothing: no notification is sent and the rate window runs on.
    if (std::memcmp(&format, &format_, sizeof format) == 0) return true;
    tagBITMAPINFOHEADER supported;
    if (!CVideoTextWriter::IsSupportFormat(format, supported)) return false;
    format_ = format;
    texts_.SetVideoFormat(format_);
    viewRenderer_.SetVideoFormat(format_);
    // The old buffer has the old format's size, so it is dropped and made anew only if texts are
    // set.
    textBuffer_.reset();
    textBufferSize_ = 0;
    if (hasTexts_) {
        textBuffer_.reset(new (std::nothrow) uint8_t[format_.biSizeImage]);
        if (!textBuffer_) return false;
        textBufferSize_ = format_.biSizeImage;
    }
    Notify();
    windowStart_ = WBASELIB::GetTickCount();
    frames_ = 0;
    return true;
}

void CVideoRenderRaw::WriteData(uint8_t* frame, uint32_t length) {
    WBASELIB::WAutoLock guard(&lock_);
    // The length must match exactly, because the callback, the copy and the view all rely on the
    // format's size.
    if (!frame || format_.biSizeImage == 0 || length != format_.biSizeImage) return;
    if (callback_) {
        // The callback gets a copy: it cannot change the render's format.
        tagBITMAPINFOHEADER format = format_;
        callback_(user_, &format, frame, length);
    }
    // The texts are written into a copy, which leaves the caller's frame unchanged. Without a
    // large enough buffer the frame is drawn without them.
    if (show_ && hasTexts_ && textBuffer_ && textBufferSize_ >= length) {
        std::memcpy(textBuffer_.get(), frame, length);
        // The row length is in bytes: 24 bits and 320 pixels give 3 * 320 = 960.
        texts_.WriteText2(textBuffer_.get(), format_.biBitCount / 8 * format_.biWidth, 0, 0);
        viewRenderer_.Draw(textBuffer_.get());
    } else if (show_) {
        viewRenderer_.Draw(frame);
    }
    // Hidden frames count too, so the rate is that of arrival: 60 frames in 2000 ms give 30.
    ++frames_;
    const uint32_t now = WBASELIB::GetTickCount();
    const uint32_t elapsed = now - windowStart_;
    if (elapsed >= kRateWindowMs) {
        frameRate_ = uint32_t(uint64_t(frames_) * 1000 / elapsed);
        windowStart_ = now;
        frames_ = 0;
        Notify();
    }
}

void CVideoRenderRaw::SetRenderPos(const tagRECT& rect) {
    WBASELIB::WAutoLock guard(&lock_);
    rect_ = rect;
    WidenEmptyRect(rect_);
    viewRenderer_.SetDstRect(&rect_);
}

void CVideoRenderRaw::GetRenderPos(tagRECT& rect) {
    WBASELIB::WAutoLock guard(&lock_);
    // Gives back the stored rectangle, already widened by SetRenderPos, without asking the view.
    rect = rect_;
}

void CVideoRenderRaw::Show(int8_t show) {
    WBASELIB::WAutoLock guard(&lock_);
    show_ = show;
}

// Called under lock_ after each text change. Before SetFormat the image size is 0, so only
// hasTexts_ is set and SetFormat makes the buffer later. A failed allocation leaves size 0, and a
// later text change tries again.
void CVideoRenderRaw::KeepTextBuffer() {
    hasTexts_ = texts_.GetTextCount() > 0;
    if (!hasTexts_) {
        textBuffer_.reset();
        textBufferSize_ = 0;
    } else if (!textBuffer_ && format_.biSizeImage > 0) {
        textBuffer_.reset(new (std::nothrow) uint8_t[format_.biSizeImage]);
        textBufferSize_ = textBuffer_ ? format_.biSizeImage : 0;
    }
}

void CVideoRenderRaw::ShowText(const wchar_t* text) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText(text);
    KeepTextBuffer();
}

void CVideoRenderRaw::ShowText2(const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText2(text, colour, a, b, c, d);
    KeepTextBuffer();
}

void CVideoRenderRaw::ShowText3(int id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    WBASELIB::WAutoLock guard(&lock_);
    texts_.SetText3(id, text, colour, a, b, c, d);
    KeepTextBuffer();
}

void CVideoRenderRaw::GetState(VideoRender_State& state) {
    WBASELIB::WAutoLock guard(&lock_);
    // The two zeros are bit rate and codec type, which are not tracked here. Values are matched by
    // position, so the order of the struct's fields matters.
    state = VideoRender_State{frameRate_, 0, 0, uint32_t(format_.biWidth), uint32_t(format_.biHeight)};
}

void CVideoRenderRaw::SetDisplayMode(int) {}

// WriteData calls the callback under the same lock, so once this returns to another thread the old
// callback is no longer running.
void CVideoRenderRaw::SetRawDataCallback(void* user, VideoRenderRawDataCallback callback) {
    WBASELIB::WAutoLock guard(&lock_);
    user_ = user;
    callback_ = callback;
}

void CVideoRenderRaw::SetRenderWnd(void* view) {
    WBASELIB::WAutoLock guard(&lock_);
    view_ = view;
    viewRenderer_.SetRenderWnd(view);
}

}  // namespace WVideo
