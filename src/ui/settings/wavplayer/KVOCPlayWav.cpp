#include "ui/settings/wavplayer/KVOCPlayWav.h"

#include <cstring>
#include <thread>
#include <utility>

#include "platform/ThreadName.h"
#include "ui/settings/wavplayer/WavPlayerLog.h"

namespace {

// The sound starts at byte 42, whatever the header holds.
constexpr long kDataOffset = 42;
constexpr uint32_t kPacketsPerRead = 16384;
constexpr uint64_t kLevelPeriodUs = 125000;
constexpr uint32_t kLevelWindowMs = 125;

// The timer whose thread this is, so that a release on that thread does not join itself.
thread_local const void* tlTimerThread = nullptr;

}  // namespace

// The level timer: a thread that fires at once and then every 125 ms on the queue's clock,
// holding the player only weakly. Its flag lives apart from the player, so that the thread may
// outlive a player released on it.
struct KVOCPlayWav::Timer {
    struct Shared {
        std::atomic<bool> cancelled{false};
    };
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    platform::AudioClock* clock = nullptr;
    std::thread thread;

    void cancel() {
        shared->cancelled.store(true);
        clock->interrupt();
        if (tlTimerThread == shared.get())
            thread.detach();
        else if (thread.joinable())
            thread.join();
    }
};

KVOCPlayWav::KVOCPlayWav(PowerProc proc) : callback(std::move(proc)) {}

std::shared_ptr<KVOCPlayWav> KVOCPlayWav::initWithAudio(const std::string& path, PowerProc proc,
                                                        const platform::AudioDeviceFactory& deviceFactory) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        std::printf("open wavFile error in current file %s,in line %d\n", __FILE__, __LINE__);
        std::fflush(stdout);
        return nullptr;
    }
    std::shared_ptr<KVOCPlayWav> player(new KVOCPlayWav(std::move(proc)));
    player->wavFile = file;
    std::fseek(file, kDataOffset, SEEK_SET);

    player->dataFormat.sampleRate = 48000;
    player->dataFormat.channels = 1;
    player->dataFormat.bufferCount = 3;
    player->dataFormat.bufferBytes = 0x10000;
    std::string why = "no sound backend";
    if (deviceFactory) player->device = deviceFactory();
    if (player->device)
        player->audio_queue = player->device->openOutputQueue(player->dataFormat, *player, why);
    if (!player->audio_queue)
        wavPlayerLog("KVOCPlayWav: no sound output, the test sound stays silent: " + why);

    player->numPacketsToRead = kPacketsPerRead;
    if (player->audio_queue) {
        for (size_t i = 0; i < player->dataFormat.bufferCount; ++i)
            if (!player->audioQueueOutputWithQueue(*player->audio_queue, i)) break;
        player->audio_queue->setVolume(1.0f);
    }
    return player;
}

KVOCPlayWav::~KVOCPlayWav() {
    stop();
    if (wavFile) std::fclose(wavFile);
    wavFile = nullptr;
    // Ends the queue's thread and frees the buffers.
    audio_queue.reset();
    device.reset();
    wavPlayerLog("dealloc...");
}

void KVOCPlayWav::start() {
    if (started.exchange(true) || stopped.load()) return;
    if (!audio_queue || inFlight.load() == 0 || !audio_queue->start()) {
        if (audio_queue && inFlight.load() > 0) wavPlayerLog("KVOCPlayWav: the sound output does not start");
        // Nothing will play, so nothing will end by itself: the end is now.
        endOfSound();
        return;
    }
    startTimer();
}

void KVOCPlayWav::startTimer() {
    std::lock_guard<std::mutex> lock(timerMutex);
    // A sound that ended before its timer came gets none.
    if (timerClosed) return;
    auto timer = std::make_unique<Timer>();
    timer->clock = &audio_queue->clock();
    timer->thread = std::thread([shared = timer->shared, clock = timer->clock, weak = weak_from_this()] {
        platform::setThreadName("SoundLevelTimer");
        tlTimerThread = shared.get();
        uint64_t next = clock->nowUs();
        for (;;) {
            clock->sleepUntilUs(next, shared->cancelled);
            if (shared->cancelled.load()) return;
            if (std::shared_ptr<KVOCPlayWav> self = weak.lock())
                self->audioPowerInfo();
            else
                return;
            // The player may have gone with the reference above, and its clock with it.
            if (shared->cancelled.load()) return;
            const uint64_t now = clock->nowUs();
            next += kLevelPeriodUs;
            // A firing missed by a busy machine is skipped; the others keep their times.
            if (next <= now) next += (now - next) / kLevelPeriodUs * kLevelPeriodUs + kLevelPeriodUs;
        }
    });
    gcdTimer = std::move(timer);
}

void KVOCPlayWav::cancelTimer() {
    std::unique_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> lock(timerMutex);
        timerClosed = true;
        timer = std::move(gcdTimer);
    }
    if (timer) timer->cancel();
}

void KVOCPlayWav::stop() {
    stopped.store(true);
    if (audio_queue) audio_queue->stop();
    cancelTimer();
}

void KVOCPlayWav::audioPowerInfo() {
    float level = 0;
    if (!audio_queue || !audio_queue->levelDb(kLevelWindowMs, level)) return;
    if (callback) callback(level);
}

void KVOCPlayWav::setPlayDoneEvent(DoneProc done) {
    std::lock_guard<std::mutex> lock(doneMutex);
    playDoneEvent = std::move(done);
}

void KVOCPlayWav::tickPlayDoneEvent() {
    DoneProc done;
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        done = playDoneEvent;
    }
    if (done) done();
}

bool KVOCPlayWav::audioQueueOutputWithQueue(platform::AudioOutputQueue& queue, size_t buffer) {
    if (!wavFile) return false;
    size_t count = std::fread(inbuf, 1, size_t(numPacketsToRead) * 4, wavFile);
    // A last odd byte is half a sample.
    count -= count % dataFormat.bytesPerFrame();
    if (count == 0) return false;
    std::memcpy(queue.buffer(buffer), inbuf, count);
    inFlight.fetch_add(1);
    if (queue.enqueue(buffer, count)) return true;
    inFlight.fetch_sub(1);
    return false;
}

void KVOCPlayWav::onBufferPlayed(platform::AudioOutputQueue& queue, size_t index) {
    inFlight.fetch_sub(1);
    if (audioQueueOutputWithQueue(queue, index)) return;
    // The file is exhausted: what is still queued plays out before the end.
    if (inFlight.load() == 0) endOfSound();
}

void KVOCPlayWav::endOfSound() {
    if (stopped.load()) return;
    stop();
    if (!doneReported.exchange(true)) tickPlayDoneEvent();
}
