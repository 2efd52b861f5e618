// Doubles of what the media transport talks to: the encoding sources (audio and video), the
// audio device and the render manager it writes received samples into, a data sink, and the
// framework factory with its timer and memory services. Each records what it is given and
// may be called from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/StubComponentFactory.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/VideoRect.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/framework/TimerAllocator.h"

namespace mavtest {

using Bytes = std::vector<uint8_t>;

// What both encoding sources share: the interface by its id, the reference count and the
// list of data sinks, under the source's lock as a device keeps it.
template <class Interface, class Sink, const _GUID& Iid>
class FakeEncSource : public Interface {
public:
    // The one interface id comes in as a template argument, so each source answers just its own
    // interface. A successful query adds a reference the caller has to release.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == Iid ? static_cast<Interface*>(this) : nullptr;
        if (!*out) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++refs_; }
    // Reaching zero deletes nothing, since the test owns the object. The count is there to be read
    // through refs().
    uint32_t Release() override { return --refs_; }
    HRESULT AddDataSink(Sink* sink, uint64_t user) override {
        std::lock_guard<std::recursive_mutex> g(m_);
        // Duplicates are kept: a sink added twice is called twice for each delivery.
        sinks_.push_back({sink, user});
        return S_OK;
    }
    HRESULT RemoveDataSink(Sink* sink) override {
        std::lock_guard<std::recursive_mutex> g(m_);
        // Removes every entry of this sink, whatever user value it was added with.
        sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [&](auto& s) { return s.first == sink; }),
                     sinks_.end());
        return S_OK;
    }
    size_t SinkCount() {
        std::lock_guard<std::recursive_mutex> g(m_);
        return sinks_.size();
    }
    // Back at 1 when every reference taken has been released, which is how a test can spot a
    // leaked one.
    int refs() const { return refs_; }

protected:
    // Recursive, so that a sink called during Deliver can call back into the source on the same
    // thread, for example to ask for another window size, without blocking itself.
    std::recursive_mutex m_;
    // The second value is the one passed to AddDataSink; it is returned to the sink with every
    // delivery.
    std::vector<std::pair<Sink*, uint64_t>> sinks_;

private:
    // Starts at 1 for the test's own hold on the object.
    std::atomic<int> refs_{1};
};

// A video source: frames it hands its sinks on the caller's thread, and the window sizes it
// was asked to adjust to.
class FakeVideoSource final : public FakeEncSource<IVideoEncSource, IVideoDataSink, IID_IVideoEncSource> {
public:
    HRESULT SetParam(const Video_CapEnc_Param*) override { return S_OK; }
    // Fails without touching the output, so a caller has to manage without the source's
    // parameters.
    HRESULT GetParam(Video_CapEnc_Param*) override { return E_FAIL; }
    HRESULT EnableDataOutput(int) override { return S_OK; }
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override {
        if (!caps) return E_POINTER;
        // Reports no capabilities, and Caps is the one field written.
        caps->Caps = 0;
        return S_OK;
    }
    HRESULT AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override {
        std::lock_guard<std::recursive_mutex> g(m_);
        // Each request is recorded in order, repeats included; the frames delivered do not change
        // with it.
        adjusted_.push_back({width, height});
        return S_OK;
    }

    // Hands one frame to every sink, under the source's lock as a device does.
    void Deliver(Bytes frame, bool key) {
        // Holding the lock through the calls means that a RemoveDataSink from another thread waits
        // until the delivery is over, so that sink gets no call after its removal has returned.
        // All sinks are given the same buffer, which is this call's own copy and lives until
        // Deliver returns.
        std::lock_guard<std::recursive_mutex> g(m_);
        for (auto& s : sinks_)
            s.first->OnVideoData(s.second, frame.data(), uint32_t(frame.size()), key ? 1 : 0);
    }
    std::vector<std::pair<uint16_t, uint16_t>> Adjusted() {
        std::lock_guard<std::recursive_mutex> g(m_);
        return adjusted_;
    }

private:
    std::vector<std::pair<uint16_t, uint16_t>> adjusted_;
};

