/*
 * Gives each new render an id and forwards calls by id through WithRender, which does the lookup
 * and the call under one lock. A render therefore cannot be deleted while another thread's call is
 * inside it, but calls for different renders wait for one another. AddRender asks
 * CHWAccDecRenderControl for a slot and keeps the render whether or not it gets one; DeleteRender
 * stops the render, returns a slot it held and frees it. Frame buffers come from pool_, which is
 * cleared only after the renders are gone.
 */
#include "av/video/VideoRenderManager.h"

#include <new>

#include "av/video/VideoLog.h"
#include "av/video/VideoRenderDec.h"

namespace WVideo {
namespace {

// Frame buffers are made this many at a time.

}  // namespace

CHWAccDecRenderControl& CHWAccDecRenderControl::Instance() {
    // Built on first use and shared by all managers in the process, so the quota is counted across
    // them.
    static CHWAccDecRenderControl control;
    return control;
}

// Lowering the maximum takes no slot back: with 3 in use and a new maximum of 1, requests are
// refused until the count has fallen to 0.
void CHWAccDecRenderControl::SetMaxHWAccDecRender(uint32_t maximum) {
    WBASELIB::WAutoLock guard(&lock_);
    VideoLog("Set max hw-acc-dec_render:%d, previous:%d.\n", int(maximum), int(maximum_));
    maximum_ = maximum;
}

// The maximum starts at 0, so requests are refused until SetMaxHWAccDecRender raises it. Each true
// must be matched by one decrease.
bool CHWAccDecRenderControl::IncreaseCurHWAccDecRender() {
    WBASELIB::WAutoLock guard(&lock_);
    if (current_ >= maximum_) return false;
    ++current_;
    VideoLog("line %d--current hw-acc-dec_render:%d.\n", 63, int(current_));
    return true;
}

void CHWAccDecRenderControl::DecreaseCurHWAccDecRender() {
    WBASELIB::WAutoLock guard(&lock_);
    // Without this test the unsigned count would wrap to its largest value and block later
    // requests.
    if (current_ == 0) return;
    --current_;
    VideoLog("line %d--current hw-acc-dec_render:%d.\n", 75, int(current_));
}

uint32_t CHWAccDecRenderControl::Current() {
    WBASELIB::WAutoLock guard(&lock_);
    return current_;
}

CWVideoRenderManager::CWVideoRenderManager() = default;

// Clear runs while pool_ still exists, since members are destroyed after this body; the renders
// give their buffers back to it.
CWVideoRenderManager::~CWVideoRenderManager() { Clear(); }

// Returns 0 when the render cannot be allocated, which callers can tell from a real id because
// numbering starts at 1.
uint32_t CWVideoRenderManager::AddRender(void* view, const WBASE_NOTIFY& notify) {
    auto* render = new (std::nothrow) CVideoRenderDec;
    if (!render) return 0;
    WBASELIB::WAutoLock guard(&lock_);
    const bool granted = CHWAccDecRenderControl::Instance().IncreaseCurHWAccDecRender();
    VideoLog(granted ? "INF:CWVideoRenderManager::AddRender intel hardware decoder enable!\n"
                     : "There is no more quota for new hw-acc-decode-render.\n");
    // The render remembers whether it got a slot, so that DeleteRender returns just what was
    // taken.
    render->SetHoldsQuota(granted);
    const uint32_t id = nextId_++;
    // A render whose thread did not start is kept: it takes writes but shows nothing.
    render->StartRender(id, view, notify, &pool_);
    // The render enters the map after its start, but still under lock_, so no other thread can
    // look it up half set up.
    renders_[id] = render;
    ++count_;
    return id;
}

// The caller holds lock_ and must drop the map entry itself. StopRender joins the render's thread,
// so this call lasts until the frame in work is finished.
void CWVideoRenderManager::DeleteRender(CVideoRenderDec* render) {
    render->StopRender();
    if (render->HoldsQuota()) CHWAccDecRenderControl::Instance().DecreaseCurHWAccDecRender();
    delete render;
}

bool CWVideoRenderManager::RemoveRender(uint32_t id) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = renders_.find(id);
    if (it == renders_.end()) return true;
    // Until the erase below, the entry points to a freed render; lock_ keeps other threads from
    // finding it.
    DeleteRender(it->second);
    renders_.erase(it);
    --count_;
    return true;
}

