// One playing of the test sound: the open file, the output queue with its three 64 KiB
// buffers, and the level timer. KVPlayWav makes a new one for every start; a stopped one is
// never started again.
//
// Threads: made, started, stopped and released on the owner's thread. The refill, the end of
// the sound, its stop and the end closure run on the output queue's thread; audioPowerInfo and
// the level closure on the level timer's thread. stop() may come from both at once. Releasing
// the last reference stops the player and joins its timer; the queue's thread ends with the
// queue, before the destructor returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioDevice.h"

class KVOCPlayWav final : public std::enable_shared_from_this<KVOCPlayWav>,
                          private platform::AudioQueueHandler {
public:
    using PowerProc = std::function<void(float)>;
    using DoneProc = std::function<void()>;

    // Opens the file at `path` (UTF-8), skips to byte 42 and primes up to three buffers on an
    // output queue of a device from `deviceFactory`. Null, with a line on standard output,
    // when the file cannot be opened. Without a sound output the player plays nothing and
    // reports its end at start.
    static std::shared_ptr<KVOCPlayWav> initWithAudio(const std::string& path, PowerProc proc,
                                                      const platform::AudioDeviceFactory& deviceFactory);
    ~KVOCPlayWav();
    KVOCPlayWav(const KVOCPlayWav&) = delete;
    KVOCPlayWav& operator=(const KVOCPlayWav&) = delete;

    // Plays, and reports the level now and every 125 ms after. With nothing primed (no data
    // after byte 42, or no output) the end is reported at once instead. Only the first call counts.
    void start();
    // Ends the sound at once and cancels the level timer; no end is reported after it.
    void stop();
    // Hands the level of the last 125 ms heard to the level closure.
    void audioPowerInfo();
    // The end closure; replaces an earlier one.
    void setPlayDoneEvent(DoneProc done);
    void tickPlayDoneEvent();
    // Refills `buffer` with the next 65536 bytes of the file and queues it; false at the end
    // of the file (or when the queue takes no more).
    bool audioQueueOutputWithQueue(platform::AudioOutputQueue& queue, size_t buffer);

private:
    struct Timer;
    explicit KVOCPlayWav(PowerProc proc);
    // The queue's output callback: a buffer has been heard.
    void onBufferPlayed(platform::AudioOutputQueue& queue, size_t index) override;
    // The last buffer has been heard: stop, and report the end once.
    void endOfSound();
    void startTimer();
    void cancelTimer();

    platform::AudioQueueFormat dataFormat;
    // The device goes after its queue.
    std::unique_ptr<platform::AudioDevice> device;
    std::unique_ptr<platform::AudioOutputQueue> audio_queue;
    uint32_t numPacketsToRead = 0;
    // Each refill reads numPacketsToRead x 4 bytes, one buffer, here.
    uint8_t inbuf[65536];
    std::FILE* wavFile = nullptr;

    std::mutex timerMutex;
    std::unique_ptr<Timer> gcdTimer;
    bool timerClosed = false;

    // Set at construction, read by the timer's thread.
    const PowerProc callback;
    std::mutex doneMutex;
    DoneProc playDoneEvent;

    // Buffers queued and not yet heard; touched by the owner while priming, then by the
    // queue's thread.
    std::atomic<int> inFlight{0};
    std::atomic<bool> started{false};
    std::atomic<bool> stopped{false};
    std::atomic<bool> doneReported{false};
};
