// A play-out source: the jitter buffer of one remote stream (or of the local loop-back). The
// media transport writes packets as they arrive; the output queue's 10 ms pulls read PCM. A
// source starts playing once it holds its start delay of audio, stops and rebuffers when it
// runs dry (the jitter estimator then adapts the start delay), and discards the oldest audio
// when it holds too much.
//
// Threads: Write on the transport's threads, Read (and all decoding) on the output thread;
// the owning group serialises both. The source lock guards the packet list, the buffered
// duration, the playing state, the jitter estimator and the long-delay warning; staging,
// decoding, resampling, volume and the meter belong to the reading thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "av/audiofilter/EnergyFilter.h"
#include "av/audiofilter/JitterEstimation.h"
#include "interfaces/WaveFormat.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/baselib/WFlexBuffer.h"
#include "keystone/baselib/WLock.h"

class IPlaySyncTime;

namespace WAUDIOFILTER {

// A copy of one written packet, queued oldest first.
struct AudioPacket : WBASELIB::WFlexBuffer {
    AudioPacket* next = nullptr;
    uint32_t durationMs = 0;
    uint32_t stamp = 0;  // media time (encoded) or local arrival tick (raw), ms
};
using AudioPacketAllocator = WBASELIB::WElementAllocator<AudioPacket>;

// What a source reports about itself.
struct AudioSourceState {
    bool playing = false;
    uint32_t bufferedMs = 0;
    uint32_t startDelayMs = 0;
    uint32_t packets = 0;
    uint32_t stops = 0;  // times it ran dry while playing
};

class AudioSource {
public:
    // Unity volume: samples are scaled by volume / 80.
    static constexpr int kUnityVolume = 80;
    // A write that finds this much buffered first cuts the buffer back to the start delay.
    static constexpr uint32_t kOverflowMs = 2000;
    // Holding this much for kWarningHoldMs on read also cuts the buffer back.
    static constexpr uint32_t kWarningMs = 1500;
    static constexpr uint32_t kWarningHoldMs = 15000;
    // A stream on time leaves the start delay, in whole packets, less one packet queued after
    // each take. Still holding the whole start delay after every take for kSpareHoldMs is a
    // packet or more of lag no jitter needed (a reader's stall, a burst of late packets); the
    // buffer is cut back to that steady level.
    static constexpr uint32_t kSpareHoldMs = 5000;
    // Decoded PCM waiting to be read: the longest packet a source accepts, 12 frames of
    // 20 ms at 16000 Hz, 16-bit mono (12 x 640 bytes).
    static constexpr uint32_t kStagingBytes = 12 * 640;

    AudioSource() = default;
    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The meter's level; without a meter it switches measuring on and answers 0.
    virtual int GetEnergy();
    virtual void EnableCalEnergy(bool on);
    virtual int GetVolume() { return m_nVolume; }
    virtual void SetVolume(int volume) { m_nVolume = volume; }
    // Fills `length` bytes (silence while not playing) and answers `length`.
    virtual uint32_t Read(uint8_t* buffer, uint32_t length);
    // Copies one packet in; false when it is refused.
    virtual bool Write(const uint8_t* data, uint32_t length) = 0;
    // `allocator` (borrowed) gives the packet copies; it outlives the source.
    virtual bool Start(const tWAVEFORMATEX& output, AudioPacketAllocator* allocator);
    virtual void SetInputFormat(const tWAVEFORMATEX& input) = 0;
    // The play clock (borrowed; null detaches) is told the stamp of every packet taken.
    virtual void SetSyncTime(IPlaySyncTime* clock) { m_pSyncTime = clock; }
    // Drops every packet and what hangs on the stream; the source is left not playing.
    virtual void Stop();

    AudioSourceState GetState();

protected:
    // Decodes (or copies) the oldest packet into `output`; the bytes produced, 0 when nothing
    // could be produced (the packet, if any, is dropped).
    virtual uint32_t ReadData(uint8_t* output, uint32_t available) = 0;

    // Queues a copy with its duration and stamp: the overflow rule, then the jitter estimator.
    bool Enqueue(const uint8_t* data, uint32_t length, uint32_t durationMs, uint32_t stamp);
    // The oldest packet (null when none), taken off the list with the long-delay warning applied.
    // Reading thread; the packet is handed back with DonePacket before the next TakePacket.
    AudioPacket* TakePacket();
    // Reading thread: the packet taken is finished with; it is reused by a later write.
    void DonePacket(AudioPacket* packet);
    // Gives every packet (queued, spare and finished) back to the group's allocator. Runs on
    // the reading thread or while it is quiet.
    void DropAllPackets();
    bool Started() const { return m_bStarted; }
    IPlaySyncTime* SyncTime() const { return m_pSyncTime; }
    const tWAVEFORMATEX& OutputFormat() const { return m_OutputFormat; }

private:
    // Drops the oldest packets while more than `delayMs` is buffered. Source lock held.
    void SetBufferDelayLocked(uint32_t delayMs);
    // `delayMs` rounded up to whole packets of `durationMs`: what a source starting to play
    // holds, since it starts at the packet that reaches its start delay. A cut to less than that
    // leaves a packet less than a start on time, and the next late packet runs it dry.
    static uint32_t WholePackets(uint32_t delayMs, uint32_t durationMs);
    // Keeps a packet for the next write (source lock held): a steady stream then takes neither
    // the allocator's lock nor a second lock of its own per packet.
    void SpareLocked(AudioPacket* packet);

    WBASELIB::WLock m_Lock;
    AudioPacketAllocator* m_pAllocator = nullptr;
    AudioPacket* m_pHead = nullptr;
    AudioPacket* m_pTail = nullptr;
    AudioPacket* m_pSpare = nullptr;  // packets to reuse, under the lock
    AudioPacket* m_pDone = nullptr;   // finished by the reading thread, spared at the next take
    uint32_t m_dwPackets = 0;
    uint32_t m_dwBufferDelay = 0;
    // Written under the lock; Read looks at it without.
    std::atomic<bool> m_bPlaying{false};
    CJitterEstimation m_Jitter;
    bool m_bWarning = false;
    uint32_t m_dwWarningStart = 0;
    bool m_bSpare = false;
    uint32_t m_dwSpareStart = 0;
    // Beyond the start delay at the first take after running dry: the burst of a hold-up.
    static constexpr uint32_t kHoldUpBurstMs = 160;
    // Set when the source starts playing (at that tick), cleared by the first packet the output
    // takes then.
    bool m_bFirstTake = false;
    // Reading thread: the take just made found the output late and sent the source back to
    // buffering, so the silence it leaves is no running dry.
    bool m_bRebuffered = false;
    uint32_t m_dwStops = 0;
    uint32_t m_dwPlayStart = 0;
    bool m_bStarted = false;
    tWAVEFORMATEX m_OutputFormat{};

    // Reading thread.
    uint8_t m_Staging[kStagingBytes] = {};
    uint32_t m_dwStagingPos = 0;
    uint32_t m_dwStagingFill = 0;
    int m_nVolume = kUnityVolume;
    std::unique_ptr<CEnergyFilter> m_pEnergy;
    IPlaySyncTime* m_pSyncTime = nullptr;
};

}  // namespace WAUDIOFILTER