// An audio source; its encoder id (parameter 4102) can be set and read back.
class FakeAudioSource final : public FakeEncSource<IAudioEncSource, IAudioDataSink, IID_IAudioEncSource> {
public:
    HRESULT SetParam(int id, void* value, int size) override {
        // Stores the value for the encoder parameter with a four-byte size; anything else is
        // accepted with S_OK and ignored.
        if (id == AUDIO_PARAM_ENCODER && value && size == 4) codec_ = *static_cast<int32_t*>(value);
        return S_OK;
    }
    HRESULT GetParam(int id, void* value, int size) override {
        // Stricter than SetParam: another parameter, a null buffer or a wrong size fails and
        // leaves the buffer alone.
        if (id != AUDIO_PARAM_ENCODER || !value || size != 4) return E_FAIL;
        *static_cast<int32_t*>(value) = codec_.load();
        return S_OK;
    }
    int32_t Codec() const { return codec_.load(); }
    HRESULT EnableDataOutput(int8_t) override { return S_OK; }

    void Deliver(Bytes packet) {
        std::lock_guard<std::recursive_mutex> g(m_);
        // The user value comes last here, while the video sink takes it first.
        for (auto& s : sinks_) s.first->OnAudioData(packet.data(), uint32_t(packet.size()), s.second);
    }

private:
    // What GetParam reports until a test or the component sets another id. It is atomic because
    // SetParam and GetParam do not take the source's lock.
    std::atomic<int32_t> codec_{11};
};

// A source that offers neither encoding interface.
class PlainUnknown final : public IUnknown {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        // Refuses every id, which lets a test hand over an object that is valid but unsuitable and
        // check that E_NOINTERFACE is passed on.
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// The play clocks a device was given per target (null: detached).
class ClockLog {
public:
    void Set(uint32_t target, IPlaySyncTime* clock) {
        std::lock_guard<std::mutex> g(m_);
        // Only the pointer is kept and no reference is taken, so a test may compare it but must
        // not call through it once the clock may be gone.
        calls_.push_back({target, clock});
    }
    std::vector<std::pair<uint32_t, IPlaySyncTime*>> Calls() {
        // Returns a copy, so the caller can walk it while another thread adds entries.
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }

private:
    std::mutex m_;
    std::vector<std::pair<uint32_t, IPlaySyncTime*>> calls_;
};

// Samples written to a target, in order.
class SampleLog {
public:
    void Add(uint32_t target, const uint8_t* data, uint32_t length) {
        std::lock_guard<std::mutex> g(m_);
        // The bytes are copied during the call, because the writer may reuse its buffer as soon as
        // the write returns.
        samples_.push_back({target, Bytes(data, data + length)});
    }
    std::vector<Bytes> Of(uint32_t target) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Bytes> out;
        // Picks one target's samples and keeps the order in which they were written.
        for (auto& s : samples_)
            if (s.first == target) out.push_back(s.second);
        return out;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_);
        // Counts over all targets together, unlike Of.
        return samples_.size();
    }

private:
    std::mutex m_;
    std::vector<std::pair<uint32_t, Bytes>> samples_;
};

