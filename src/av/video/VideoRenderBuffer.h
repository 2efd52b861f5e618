// The play-out buffer of a remote video render: written frames wait here until the user's play
// clock reaches their timestamp. The clock is the user's shared one (IPlaySyncTime) while it
// runs, else a local clock started from it or from the oldest queued frame; the local clock
// speeds up while frames pile up. A play clock that is still five seconds or more behind the
// head frame after a re-sync is on another time line (the user's audio has not started
// playing this stream yet): the head frame then sets the clock, instead of every frame
// waiting for it.
//
// Frames are the render's 7-byte-header frames (timestamp u32 little-endian at offset 3).
// The queue is bounded: beyond kMaxFrames frames or kMaxBytes bytes it is emptied and frames
// are dropped until the next key frame, so a peer cannot make it grow without end.
//
// Threads: Write on the writer's thread, GetBuffer on the render's thread, SetSyncTime and
// SetBufferDelay on any; the buffer lock guards the queue, the timestamps and the external
// clock, which is therefore never touched once SetSyncTime(null) has returned.
#pragma once

#include <cstdint>
#include <list>

#include "av/video/AVPlaySyncTime.h"
#include "av/video/VideoFramePool.h"
#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"

class IPlaySyncTime;

namespace WVideo {

class CVideoRenderBuffer {
public:
    // The queue's bound in frames and in bytes.
    static constexpr uint32_t kMaxFrames = 300;
    static constexpr uint64_t kMaxBytes = 32ull << 20;
    // A queued span this long is emptied at the next key frame.
    static constexpr uint32_t kOverflowSpanMs = 2000;

    CVideoRenderBuffer() = default;
    virtual ~CVideoRenderBuffer();
    CVideoRenderBuffer(const CVideoRenderBuffer&) = delete;
    CVideoRenderBuffer& operator=(const CVideoRenderBuffer&) = delete;

    void SetPool(FramePool* pool);
    // Queues a copy of one frame (length > 7, checked by the caller); true when it is the only
    // one queued, so that a render waiting on an empty queue is to be woken.
    bool Write(const uint8_t* data, uint32_t length);
    // The next frame due, or null; `wait` becomes the milliseconds to sleep before asking again.
    // The caller gives the buffer back to the pool.
    WBASELIB::WFlexBuffer* GetBuffer(uint32_t& wait);
    // Sets the local clock from the play clock while it runs, else from itself or the oldest
    // queued frame; `external` false leaves the play clock out. False when no time is known.
    bool SyncTime(bool external = true);
    // Drops head frames until the queue spans less than `span` ms; 0 empties it.
    void SetBufferDelay(uint32_t span);
    void SetSyncTime(IPlaySyncTime* clock);

    // For tests and the render's state.
    uint32_t QueuedFrames();
    uint32_t OldestTimestamp();
    uint32_t NewestTimestamp();
    double LocalSpeed() { return local_.GetSpeed(); }
    uint32_t LocalTimestamp() { return local_.GetTimeStamp(); }

    static uint32_t FrameTimestamp(const uint8_t* frame);

private:
    void EmptyLocked();

    WBASELIB::WLock lock_;
    std::list<WBASELIB::WFlexBuffer*> queue_;
    FramePool* pool_ = nullptr;
    uint32_t oldest_ = 0;
    uint32_t newest_ = 0;
    IPlaySyncTime* external_ = nullptr;
    WMultiAVMP::CAVPlaySyncTime local_;
    uint32_t lastSync_ = 0;
    uint64_t queuedBytes_ = 0;
    // After an overflow, frames are dropped until a key frame comes.
    bool waitKeyFrame_ = false;
};

}  // namespace WVideo
