#include "av/audio/PlatformAudioManager.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <sstream>

#include "av/audio/AECProcessor.h"
#include "av/audio/WebRTCAECProcessor.h"
#include "platform/Probe.h"

namespace WAudio {
namespace {

// Device names are copied only into buffers of at least this many characters.
constexpr uint32_t kMinNameCapacity = 32;

int copyName(const wchar_t* text, wchar_t* name, uint32_t capacity) {
    if (!name || capacity < kMinNameCapacity) return 0;
    const size_t n = std::wcslen(text);
    std::wmemcpy(name, text, n + 1);
    return int(n);
}

std::unique_ptr<IAECProcessor> orDefault(std::unique_ptr<IAECProcessor> p) {
    return p ? std::move(p) : std::make_unique<CWebRTCAECProcessor>();
}

}  // namespace

bool CAudioDeviceWrap::Start(platform::AudioCaptureHandler& capture, platform::AudioPlayHandler& play,
                             bool needCapture) {
    if (!device_) return false;
    if (!running_) AudioLog("CMacAudioDeviceWrap::Start record and play Audio.");
    running_ = true;
    // A direction that is running already is left as it is.
    const bool captureOk = device_->startCapture(capture);
    const bool playOk = device_->startPlay(play);
    return needCapture ? captureOk : playOk;
}

void CAudioDeviceWrap::Stop() {
    if (!device_ || !running_) return;
    device_->stopCapture();
    device_->stopPlay();
    running_ = false;
}

CPlatformAudioManager::CPlatformAudioManager(int sampleRate, std::unique_ptr<platform::AudioDevice> device,
                                             std::unique_ptr<IAECProcessor> processor)
    : CAudioManagerBase(sampleRate, orDefault(std::move(processor))),
      wrap_(std::move(device)),
      clock_(wrap_.Device() ? wrap_.Device()->clock() : platform::systemAudioClock()),
      pool_(kPoolBlocks, blockBytes_) {
    SetThreadName("AudioPacing");
    StartThread();
    if (platform::Probe* probe = platform::Probe::instance())
        probeSection_ = probe->addSection("sound", [this] {
            // The device's two latencies and what waits for the pacing thread, in ms; the blocks
            // the pacing dropped as stale and its schedule's restarts, each moving the sound's
            // timing by a block.
            uint64_t captureUs = 0, playUs = 0;
            if (wrap_.Device()) wrap_.Device()->latencyUs(captureUs, playUs);
            std::ostringstream out;
            out << "{\"capture_ms\":" << captureUs / 1000.0 << ",\"play_ms\":" << playUs / 1000.0
                << ",\"pacing_queued_ms\":" << pool_.GetBusyCount() * 10
                << ",\"pacing_stale\":" << published_.stale.load()
                << ",\"pacing_restarts\":" << published_.restarted.load();
            // The echo canceller's pipeline: what waits for its worker and what it has done.
            if (auto* aec = dynamic_cast<CAECProcessor*>(Processor())) {
                const AECPipelineStats a = aec->GetStats();
                out << ",\"echo_queued_ms\":" << (a.nearQueued + a.processedQueued) * 10
                    << ",\"echo_resets\":" << a.resets;
            }
            out << "}";
            return out.str();
        });
}

CPlatformAudioManager::~CPlatformAudioManager() {
    if (probeSection_) platform::Probe::instance()->removeSection(probeSection_);
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        wrap_.Stop();
    }
    pool_.SetStop(true);
    pacerStop_.store(true);
    clock_.interrupt();
    StopThread();
}

int CPlatformAudioManager::GetCapDeviceInfo(uint32_t, wchar_t* name, uint32_t capacity) {
    return copyName(L"Mac Audio Capture", name, capacity);
}

int CPlatformAudioManager::GetPlayDeviceInfo(uint32_t, wchar_t* name, uint32_t capacity) {
    return copyName(L"Mac Audio Player", name, capacity);
}