void CWVideoRenderManager::Clear() {
    WBASELIB::WAutoLock guard(&lock_);
    for (auto& [id, render] : renders_) DeleteRender(render);
    renders_.clear();
    count_ = 0;
    // Comes last because each stopping render still returns its key-frame copy to the pool.
    pool_.Clear();
}

uint32_t CWVideoRenderManager::GetCount() {
    WBASELIB::WAutoLock guard(&lock_);
    return count_;
}

// Neither fn nor its caller may keep the reference: once the lock is released, RemoveRender can
// delete the render.
template <class Fn>
bool CWVideoRenderManager::WithRender(uint32_t id, Fn fn) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = renders_.find(id);
    if (it == renders_.end()) return false;
    return fn(*it->second);
}

bool CWVideoRenderManager::SetSyncTime(uint32_t id, IPlaySyncTime* clock) {
    // The comma makes the void call yield true, so here and in the forwards written alike the
    // result says only that the id was known.
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetSyncTime(clock), true; });
}

// True does not mean that the frame was queued: Write drops short or early frames silently. The
// writer also waits here while another thread removes a render.
bool CWVideoRenderManager::WriteData(uint32_t id, const uint8_t* data, uint32_t length) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.Write(data, length), true; });
}

bool CWVideoRenderManager::SetRenderPos(uint32_t id, const tagRECT& rect) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetRenderPos(rect), true; });
}

bool CWVideoRenderManager::GetRenderPos(uint32_t id, tagRECT& rect) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.GetRenderPos(rect), true; });
}

bool CWVideoRenderManager::GetRenderWinPos(uint32_t id, tagRECT& rect) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.GetRenderWinPos(rect), true; });
}

// Only the flag changes; nothing is painted or wiped until the next frame or OnDraw.
bool CWVideoRenderManager::Show(uint32_t id, int8_t show) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.Show(show), true; });
}

bool CWVideoRenderManager::ShowText(uint32_t id, const wchar_t* text) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.ShowText(text), true; });
}

bool CWVideoRenderManager::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c, int d) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.ShowText2(text, colour, a, b, c, d), true; });
}

bool CWVideoRenderManager::ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a, int b,
                                     int c, int d) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.ShowText3(textId, text, colour, a, b, c, d), true; });
}

bool CWVideoRenderManager::OnDraw(uint32_t id) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.OnDraw(), true; });
}

bool CWVideoRenderManager::SavePicture(uint32_t id, const wchar_t* path) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SavePicture(path); });
}

bool CWVideoRenderManager::GetState(uint32_t id, VideoRender_State& state) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.GetState(state), true; });
}

bool CWVideoRenderManager::GetCounts(uint32_t id, VideoRender_Counts& counts) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.GetCounts(counts), true; });
}

bool CWVideoRenderManager::SetPictureCallback(uint32_t id, void* user, VideoRenderPictureCallback callback) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetPictureCallback(user, callback), true; });
}

bool CWVideoRenderManager::SetDisplayMode(uint32_t id, int mode) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetDisplayMode(mode), true; });
}

// False has several causes. An unknown id leaves length as it was, while the render sets it to 0
// or to the size needed.
bool CWVideoRenderManager::ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t& length) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.ReadLastFrame(buffer, length); });
}

bool CWVideoRenderManager::SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetRawDataCallback(user, callback), true; });
}

bool CWVideoRenderManager::SetRenderWnd(uint32_t id, void* view) {
    return WithRender(id, [&](CVideoRenderDec& r) { return r.SetRenderWnd(view), true; });
}

}  // namespace WVideo
