/*
 * Holds the preview renders in a map by id and forwards calls to them. Calls for a single render
 * look it up through one helper, while formats and frames go to every render in the map. The last
 * format is remembered so that renders added later start with it. One lock covers the map, the
 * count and the format, and it stays held during the forwarded calls, so a slow render delays the
 * other callers.
 */
#include "av/video/LocalVideoRenderManager.h"

#include <new>

namespace WVideo {

CLocalVideoRenderManager::~CLocalVideoRenderManager() {
    Clear();
}

// The lock is held until fn returns, so another thread cannot delete the render while it is in
// use. True means only that the id was found; what the render itself did is not reported.
template <class Fn>
bool CLocalVideoRenderManager::WithRender(uint32_t id, Fn fn) {
    WBASELIB::WAutoLock guard(&lock_);
    auto it = renders_.find(id);
    if (it == renders_.end()) return false;
    fn(*it->second);
    return true;
}

// Returns 0 when no render could be allocated. The id is taken only after that, so a failed call
// uses none up.
uint32_t CLocalVideoRenderManager::AddRender(void* view, const WBASE_NOTIFY& notify) {
    WBASELIB::WAutoLock guard(&lock_);
    std::unique_ptr<CVideoRenderRaw> render(new (std::nothrow) CVideoRenderRaw);
    if (!render) return 0;
    const uint32_t id = nextId_++;
    // Before the notify is set, so the known format raises no event.
    if (formatKnown_) render->SetFormat(format_);
    render->Open(id, view, notify);
    renders_.emplace(id, std::move(render));
    ++count_;
    return id;
}

bool CLocalVideoRenderManager::RemoveRender(uint32_t id) {
    WBASELIB::WAutoLock guard(&lock_);
    // erase gives the number of entries removed, 0 or 1, so an unknown id leaves the count in step
    // with the map.
    if (renders_.erase(id)) --count_;
    return true;
}

bool CLocalVideoRenderManager::SetRenderPos(uint32_t id, const tagRECT& rect) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.SetRenderPos(rect); });
}

// For an unknown id, rect is left as the caller passed it.
bool CLocalVideoRenderManager::GetRenderPos(uint32_t id, tagRECT& rect) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.GetRenderPos(rect); });
}

bool CLocalVideoRenderManager::Show(uint32_t id, int8_t show) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.Show(show); });
}

bool CLocalVideoRenderManager::SavePicture(uint32_t) {
    return false;
}

bool CLocalVideoRenderManager::ShowText(uint32_t id, const wchar_t* text) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.ShowText(text); });
}

bool CLocalVideoRenderManager::ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int a, int b, int c,
                                         int d) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.ShowText2(text, colour, a, b, c, d); });
}

bool CLocalVideoRenderManager::ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int a,
                                         int b, int c, int d) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.ShowText3(textId, text, colour, a, b, c, d); });
}

bool CLocalVideoRenderManager::GetState(uint32_t id, VideoRender_State& state) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.GetState(state); });
}

bool CLocalVideoRenderManager::OnDraw(uint32_t id) {
    return WithRender(id, [](CVideoRenderRaw& r) { r.OnDraw(); });
}

bool CLocalVideoRenderManager::SetDisplayMode(uint32_t id, int mode) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.SetDisplayMode(mode); });
}

bool CLocalVideoRenderManager::SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.SetRawDataCallback(user, callback); });
}

bool CLocalVideoRenderManager::SetRenderWnd(uint32_t id, void* view) {
    return WithRender(id, [&](CVideoRenderRaw& r) { r.SetRenderWnd(view); });
}

// Passing the format on and storing it happen under one lock. A render added from another thread
// therefore either is in the map for this pass or starts with the stored format, and misses
// neither.
void CLocalVideoRenderManager::SetFormat(const tagBITMAPINFOHEADER& format) {
    WBASELIB::WAutoLock guard(&lock_);
    for (auto& entry : renders_) entry.second->SetFormat(format);
    format_ = format;
    formatKnown_ = true;
}

void CLocalVideoRenderManager::WriteData(uint8_t* frame, uint32_t length) {
    WBASELIB::WAutoLock guard(&lock_);
    // Each render is handed the same buffer in turn, not a copy of its own.
    for (auto& entry : renders_) entry.second->WriteData(frame, length);
}

void CLocalVideoRenderManager::Clear() {
    WBASELIB::WAutoLock guard(&lock_);
    // The stored format outlives the renders, so one added after this still starts with it.
    renders_.clear();
    count_ = 0;
}

uint32_t CLocalVideoRenderManager::GetCount() {
    WBASELIB::WAutoLock guard(&lock_);
    return count_;
}

}  // namespace WVideo