bool CPlatformAudioManager::StartCapture(int device, void* user, AudioDataCallback callback) {
    return Start(true, device, user, callback);
}

void CPlatformAudioManager::StopCapture() {
    std::lock_guard<std::mutex> lock(controlMutex_);
    CAudioManagerBase::StopCapture();
    if (!Playing()) wrap_.Stop();
}

bool CPlatformAudioManager::StartPlay(int device, void* user, AudioDataCallback callback) {
    return Start(false, device, user, callback);
}

void CPlatformAudioManager::StopPlay() {
    std::lock_guard<std::mutex> lock(controlMutex_);
    CAudioManagerBase::StopPlay();
    if (!Capturing()) wrap_.Stop();
}

bool CPlatformAudioManager::Start(bool capture, int device, void* user, AudioDataCallback callback) {
    std::lock_guard<std::mutex> lock(controlMutex_);
    const bool was = capture ? Capturing() : Playing();
    if (capture && !was) captureEpoch_.fetch_add(1);
    // Running before the streams start, so that the first delivery (or buffer) is not lost.
    if (capture)
        CAudioManagerBase::StartCapture(device, user, callback);
    else
        CAudioManagerBase::StartPlay(device, user, callback);
    if (wrap_.Start(*this, *this, capture)) return true;
    if (!was) capture ? CAudioManagerBase::StopCapture() : CAudioManagerBase::StopPlay();
    return false;
}

void CPlatformAudioManager::OnAudioCaptureData(const uint8_t* data, uint32_t length) {
    if (!Capturing() || !data || !length) return;
    const uint32_t epoch = captureEpoch_.load();
    if (capture_.epoch != epoch) {
        capture_.epoch = epoch;
        capture_.fill = 0;
    }
    // Cut as it is appended, so a delivery of any size never runs past the staging buffer.
    uint32_t blocks = 0;
    while (length > 0) {
        const uint32_t n = std::min(length, blockBytes_ - capture_.fill);
        std::memcpy(capture_.staging.data() + capture_.fill, data, n);
        capture_.fill += n;
        data += n;
        length -= n;
        if (capture_.fill < blockBytes_) break;
        if (CAECBuffer* block = pool_.GetFreeBuffer(0)) {
            std::memcpy(block->Data(), capture_.staging.data(), blockBytes_);
            pool_.AddBusyBuffer(block);
            published_.captured.fetch_add(1);
            ++blocks;
        } else {
            published_.lost.fetch_add(1);
        }
        capture_.fill = 0;
    }
    if (blocks) lastDeliveryBlocks_.store(blocks);
    published_.stagedBytes.store(capture_.fill);
    const uint32_t queued = pool_.GetBusyCount();
    if (queued > published_.maxQueued.load()) {
        published_.maxQueued.store(queued);
        AudioLog("CMacAudioManager::OnAudioCaptureData m_nMaxCapBuffCount = %d!\n", int(queued));
        const int jitter = int(queued) * 10 - 20;
        published_.jitterMs.store(jitter);
        SetCapJitter(jitter);
    }
}

void CPlatformAudioManager::OnAudioPlayData(uint8_t* buffer, uint32_t length) {
    if (!Playing()) {
        if (play_.idle.begin()) AudioLog("OnAudioPlayData : did not m_bPlay yet.");
        std::memset(buffer, 0, length);
        return;
    }
    play_.idle.end();
    HandlePlayAudioData(buffer, length);
}

