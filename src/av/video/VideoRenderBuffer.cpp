/*
 * Holds copied frames in arrival order and releases each one when the local clock reaches its
 * timestamp. Write appends and enforces the limits, GetBuffer takes from the head, and SyncTime
 * sets the local clock and its speed from the play clock or the queue. The fields oldest_ and
 * newest_ follow the two ends of the queue and are 0 when it is empty, which SyncTime reads as no
 * time known. Buffers belong to the pool: the queue returns those it drops, and the caller of
 * GetBuffer returns those it receives.
 */
#include "av/video/VideoRenderBuffer.h"

#include <algorithm>

#include "av/video/VideoLog.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"

namespace WVideo {
namespace {

constexpr uint32_t kIdleWaitMs = 10;
constexpr uint32_t kMaxWaitMs = 1000;
constexpr uint32_t kSyncIntervalMs = 1000;
constexpr uint32_t kExternalFreshMs = 1999;
// Applies in both directions, to a head frame too far ahead of the clock and to one too far behind
// it.
constexpr uint32_t kResetDistanceMs = 5000;
constexpr uint32_t kSpeedUpSpanMs = 1000;

bool IsKeyFrame(const uint8_t* frame) {
    return (frame[0] & 0x10) != 0;
}

}  // namespace

// A span of 0 drains the queue into the pool, so a pool that is still set must outlive this
// object.
CVideoRenderBuffer::~CVideoRenderBuffer() {
    SetBufferDelay(0);
}

// Put together byte by byte, so neither alignment nor the host's byte order matters: 10 27 00 00
// in hex reads as 10000.
uint32_t CVideoRenderBuffer::FrameTimestamp(const uint8_t* frame) {
    return uint32_t(frame[3]) | uint32_t(frame[4]) << 8 | uint32_t(frame[5]) << 16 | uint32_t(frame[6]) << 24;
}

// Queued frames are freed to whichever pool is set at that time, so the pool should not be
// exchanged while frames wait.
void CVideoRenderBuffer::SetPool(FramePool* pool) {
    WBASELIB::WAutoLock guard(&lock_);
    pool_ = pool;
}

void CVideoRenderBuffer::SetSyncTime(IPlaySyncTime* clock) {
    WBASELIB::WAutoLock guard(&lock_);
    external_ = clock;
}

// The caller holds the lock and has made sure that pool_ is set.
void CVideoRenderBuffer::EmptyLocked() {
    for (WBASELIB::WFlexBuffer* b : queue_) pool_->Free(b);
    queue_.clear();
    queuedBytes_ = 0;
    oldest_ = newest_ = 0;
}

bool CVideoRenderBuffer::Write(const uint8_t* data, uint32_t length) {
    const bool key = IsKeyFrame(data);
    const uint32_t stamp = FrameTimestamp(data);
    WBASELIB::WAutoLock guard(&lock_);
    if (!pool_) return false;
    // Only a key frame may cut off a long queue, because decoding can restart from it; it is then
    // queued itself as the new head. Other frames are still added, however long the span.
    if (key && !queue_.empty() && uint32_t(newest_ - oldest_) >= kOverflowSpanMs) {
        VideoLog("ERR:Render buffer overflow.\n");
        EmptyLocked();
    }
    if (waitKeyFrame_) {
        if (!key) return false;
        waitKeyFrame_ = false;
    }
    // The bound counts what the peer sent, whatever its timestamps say.
    if (queue_.size() >= kMaxFrames || queuedBytes_ + length > kMaxBytes) {
        VideoLog("ERR:Render buffer overflow.\n");
        EmptyLocked();
        // A key frame that fits starts the emptied queue at once. Anything else is dropped, and
        // the flag keeps out the frames that follow until a key frame comes.
        if (!key || length > kMaxBytes) {
            waitKeyFrame_ = true;
            return false;
        }
    }
    WBASELIB::WFlexBuffer* b = pool_->Alloc(length);
    if (!b || !b->SetData(data, length)) {
        if (b) pool_->Free(b);
        VideoLog("ERR:Render buffer alloc fail.\n");
        return false;
    }
    if (queue_.empty()) oldest_ = stamp;
    newest_ = stamp;
    queue_.push_back(b);
    queuedBytes_ += length;
    return queue_.size() == 1;
}

void CVideoRenderBuffer::SetBufferDelay(uint32_t span) {
    WBASELIB::WAutoLock guard(&lock_);
    // With stamps 1000, 1500 and 2000 and a span of 600, the first frame goes (1000 is not below
    // 600) and the second stays (500 is). Nothing is below a span of 0, so that drops them all.
    while (!queue_.empty()) {
        oldest_ = FrameTimestamp(queue_.front()->GetData());
        if (uint32_t(newest_ - oldest_) < span) break;
        queuedBytes_ -= queue_.front()->GetDataLen();
        if (pool_) pool_->Free(queue_.front());
        queue_.pop_front();
    }
    if (queue_.empty()) {
        oldest_ = newest_ = 0;
        queuedBytes_ = 0;
    }
}

bool CVideoRenderBuffer::SyncTime(bool external) {
    WBASELIB::WAutoLock guard(&lock_);
    const uint32_t now = WBASELIB::GetTickCount();
    uint32_t t = 0;
    // A play clock nobody has set yet (start tick 0) tells no time, however young the tick is.
    if (external && external_) {
        const uint32_t started = external_->GetStartTick();
        if (started != 0 && uint32_t(now - started) <= kExternalFreshMs) t = external_->GetTimeStamp();
    }
    // A local clock that already runs goes on by its own time; the oldest frame serves only to
    // start it.
    if (t == 0) t = local_.GetStartTick() != 0 ? local_.GetTimeStamp() : oldest_;
    if (t == 0) return false;
    local_.SetTimeStamp(t);
    const uint32_t span = newest_ - oldest_;
    // The speed is the queued span in seconds, never below 1: 800 ms plays at 1.0, 1500 ms at 1.5
    // and 3000 ms at 3.0, so a backlog shrinks faster the longer it is.
    const double speed = span < kSpeedUpSpanMs ? 1.0 : double(span) * 2 / 2000.0;
    // SetSpeed continues the time line from the current stamp when the speed changes.
    local_.SetSpeed(speed);
    lastSync_ = now;
    return true;
}

// Calls SyncTime while holding the buffer lock, which SyncTime takes again, so the lock has to be
// re-enterable by its owner.
WBASELIB::WFlexBuffer* CVideoRenderBuffer::GetBuffer(uint32_t& wait) {
    if (uint32_t(WBASELIB::GetTickCount() - lastSync_) > kSyncIntervalMs && !SyncTime()) {
        wait = kIdleWaitMs;
        return nullptr;
    }
    uint32_t t = local_.GetTimeStamp();
    WBASELIB::WAutoLock guard(&lock_);
    WBASELIB::WFlexBuffer* frame = nullptr;
    if (!queue_.empty()) {
        const uint32_t h = FrameTimestamp(queue_.front()->GetData());
        const uint32_t distance = h > t ? h - t : t - h;
        if (distance >= kResetDistanceMs) {
            local_.Reset();
            if (!SyncTime()) {
                wait = kIdleWaitMs;
                return nullptr;
            }
            t = local_.GetTimeStamp();
            // Waiting for a play clock that far behind would hold this frame for a second at
            // every sync, and the next ones with it, for as long as it stays behind.
            if (h > t && h - t >= kResetDistanceMs) {
                // With the play clock at 1000 and the head at 20000, the first sync leaves 19000
                // ms between them; leaving the play clock out lets the head's own stamp set the
                // time, and the frame is due at once.
                local_.Reset();
                SyncTime(false);
                t = local_.GetTimeStamp();
            }
        }
        const double speed = local_.GetSpeed();
        if (h > t) {
            // Stream time is divided by the speed to get real time: a frame 300 ms ahead at speed
            // 1.5 is due in 200 ms.
            wait = uint32_t(double(h - t) / speed);
        } else {
            frame = queue_.front();
            queue_.pop_front();
            queuedBytes_ -= frame->GetDataLen();
            if (!queue_.empty()) {
                const uint32_t next = FrameTimestamp(queue_.front()->GetData());
                oldest_ = next;
                // A next frame that is already due gives 0, so the render asks again immediately
                // and catches up frame by frame.
                wait = next > t ? uint32_t(double(next - t) / speed) : 0;
            } else {
                oldest_ = newest_ = 0;
                wait = kIdleWaitMs;
            }
        }
    }
    // The cap makes the render ask again within a second, so a clock changed in the meantime takes
    // effect even if the next frame lay far ahead.
    wait = std::min(wait, kMaxWaitMs);
    return frame;
}

uint32_t CVideoRenderBuffer::QueuedFrames() {
    WBASELIB::WAutoLock guard(&lock_);
    return uint32_t(queue_.size());
}

// Gives 0 for an empty queue, which cannot be told from a frame stamped 0.
uint32_t CVideoRenderBuffer::OldestTimestamp() {
    WBASELIB::WAutoLock guard(&lock_);
    return oldest_;
}

uint32_t CVideoRenderBuffer::NewestTimestamp() {
    WBASELIB::WAutoLock guard(&lock_);
    return newest_;
}

}  // namespace WVideo