// Records the clocks, the samples written and the number of window queries; the remaining calls
// give fixed answers. The test owns the object, so AddRef and Release always return 1, and it must
// outlive the component that writes into it.
class FakeRenderManager final : public IVideoRenderManager {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IVideoRenderManager ? static_cast<IVideoRenderManager*>(this) : nullptr;
        // No reference is added on success, which fits the fixed count.
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Hands out no render ids. Write and SetSyncTime accept any id, so a test picks its own.
    uint32_t AddRender(void*, WBASE_NOTIFY*) override { return 0; }
    HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) override {
        // The log has its own lock, so m_ is not needed here. A null clock is recorded like any
        // other and stands for a detach.
        clocks.Set(id, clock);
        return S_OK;
    }
    HRESULT RemoveRender(uint32_t) override { return S_OK; }
    HRESULT Write(uint32_t id, uint8_t* data, uint32_t length) override {
        // Accepts every sample, including one for an id that was never added.
        written.Add(id, data, length);
        return S_OK;
    }
    HRESULT SetRenderPos(uint32_t, tagRECT*) override { return S_OK; }
    HRESULT Show(uint32_t, int8_t) override { return S_OK; }
    HRESULT ShowText(uint32_t, const wchar_t*) override { return S_OK; }
    HRESULT OnDraw(uint32_t) override { return S_OK; }
    HRESULT SavePicture(uint32_t, const wchar_t*) override { return S_OK; }
    // Fails and leaves the state untouched, as the other getters without a recorded value do.
    HRESULT GetState(uint32_t, VideoRender_State*) override { return E_FAIL; }
    HRESULT ShowText2(uint32_t, const wchar_t*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT ShowText3(uint32_t, int, const wchar_t*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT SetDisplayMode(uint32_t, int) override { return S_OK; }
    HRESULT ReadLastFrame(uint32_t, uint8_t*, uint32_t*) override { return E_FAIL; }
    HRESULT SetRawDataCallback(uint32_t, void*, VideoRenderRawDataCallback) override { return S_OK; }
    HRESULT SetRenderWnd(uint32_t, void*) override { return S_OK; }
    HRESULT GetRenderPos(uint32_t, tagRECT*) override { return E_FAIL; }
    HRESULT GetRenderWinPos(uint32_t, tagRECT* rect) override {
        std::lock_guard<std::mutex> g(m_);
        // Counted before the pointer check, so a query with a null rectangle is included.
        ++winPosCalls_;
        if (!rect) return E_POINTER;
        *rect = window_;
        return S_OK;
    }

    void SetWindow(int32_t left, int32_t top, int32_t width, int32_t height) {
        std::lock_guard<std::mutex> g(m_);
        // Takes a size but stores edges: SetWindow(10, 20, 640, 480) is read back as left 10, top
        // 20, right 650, bottom 500.
        window_ = {left, top, left + width, top + height};
    }
    int WinPosCalls() {
        std::lock_guard<std::mutex> g(m_);
        // Lets a test see whether and how often the component asked for the window's size.
        return winPosCalls_;
    }

    // Open to the test directly; both logs lock themselves, so reading them while samples arrive
    // is fine.
    ClockLog clocks;
    SampleLog written;

private:
    std::mutex m_;
    // Has no width or height until SetWindow is called, although the query already succeeds.
    tagRECT window_{0, 0, 0, 0};
    int winPosCalls_ = 0;
};

// Keeps what arrives through SetSyncTime and WriteSource and answers everything else with
// constants: the remaining setters report success without effect, and the getters returning an
// HRESULT fail without writing their outputs. The test owns it, so its reference count is fixed at
// 1.
class FakeAudioDevice final : public IAudioDevice {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_IAudioDevice ? static_cast<IAudioDevice*>(this) : nullptr;
        // Another interface id gives null and E_NOINTERFACE, which Initialize would pass on to its
        // caller.
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT SetSyncTime(uint32_t source, IPlaySyncTime* clock) override {
        // The source id is the log's target, so clocks of several sources can be told apart in one
        // list.
        clocks.Set(source, clock);
        return S_OK;
    }
    HRESULT WriteSource(uint32_t source, uint8_t* data, uint32_t length) override {
        // The packet is copied into the log under its source id and can be read back with
        // written.Of(source).
        written.Add(source, data, length);
        return S_OK;
    }
    int GetCapDevicesCount() override { return 0; }
    HRESULT GetCapDeviceInfo(int, wchar_t*, uint32_t) override { return E_FAIL; }
    int GetPlayDevicesCount() override { return 0; }
    HRESULT GetPlayDeviceInfo(int, wchar_t*, uint32_t) override { return E_FAIL; }
    int GetEncoderCount() override { return 0; }
    HRESULT GetEncoderInfo(int, int*, int*, wchar_t*, uint32_t) override { return E_FAIL; }
    HRESULT StartCapture(int) override { return S_OK; }
    HRESULT StopCapture() override { return S_OK; }
    HRESULT StartPlay(int) override { return S_OK; }
    HRESULT StopPlay() override { return S_OK; }
    HRESULT AddCapDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveCapDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT AddPlayDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemovePlayDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT GetPlayDataFormat(tWAVEFORMATEX*) override { return E_FAIL; }
    HRESULT SetParam(int, void*, int) override { return S_OK; }
    HRESULT GetParam(int, void*, int) override { return E_FAIL; }
    // Returns 0 and registers nothing; tests use source ids of their own choice.
    uint32_t AddSource(_AudioSourceType, const tWAVEFORMATEX*) override { return 0; }
    HRESULT RemoveSource(uint32_t) override { return S_OK; }
    // Says yes for every id, so received audio is never held back for want of a registered source.
    int SourceIsExist(uint32_t) override { return 1; }
    HRESULT SetSourceVolume(uint32_t, int) override { return S_OK; }
    HRESULT GetSourceVolume(uint32_t, int*, int*, int*) override { return E_FAIL; }
    HRESULT GetSourceEnergy(uint32_t, int*, int*, int*) override { return E_FAIL; }
    HRESULT GetCapEnergy(int*, int*, int*) override { return E_FAIL; }
    HRESULT GetPlayEnergy(int*, int*, int*) override { return E_FAIL; }
    HRESULT SetCapVolume(int) override { return S_OK; }
    HRESULT GetCapVolume(int*, int*, int*) override { return E_FAIL; }
    HRESULT SetPlayVolume(int) override { return S_OK; }
    HRESULT GetPlayVolume(int*, int*, int*) override { return E_FAIL; }
    HRESULT SetCapMute(int8_t) override { return S_OK; }
    HRESULT GetCapMute(int8_t*) override { return E_FAIL; }
    HRESULT SetPlayMute(int8_t) override { return S_OK; }
    HRESULT GetPlayMute(int8_t*) override { return E_FAIL; }
    HRESULT SetCapInputType(uint32_t) override { return S_OK; }
    HRESULT GetCapInputType(uint32_t*) override { return E_FAIL; }
    HRESULT SetPlayLocal(int8_t) override { return S_OK; }
    HRESULT GetPlayLocal(int8_t*) override { return E_FAIL; }
    HRESULT SetPlaySoftMute(int8_t) override { return S_OK; }
    HRESULT GetPlaySoftMute(int8_t*) override { return E_FAIL; }
    HRESULT SetAudioEngine(int) override { return S_OK; }
    HRESULT StartAudioDevice(int, int) override { return S_OK; }
    HRESULT StopAudioDevice() override { return S_OK; }
    HRESULT AddRawCapDataSink(IAudioDataSink*, uint64_t) override { return S_OK; }
    HRESULT RemoveRawCapDataSink(IAudioDataSink*) override { return S_OK; }
    HRESULT GetRawDataFormat(tWAVEFORMATEX*) override { return E_FAIL; }

    ClockLog clocks;
    SampleLog written;
};

// One call of IMediaDataSink::OnMediaData.
struct SinkCall {
    // These five fields are the arguments of the call, with pointer and length joined into a byte
    // copy that outlives it.
    uint8_t mediaType, mediaId;
    Bytes data;
    uint32_t userId;
    uint64_t user;
};

// Notes each call in order of arrival from whatever thread delivers it, so a test can wait on the
// size of Calls() and then compare the contents.
class RecordingSink final : public IMediaDataSink {
public:
    void OnMediaData(uint8_t mediaType, uint8_t mediaId, uint8_t* data, uint32_t length, uint32_t userId,
                     uint64_t user) override {
        std::lock_guard<std::mutex> g(m_);
        // The buffer is copied because it belongs to the caller and need not outlive the call.
        calls_.push_back({mediaType, mediaId, Bytes(data, data + length), userId, user});
    }
    std::vector<SinkCall> Calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }

private:
    std::mutex m_;
    std::vector<SinkCall> calls_;
};