uint32_t CPlatformAudioManager::ThreadProcEx() {
    while (!IsStopping()) {
        CAECBuffer* block = pool_.GetBusyBuffer(WBASELIB::kWaitForever);
        if (!block) {
            AudioLog("CAECProcessor::ThreadProcEx ReadCapBuffer Break!");
            break;
        }
        // The schedule starts at the first block after each start of capture; kept from an
        // earlier capture it would count the pause as lag and repeat blocks to make it up.
        const uint32_t epoch = captureEpoch_.load();
        if (!pacer_.started || pacer_.epoch != epoch) {
            pacer_.started = true;
            pacer_.epoch = epoch;
            pacer_.startMs = clock_.nowMs();
            pacer_.blocks = 0;
            pacer_.behindRun = 0;
        }
        HandleCapAudioData(block->Data(), blockBytes_);
        ++pacer_.blocks;
        uint64_t dueMs = pacer_.startMs + 10 * pacer_.blocks;
        const int64_t slack = int64_t(dueMs) - int64_t(clock_.nowMs());
        // Ahead of the schedule with a delivery's worth still queued, the schedule lags the
        // sound (begun on a late delivery, or left behind by a burst: a source starting late
        // hands over at once what it held). Paced as it stands, all of it would stay that much
        // late for good, and handed on at once it would reach the other side as a burst; the
        // stale blocks go and the schedule starts again at the newest delivery. A block or two
        // queued is a device's jitter against a schedule begun a few ms late: dropped, each would
        // take 10 ms out of the stream, 10 ms less that the other side holds against the next
        // hold-up, for good.
        const uint32_t delivery = std::max<uint32_t>(1, lastDeliveryBlocks_.load());
        if (slack > 0 && pool_.GetBusyCount() >= delivery + kBacklogBlocks) {
            while (pool_.GetBusyCount() >= delivery) {
                CAECBuffer* stale = pool_.GetBusyBuffer(0);
                if (!stale) break;
                pool_.AddFreeBuffer(stale);
                published_.stale.fetch_add(1);
            }
            pacer_.startMs = clock_.nowMs() - 10 * pacer_.blocks;
            dueMs = pacer_.startMs + 10 * pacer_.blocks;
        }
        // Behind the schedule, the device was late (a busy machine, a source that delivers in
        // large blocks, or sound lost to a full queue). A copy of the block, queued at the end,
        // would be heard after what waits there, out of order, and under a lasting lag every
        // other block would be one. A device late for a while is caught up with: each block goes
        // as soon as it is there, what the device then hands over at once goes at once, and the
        // schedule is met again with nothing lost, the other side's buffer taking the hold-up.
        // Late by more than it takes (kStallMs beyond), or behind for kBehindBlocks blocks in a
        // row (a lasting lag), the schedule starts again with this block, and a backlog the
        // device then catches up with goes by the rule above.
        const bool behind = slack <= -kBehindMs;
        pacer_.behindRun = behind ? pacer_.behindRun + 1 : 0;
        const bool restart =
            behind && (slack <= -kBehindMs - kStallMs || pacer_.behindRun >= kBehindBlocks);
        if (restart) {
            AudioLog("less sampling rate sleepTime = %d!\n", int(slack));
            pacer_.startMs = clock_.nowMs() - 10 * (pacer_.blocks - 1);
            dueMs = pacer_.startMs + 10 * pacer_.blocks;
            pacer_.behindRun = 0;
            published_.restarted.fetch_add(1);
        }
        pool_.AddFreeBuffer(block);
        // Counted once the clock has been read: from here on the thread only waits.
        published_.paced.fetch_add(1);
        if (restart || slack > 0) clock_.sleepUntilUs(dueMs * 1000, pacerStop_);
    }
    return 0;
}

AudioManagerStats CPlatformAudioManager::GetStats() const {
    AudioManagerStats s;
    s.stagedBytes = published_.stagedBytes.load();
    s.queuedBlocks = pool_.GetBusyCount();
    s.maxQueuedBlocks = published_.maxQueued.load();
    s.captureJitterMs = published_.jitterMs.load();
    s.capturedBlocks = published_.captured.load();
    s.lostBlocks = published_.lost.load();
    s.pacedBlocks = published_.paced.load();
    s.staleBlocks = published_.stale.load();
    s.restartedSchedules = published_.restarted.load();
    return s;
}

}  // namespace WAudio
