/*
 * Runs captured audio through echo cancellation on a worker thread, so the capture caller does not
 * wait for the processing. ProcessCaptureData queues the new near-end block and takes back a
 * finished one if there is any; ProcessSoundData queues played audio as the far end; ThreadProcEx
 * pairs the two and queues the result. Blocks are accepted only after Init has set the format and
 * while an AEC instance exists. The threads share the queues and atomics, and processLock_ keeps
 * settings changes and resets out of a running DoProcess.
 */
#include "av/audio/AECProcessor.h"

#include <algorithm>
#include <cstring>

namespace WAudio {
namespace {

bool isOn(int value) {
    return value != 0;
}

}  // namespace

// far_ is sized in 16-bit samples, the other two in bytes: 320-byte blocks give 160 samples.
CAECProcessor::CAECProcessor(uint32_t poolBlocks, uint32_t blockBytes)
    : blockBytes_(blockBytes),
      near_(poolBlocks, blockBytes),
      far_(poolBlocks, blockBytes / 2),
      processed_(poolBlocks, blockBytes) {
    AudioLog("CAECProcessor::CAECProcessor created!");
}

CAECProcessor::~CAECProcessor() {
    // The worker uses the queues and other members, so it is stopped before they are destroyed.
    StopWorker();
}

bool CAECProcessor::Init(int sampleRate, int blockSamples) {
    // A block must fit the pool blocks made at construction: 160 samples need blockBytes_ of at
    // least 320, and at 16000 Hz they give a blockMs of 10.
    if (sampleRate <= 0 || blockSamples <= 0 || uint32_t(blockSamples) * 2 > blockBytes_) return false;
    format_.sampleRate = sampleRate;
    format_.blockSamples = blockSamples;
    format_.blockMs = blockSamples * 1000 / sampleRate;
    worker_.far.assign(size_t(blockSamples), 0);
    format_.ready = true;
    // StopWorker leaves both pools stopped. They are reopened before the thread starts, since a
    // null block from near_ ends its loop.
    near_.SetStop(false);
    processed_.SetStop(false);
    SetThreadName("EchoCancel");
    return StartThread();
}

void CAECProcessor::StopWorker() {
    // The worker waits on near_ without a timeout, so stopping the pools has to come before
    // StopThread to wake it.
    near_.SetStop(true);
    processed_.SetStop(true);
    StopThread();
}

void CAECProcessor::Release() {
    StopWorker();
    ApplySettings(AECSettings{});
}

void CAECProcessor::Reset() {
    ResetAEC(false);
}

void CAECProcessor::SetAEC(int on) {
    ApplyOne(&AECSettings::aec, on);
}
void CAECProcessor::SetAGC(int on) {
    ApplyOne(&AECSettings::agc, on);
}
void CAECProcessor::SetANS(int on) {
    ApplyOne(&AECSettings::ans, on);
}
void CAECProcessor::SetVAD(int on) {
    ApplyOne(&AECSettings::vad, on);
}

void CAECProcessor::ApplyOne(int AECSettings::*function, int on) {
    // The lock covers the read as well as the write; otherwise SetAGC and SetANS on two threads
    // could each put back the other's old value.
    std::lock_guard<std::mutex> lock(processLock_);
    AECSettings s = GetSettings();
    s.*function = on;
    ApplyLocked(s);
}

AECSettings CAECProcessor::GetSettings() const {
    return AECSettings{shared_.aec.load(), shared_.agc.load(), shared_.ans.load(), shared_.vad.load()};
}

void CAECProcessor::ApplySettings(const AECSettings& s) {
    std::lock_guard<std::mutex> lock(processLock_);
    ApplyLocked(s);
}

void CAECProcessor::ApplyLocked(const AECSettings& s) {
    // Only a change between zero and non-zero counts: going from 1 to 2 does nothing, and 1 stays
    // stored.
    if (isOn(s.aec) != isOn(shared_.aec.load())) {
        shared_.aec.store(s.aec);
        AudioLog("CAECProcessor::SetAEC %d.\n", s.aec);
        if (!isOn(s.aec)) {
            DestroyAECHandle();
            // With this flag down both block entry points return at once. The queues are emptied
            // so that switching on again does not begin with old audio; far_ is only asked to
            // clear, as the worker may be popping from it.
            shared_.aecInstance.store(false);
            processed_.ClearBusyBuffer(processed_.GetBusyCount(), false);
            near_.ClearBusyBuffer(near_.GetBusyCount(), false);
            far_.RequestClear();
            shared_.captureStarted.store(false);
        } else if (CreateAECHandle()) {
            shared_.aecInstance.store(true);
        } else {
            AudioLog("call CreateAECHandle failed.");
        }
    }
    if (isOn(s.ans) != isOn(shared_.ans.load())) {
        shared_.ans.store(s.ans);
        SwitchANS(isOn(s.ans));
    }
    if (isOn(s.agc) != isOn(shared_.agc.load())) {
        shared_.agc.store(s.agc);
        SwitchAGC(isOn(s.agc));
    }
    if (isOn(s.vad) != isOn(shared_.vad.load())) {
        shared_.vad.store(s.vad);
        SwitchVAD(isOn(s.vad));
        // Without a detector nothing would ever clear a raised flag again, and the capture
        // would stay silenced.
        if (!isOn(s.vad)) shared_.lastDrop.store(false);
    }
}

// Works in place: the given block is queued for the worker, then samples is overwritten with the
// oldest finished block, normally one from an earlier call. With none ready the caller keeps its
// raw samples. An early return leaves drop as the caller set it.
void CAECProcessor::ProcessCaptureData(int16_t* samples, int count, bool& drop) {
    if (!samples || count != format_.blockSamples || !format_.ready || !shared_.aecInstance.load()) return;
    const size_t bytes = size_t(count) * sizeof(int16_t);
    if (CAECBuffer* in = near_.GetFreeBuffer(0)) {
        std::memcpy(in->Data(), samples, bytes);
        near_.AddBusyBuffer(in);
        counters_.nearAccepted.fetch_add(1);
    } else {
        counters_.nearDropped.fetch_add(1);
    }
    shared_.captureStarted.store(true);
    if (CAECBuffer* out = processed_.GetBusyBuffer(0)) {
        std::memcpy(samples, out->Data(), bytes);
        processed_.AddFreeBuffer(out);
        capture_.empty.end();
    } else {
        counters_.passedRaw.fetch_add(1);
        if (capture_.empty.begin()) AudioLog("CAECProcessor::ProcessCaptureData Get Empty Aec Buffer.");
    }
    // Each time the worker falls behind, the blocks it then delivers late stay queued and every
    // later block comes back that much older. Lag the worker has not needed for a whole window
    // is dropped, so a late worker costs one jump instead of lasting delay.
    capture_.leastLeft = std::min(capture_.leastLeft, processed_.GetBusyCount());
    // leastLeft is the smallest backlog seen after a take in this window. If it never fell below
    // 2, two blocks go, 20 ms with 10 ms blocks; one call that left the queue empty makes it 0 and
    // nothing is dropped.
    if (++capture_.calls >= kTrimWindow) {
        for (uint32_t i = 0; i < capture_.leastLeft; ++i) {
            CAECBuffer* old = processed_.GetBusyBuffer(0);
            if (!old) break;
            processed_.AddFreeBuffer(old);
            counters_.trimmed.fetch_add(1);
        }
        capture_.calls = 0;
        capture_.leastLeft = UINT32_MAX;
    }
    drop = shared_.lastDrop.load();
}

void CAECProcessor::FillSilenceSoundBuffer(int blocks) {
    // All or nothing: without room for the whole run, no block is added.
    if (far_.Free() < uint32_t(blocks)) return;
    for (int i = 0; i < blocks; ++i) {
        if (!far_.Push(nullptr)) break;
        counters_.farAccepted.fetch_add(1);
    }
}

void CAECProcessor::ProcessSoundData(const int16_t* samples, int count) {
    if (!samples || count != format_.blockSamples || !shared_.captureStarted.load() ||
        !shared_.aecInstance.load())
        return;
    // The exchange makes each reset's prefill count once, and it is queued ahead of the first real
    // block.
    const int prefill = shared_.prefill.exchange(0);
    if (prefill > 0) FillSilenceSoundBuffer(prefill);
    const uint32_t n = far_.Size();
    if (n < kFarSkipAt || play_.skip > 0) {
        if (far_.Push(samples))
            counters_.farAccepted.fetch_add(1);
        else
            counters_.farDropped.fetch_add(1);
        if (play_.skip > 0) --play_.skip;
    } else {
        AudioLog("CAECProcessor::ProcessSoundData Skip Sound Frame! nSoundBuffCount  = %d\n", int(n));
        // The next kFarTakeAfterSkip blocks are queued even if the queue is still long, so a
        // lasting excess loses one block in kFarTakeAfterSkip + 1 instead of an unbroken run.
        play_.skip = kFarTakeAfterSkip;
        counters_.farSkipped.fetch_add(1);
    }
}

void CAECProcessor::UpdateDelay(int ms) {
    // Adds 10 ms and keeps the result from going negative: 40 gives 50, -4 gives 6 and -25 gives
    // 0.
    const int delay = ms < -10 ? 0 : ms + 10;
    shared_.echoDelayMs.store(delay);
    AudioLog("CAECProcessor::SetUpdateDelay m_nAecDelay = %d\n", delay);
}

bool CAECProcessor::IsResetAec() {
    const uint32_t n = far_.Size();
    // The worker takes far-end blocks only from three up, so a stalled far end leaves the
    // queue below three, never empty: that counts as the stall once blocks have come since
    // the last reset. Below three with none come since is the start, not a stall; resetting
    // then would shut the far end out again before its first block.
    const bool stalled = n < kFarMinToPair && shared_.farSeen.load();
    // Two queued blocks cause a reset if farSeen is set and none if it is clear. Reaching three
    // sets farSeen, and more than kFarResetAbove resets in either case.
    if (!stalled && n <= kFarResetAbove) {
        if (n >= kFarMinToPair) shared_.farSeen.store(true);
        return false;
    }
    AudioLog("CAECProcessor::IsResetAec, Reset AEC, soundBufferCount:[%d], CaptureBuffCount:[%d].\n", int(n),
             int(near_.GetBusyCount()));
    return true;
}

void CAECProcessor::ResetAEC(bool onWorker) {
    {
        std::lock_guard<std::mutex> lock(processLock_);
        ResetAECHandle();
    }
    // The worker is the one that pops far_, so it may clear the queue directly; another thread
    // only leaves a request.
    if (onWorker)
        far_.Clear();
    else
        far_.RequestClear();
    near_.ClearBusyBuffer(near_.GetBusyCount(), false);
    // Far-end blocks are refused until the next captured block raises this again, and the first
    // one accepted then brings the prefill with it.
    shared_.captureStarted.store(false);
    shared_.prefill.store(kPrefillBlocks);
    shared_.farSeen.store(false);
    counters_.resets.fetch_add(1);
}

uint32_t CAECProcessor::ThreadProcEx() {
    while (!IsStopping()) {
        if (IsResetAec()) ResetAEC(true);
        CAECBuffer* in = near_.GetBusyBuffer(WBASELIB::kWaitForever);
        if (!in) {
            AudioLog("CAECProcessor::ThreadProcEx ReadCapBuffer Break!");
            break;
        }
        const int16_t* far = nullptr;
        const uint32_t farQueued = far_.Size();
        // Below the minimum, far stays null and DoProcess runs without a far-end block; the few
        // queued ones are kept for later.
        if (farQueued < kFarMinToPair) {
            if (worker_.unpaired.begin())
                AudioLog("CAECProcessor::ThreadProcEx: sound buffer repeated, soundBufferCnt:[%d].\n",
                         int(farQueued));
        } else {
            worker_.unpaired.end();
            if (far_.Pop(worker_.far.data())) far = worker_.far.data();
        }
        CAECBuffer* out = processed_.GetFreeBuffer(0);
        // No free block means finished ones are not being collected. The waiting backlog is given
        // up rather than the new block, so capture goes on with recent audio.
        if (!out) {
            AudioLog("CAECProcessor::ThreadProcEx: AEC buffer full, clear.");
            processed_.ClearBusyBuffer(processed_.GetBusyCount(), false);
            counters_.processedFlushed.fetch_add(1);
            out = processed_.GetFreeBuffer(0);
        }
        if (out) {
            bool done;
            {
                std::lock_guard<std::mutex> lock(processLock_);
                // Starts from the last flag, so the flag holds over blocks for which DoProcess
                // does not change it.
                bool drop = shared_.lastDrop.load();
                done = DoProcess(in->Samples(), far, out->Samples(), format_.blockSamples, drop,
                                 shared_.echoDelayMs.load());
                shared_.lastDrop.store(drop);
            }
            // A block that DoProcess did not handle goes on unprocessed, so the output has no gap
            // there.
            if (!done) std::memcpy(out->Data(), in->Data(), size_t(format_.blockSamples) * sizeof(int16_t));
            processed_.AddBusyBuffer(out);
        }
        // Given back even when no output block was found; otherwise near_ would run out of free
        // blocks.
        near_.AddFreeBuffer(in);
        counters_.processed.fetch_add(1);
    }
    return 0;
}

AECPipelineStats CAECProcessor::GetStats() {
    // The figures are read one by one while the threads run, so they need not add up: processed
    // can briefly be ahead of nearAccepted.
    AECPipelineStats s;
    s.nearAccepted = counters_.nearAccepted.load();
    s.nearDropped = counters_.nearDropped.load();
    s.processed = counters_.processed.load();
    s.passedRaw = counters_.passedRaw.load();
    s.farAccepted = counters_.farAccepted.load();
    s.farSkipped = counters_.farSkipped.load();
    s.farDropped = counters_.farDropped.load();
    s.processedFlushed = counters_.processedFlushed.load();
    s.resets = counters_.resets.load();
    s.trimmed = counters_.trimmed.load();
    s.nearQueued = near_.GetBusyCount();
    s.farQueued = far_.Size();
    s.processedQueued = processed_.GetBusyCount();
    s.echoDelayMs = shared_.echoDelayMs.load();
    s.drop = shared_.lastDrop.load();
    s.workerWaiting = near_.GetWaiters() > 0;
    return s;
}

}  // namespace WAudio