// The component factory as the media transport sees it: the timer allocator it is given and
// a buffer pool of its own.
class TestFactory final : public kvtest::StubComponentFactory {
public:
    // The timer allocator is stored without adding a reference, so it must outlive the factory;
    // ComponentRig declares its timers before the factory for that reason. The memory allocator is
    // made here and belongs to the factory.
    explicit TestFactory(ITimerAllocator* timers)
        : timers_(timers), memory_(new CMemoryAllocator(nullptr, nullptr)) {
        // This is the factory's own reference, given back in the destructor.
        memory_->NonDelegatingAddRef();
        memory_->Init2(128, 0x10000, 10);
    }
    ~TestFactory() { memory_->NonDelegatingRelease(); }
    // A copy would share the pool pointer, and the two destructors would release one reference
    // twice.
    TestFactory(const TestFactory&) = delete;
    TestFactory& operator=(const TestFactory&) = delete;

    // A factory that hands out no timer allocator.
    void DropTimers() { timers_ = nullptr; }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        // Past this check the output is set to null first, so a failed query never leaves an old
        // pointer behind.
        if (!out) return E_POINTER;
        *out = nullptr;
        // After DropTimers this condition fails and the query ends in E_NOINTERFACE, the code a
        // test then expects back from Initialize.
        if (iid == IID_ITimerAllocator && timers_) {
            *out = timers_;
            // The caller receives a counted pointer and has to release it.
            timers_->AddRef();
            return S_OK;
        }
        // The allocator was created with no outer object, so its own non-delegating query is asked
        // directly and its result returned as it is.
        if (iid == IID_IMemoryAllocator) return memory_->NonDelegatingQueryInterface(iid, out);
        return E_NOINTERFACE;
    }

private:
    // Borrowed from the test; null once DropTimers was called.
    ITimerAllocator* timers_;
    // Held by the one reference taken in the constructor.
    CMemoryAllocator* memory_;
};

}  // namespace mavtest
