/*
 * Carries audio between an engine, built lazily by the first start call, and the rest of the
 * program. Captured blocks are copied into a buffer pool on the engine's thread; the worker
 * gathers them into 1280-byte chunks, encodes them and hands the packets to the sinks and, if
 * switched on, to a local play-out source. Playback runs the other way: the engine asks for data,
 * the source group mixes it, and the play sinks see the result on the same thread. Requested
 * devices, mutes and processing settings stay in m_Param, so a newly built engine picks up where
 * the last one stopped. Teardown must stop the worker and the engine before the processor and the
 * group they use are destroyed.
 */
#include "av/avdevice/AudioDevice.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>

#include "av/audiofilter/AudioCodec.h"
#include "av/audiofilter/AudioStreamPacket.h"
#include "av/avdevice/AVDeviceLog.h"
#include "keystone/framework/ComponentInstance.h"
#include "av/avdevice/GlobalDeviceManager.h"
#include "keystone/baselib/WTime.h"
#include "platform/Probe.h"

namespace WAVDevice {
namespace {

constexpr HRESULT kNoEngine = E_NOINTERFACE;  // 0x80004002
constexpr int kDefaultEncoder = 9;            // AMR-WB 12.65 kbit/s
// Upper bound on one wait for a queued block; after it the worker looks at the stop state again.
constexpr uint32_t kWorkerWaitMs = 50;
constexpr uint32_t kRateWindowMs = 15000;
constexpr int kLevelMax = 100;
constexpr int kLevelMin = 0;
constexpr int kParamNone1 = 4101;
constexpr int kParamNone2 = 4104;
constexpr int kParamIgnored = 4105;

// PCM, one channel, 16000 samples a second of 16 bits: 2 bytes a sample, hence 16000 * 2 = 32000
// bytes a second, with no extra format bytes.
constexpr tWAVEFORMATEX kFormat = {1, 1, 16000, 32000, 2, 16, 0};

// The 32-bit value of a parameter given in `size` bytes (one for the auto-adjust flag).
int32_t readValue(const void* value, int size) {
    // Starting from zero matters for short values: a one-byte 1 reads as 1 on a little-endian
    // machine, because the three bytes that are not copied stay 0. There is no sign extension, so
    // a one-byte -1 reads as 255. A size of zero or less copies nothing and yields 0.
    int32_t v = 0;
    std::memcpy(&v, value, size_t(std::clamp(size, 0, 4)));
    return v;
}

// Counterpart of readValue: at most four bytes are written, so a larger destination keeps its
// remaining bytes as they were.
void writeValue(void* value, int size, int32_t v) {
    std::memcpy(value, &v, size_t(std::clamp(size, 0, 4)));
}

// Process-wide byte counts of one callback, logged every 15 s.
class RateStatistics {
public:
    // Keeps the pointer, not the text, so the format string must outlive the object; both
    // instances below pass literals. It must hold exactly one integer conversion.
    explicit RateStatistics(const char* line) : line_(line) {}
    void Add(uint32_t bytes) {
        const uint32_t now = WBASELIB::GetTickCount();
        uint32_t start = start_.load();
        // Zero means that no window has begun. If another thread opens the window first, the
        // failed exchange loads that thread's start time into `start`, so both measure from the
        // same moment.
        if (start == 0 && start_.compare_exchange_strong(start, now)) start = now;
        const uint64_t total = bytes_.fetch_add(bytes) + bytes;
        // Unsigned subtraction keeps the elapsed time right when the 32-bit tick count wraps.
        const uint32_t elapsed = now - start;
        // The exchange succeeds for one thread per window, so two callers reaching the limit
        // together log a single line.
        if (elapsed >= kRateWindowMs && start_.compare_exchange_strong(start, now)) {
            // Bytes per millisecond equal thousands of bytes per second: 480000 bytes in 15000 ms
            // print as 32, the rate of uninterrupted 16 kHz mono PCM.
            WLogPrintA(line_, int(total / elapsed));
            bytes_.store(0);
        }
    }

private:
    const char* const line_;
    std::atomic<uint32_t> start_{0};
    std::atomic<uint64_t> bytes_{0};
};

RateStatistics g_captureRate("CAudioDevice::HandleCaptureCallback,ByteRate: %d KB.\n");
RateStatistics g_playRate("CAudioDevice::HandlePlayCallback,ByteRate: %d KB.\n");

// Adds `sink` unless it is listed; its first user value stays.
void addSink(WBASELIB::WLock& lock, std::vector<AudioSinkItem>& list, IAudioDataSink* sink, uint64_t user) {
    WBASELIB::WAutoLock guard(&lock);
    for (const auto& item : list)
        if (item.pSink == sink) return;
    list.push_back({sink, user});
}

// One match is enough, as addSink never lists a sink twice; an unknown or null sink changes
// nothing. Since deliver holds the same lock while it calls the sinks, a removal from another
// thread waits for a delivery in progress, and the sink gets no further call from this list
// afterwards.
void removeSink(WBASELIB::WLock& lock, std::vector<AudioSinkItem>& list, IAudioDataSink* sink) {
    WBASELIB::WAutoLock guard(&lock);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->pSink == sink) {
            list.erase(it);
            return;
        }
}

// Calls the sinks in the order they were added, on the caller's thread and with the list locked.
// They all get the same memory, so a change made by one is seen by the next. A slow sink delays
// the caller and anyone adding to or removing from this list.
void deliver(WBASELIB::WLock& lock, std::vector<AudioSinkItem>& list, uint8_t* data, uint32_t length) {
    WBASELIB::WAutoLock guard(&lock);
    for (const auto& item : list) item.pSink->OnAudioData(data, length, item.dwUserData);
}

// Reports the fixed 0 to 100 scale shared by source volumes and energies; either pointer may be
// null.
void levels(int* max, int* min) {
    if (max) *max = kLevelMax;
    if (min) *min = kLevelMin;
}

}  // namespace

FRAMEWORKSDK::INonDelegatingUnknown* CAudioDevice::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                  HRESULT* result) {
    WLogPrintA("Call Interface CAudioDevice::CreateInstance\n");
    return FRAMEWORKSDK::CreateComponentInstance<CAudioDevice>(outer, factory, result);
}

// A constructor can't return an error, so `*result` starts as E_FAIL and becomes S_OK only at the
// very end; each early return leaves the failure in place. The group and the processor come before
// the thread because the worker uses both.
CAudioDevice::CAudioDevice(IUnknown* outer, IComponentFactory* factory, HRESULT* result)
    : CFrameUnknown("AudioDevice", outer, factory),
      m_pManager(CGlobalDeviceManager::GetInstance()),
      m_pAccumulation(new uint8_t[kAccumulationBytes]),
      m_Format(kFormat),
      m_Pool(kPoolBuffers, 0) {
    *result = E_FAIL;
    m_hGroup = WAudio_SourceGroup_Create(m_Format);
    if (!m_hGroup) {
        WLogPrintA("WAudio_SourceGroup_Create Failed.\n");
        return;
    }
    m_hProcesser = WAudio_Processer_Create(m_Format);
    if (!m_hProcesser) {
        WLogPrintA("WAudio_Processer_Create Failed.\n");
        return;
    }
    int encoder = kDefaultEncoder;
    WAudio_Processer_SetParam(m_hProcesser, AUDIO_PARAM_ENCODER, &encoder, sizeof encoder);
    // The name is set before the thread starts, so that it is in place when the worker begins.
    SetThreadName("AudioEncode");
    if (!StartThread()) return;
    // The probe is optional; without it m_nProbeSection stays 0 and the destructor has nothing to
    // remove. The callback captures the group handle by value, so the section has to be gone
    // before the group is destroyed.
    if (platform::Probe* probe = platform::Probe::instance())
        m_nProbeSection = probe->addSection("play_sources", [group = m_hGroup] {
            // How much each remote voice holds between its arrival and the mix.
            std::ostringstream out;
            // Builds a JSON array with one object per source; `first` keeps the comma away from
            // the first entry, and no sources give "[]".
            out << "[";
            bool first = true;
            for (const auto& [id, state] : group->GetSourceStates()) {
                out << (first ? "" : ",") << "{\"id\":" << id
                    << ",\"playing\":" << (state.playing ? "true" : "false")
                    << ",\"buffered_ms\":" << state.bufferedMs << ",\"start_delay_ms\":" << state.startDelayMs
                    << ",\"stops\":" << state.stops << "}";
                first = false;
            }
            out << "]";
            return out.str();
        });
    *result = S_OK;
}

// The order is the point here. The probe section reads the group, the worker uses the processor
// and the group, and the engine's play callback reads the group, so all three go before the
// handles they depend on.
CAudioDevice::~CAudioDevice() {
    WLogPrintA("Destruction AudioDevice Component.\n");
    if (m_nProbeSection) platform::Probe::instance()->removeSection(m_nProbeSection);
    m_Pool.SetStop(true);  // wakes the worker
    const uint32_t stopStart = WBASELIB::GetTickCount();
    StopThread();
    WLogPrintA("CAudioDevice worker stopped in %u ms.\n", WBASELIB::GetTickCount() - stopStart);
    DestroyAudioEngine();
    WAudio_Processer_Destroy(m_hProcesser);
    WAudio_SourceGroup_Destroy(m_hGroup);
}

// Each interface is a separate base with its own vtable pointer, so the cast must name the
// interface that was asked for; handing out plain `this` would give callers the wrong table. Other
// ids are left to the base class.
HRESULT CAudioDevice::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IAudioDevice) return GetComponentInterface(static_cast<IAudioDevice*>(this), out);
    if (iid == IID_IAudioEncSource) return GetComponentInterface(static_cast<IAudioEncSource*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

bool CAudioDevice::HasEngine() {
    WBASELIB::WAutoLock guard(&m_EngineLock);
    return m_pEngine != nullptr;
}

// ---- devices and encoders

int CAudioDevice::GetCapDevicesCount() {
    WLogPrintA("Call Interface CAudioDevice::GetCapDevicesCount\n");
    return m_pManager ? m_pManager->GetAudioCapDevCount() : 0;
}

HRESULT CAudioDevice::GetCapDeviceInfo(int index, wchar_t* name, uint32_t capacity) {
    WLogPrintA("Call Interface CAudioDevice::GetCapDeviceInfo nIndex[%d]\n", index);
    return m_pManager ? m_pManager->GetAudioCapDevInfo(index, name, capacity) : kNoEngine;
}

int CAudioDevice::GetPlayDevicesCount() {
    WLogPrintA("Call Interface CAudioDevice::GetPlayDevicesCount\n");
    return m_pManager ? m_pManager->GetAudioPlayDevCount() : 0;
}

HRESULT CAudioDevice::GetPlayDeviceInfo(int index, wchar_t* name, uint32_t capacity) {
    WLogPrintA("Call Interface CAudioDevice::GetPlayDeviceInfo nIndex[%d]\n", index);
    return m_pManager ? m_pManager->GetAudioPlayDevInfo(index, name, capacity) : S_OK;
}

int CAudioDevice::GetEncoderCount() {
    WLogPrintA("Call Interface CAudioDevice::GetEncoderCount\n");
    return WAudio_GetEncoderCount();
}

HRESULT CAudioDevice::GetEncoderInfo(int index, int* id, int* bitRate, wchar_t* name, uint32_t capacity) {
    WLogPrintA("Call Interface CAudioDevice::GetEncoderInfo nIndex[%d]\n", index);
    if (!id || !bitRate) return E_POINTER;
    const uint8_t row = uint8_t(index);
    // An index past the table fails here, before the caller's id and bit rate are touched.
    if (row >= WAudio_GetEncoderCount()) return E_FAIL;
    // The codec library fills an 8-bit and a 32-bit unsigned variable, while the interface takes
    // ints, so the values pass through locals.
    uint8_t codec = 0;
    uint32_t rate = 0;
    WAudio_GetEncoderInfo(row, codec, rate, name, capacity);
    *id = codec;
    *bitRate = int(rate);
    return S_OK;
}

// ---- engine

HRESULT CAudioDevice::CreateAudioEngine() {
    // Reached from the start methods, which have already stored their request in m_Param and hold
    // the engine lock; the lock is recursive, so taking it again is fine. The engine is built for
    // the stored capture device and engine type, then started only in the directions that were
    // requested.
    WLogPrintA("Call Interface CAudioDevice::CreateAudioEngine\n");
    WBASELIB::WAutoLock guard(&m_EngineLock);
    if (m_pEngine) return S_OK;
    if (!m_pManager) {
        WLogPrintA("CAudioDevice::CreateAudioEngine fail[0x%x]!\n", unsigned(kNoEngine));
        return kNoEngine;
    }
    IAudioEngine* engine = nullptr;
    const HRESULT made = m_pManager->CreateAudioEngine(m_Param.captureDevice, &engine, m_nEngineType);
    if (!engine) {
        WLogPrintA("CAudioDevice::CreateAudioEngine fail[0x%x]!\n", unsigned(made));
        // A success code without an engine still has to reach the caller as a failure.
        return FAILED(made) ? made : E_FAIL;
    }
    // Init gets a copy, so whatever it does to its argument, m_Format keeps describing the
    // streams.
    tWAVEFORMATEX format = m_Format;
    const HRESULT init = engine->Init(this, format, m_Param);
    // Anything but S_OK counts as failure, other success codes included. The engine goes back to
    // the manager and m_pEngine stays null, so a later start tries again from the beginning.
    if (init != S_OK) {
        WLogPrintA("ERR:CAudioDevice::CreateAudioEngine Init Fail[0x%x]!\n", unsigned(init));
        m_pManager->DestroyAudioEngine(engine);
        return init;
    }
    // Published only after Init succeeded, and before the settings below, because SetParam and the
    // mute setters reach the engine through this member.
    m_pEngine = engine;
    HRESULT result = S_OK;
    if (m_Param.captureRequested) result = m_pEngine->StartCapture(m_Param.captureDevice);
    if (m_Param.playRequested) result = m_pEngine->StartPlay(m_Param.playDevice);
    // Settings given before the engine existed take effect now (voice detection lives in the
    // processor, which kept it).
    const int ids[] = {AUDIO_PARAM_AEC, AUDIO_PARAM_ANS, AUDIO_PARAM_AGC, AUDIO_PARAM_CAPVOLUME_AUTOADJUST};
    const int32_t values[] = {m_Param.aec, m_Param.ans, m_Param.agc, m_Param.capVolumeAutoAdjust};
    for (size_t i = 0; i < 4; ++i) {
        int32_t v = values[i];
        // Goes through the public setter so that the usual routing applies: a setting the engine
        // doesn't support can still go to the processor. The result is ignored, so an unsupported
        // setting doesn't make the start fail.
        SetParam(ids[i], &v, 4);
    }
    SetCapMute(m_Param.capMute);
    SetPlayMute(m_Param.playMute);
    return result;
}

void CAudioDevice::DestroyAudioEngine() {
    WLogPrintA("Call Interface CAudioDevice::DestroyAudioEngine\n");
    // m_Param is left alone, including the requested flags, which is what lets CreateAudioEngine
    // restore devices, mutes and settings afterwards. Calling this without an engine does nothing.
    WBASELIB::WAutoLock guard(&m_EngineLock);
    if (!m_pEngine) return;
    m_pEngine->StopAudioDevice();
    if (m_pManager)
        m_pManager->DestroyAudioEngine(m_pEngine);
    else
        m_pEngine->DeleteSelfObject();
    m_pEngine = nullptr;
}

// Callers hold the engine lock and must call this before they overwrite m_Param.captureDevice,
// since the old and new devices are compared. Example: capture moves from device 0 to 2 while
// playing. If the manager asks for another engine, the current one is destroyed, the caller finds
// m_pEngine null and builds a new one, and the stored play request starts playback again too.
void CAudioDevice::RecreateForCaptureDevice(int device) {
    if (m_pEngine && device != m_Param.captureDevice && m_pManager &&
        m_pManager->NeedRecreateAudioEngine(m_Param.captureDevice, device))
        DestroyAudioEngine();
}

HRESULT CAudioDevice::StartCapture(int device) {
    WLogPrintA("Call Interface CAudioDevice::StartCapture nCapDev[%d]\n", device);
    WBASELIB::WAutoLock guard(&m_EngineLock);
    RecreateForCaptureDevice(device);
    // Stored before the branch below, because CreateAudioEngine takes the device and the request
    // from m_Param.
    m_Param.captureDevice = device;
    m_Param.captureRequested = 1;
    return m_pEngine ? m_pEngine->StartCapture(device) : CreateAudioEngine();
}

HRESULT CAudioDevice::StopCapture() {
    WLogPrintA("Call Interface CAudioDevice::StopCapture\n");
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // Cleared even without an engine, so that one built later, for playback say, doesn't start
    // capturing. The caller still gets kNoEngine in that case.
    m_Param.captureRequested = 0;
    return m_pEngine ? m_pEngine->StopCapture() : kNoEngine;
}

// Unlike the capture side, a new play device never causes the engine to be replaced; the present
// one is asked to switch.
HRESULT CAudioDevice::StartPlay(int device) {
    WLogPrintA("Call Interface CAudioDevice::StartPlay nPlayDev[%d]\n", device);
    WBASELIB::WAutoLock guard(&m_EngineLock);
    m_Param.playDevice = device;
    m_Param.playRequested = 1;
    return m_pEngine ? m_pEngine->StartPlay(device) : CreateAudioEngine();
}

HRESULT CAudioDevice::StopPlay() {
    WLogPrintA("Call Interface CAudioDevice::StopPlay\n");
    WBASELIB::WAutoLock guard(&m_EngineLock);
    m_Param.playRequested = 0;
    return m_pEngine ? m_pEngine->StopPlay() : kNoEngine;
}

HRESULT CAudioDevice::StartAudioDevice(int captureDevice, int playDevice) {
    WLogPrintA("Call Interface CAudioDevice::StartAudioDevice nCapDev[%d] nPlayDev[%d]\n", captureDevice,
               playDevice);
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // Checked while m_Param still names the old capture device. Both requests are then recorded
    // together, so a newly built engine starts both directions in one go.
    RecreateForCaptureDevice(captureDevice);
    m_Param.captureDevice = captureDevice;
    m_Param.playDevice = playDevice;
    m_Param.captureRequested = 1;
    m_Param.playRequested = 1;
    return m_pEngine ? m_pEngine->StartAudioDevice(captureDevice, playDevice) : CreateAudioEngine();
}

HRESULT CAudioDevice::StopAudioDevice() {
    WLogPrintA("Call Interface CAudioDevice::StopAudioDevice\n");
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // Both requests are withdrawn, but the engine itself stays and can be started again.
    m_Param.captureRequested = 0;
    m_Param.playRequested = 0;
    return m_pEngine ? m_pEngine->StopAudioDevice() : kNoEngine;
}

HRESULT CAudioDevice::SetAudioEngine(int kind) {
    WLogPrintA("Call Interface CAudioDevice::SetAudioEngine nType[%d]\n", kind);
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // Only recorded: an engine that already exists keeps running, and the new type is used the
    // next time one is created.
    m_nEngineType = kind;
    return S_OK;
}

// ---- sinks

HRESULT CAudioDevice::AddCapDataSink(IAudioDataSink* sink, uint64_t user) {
    WLogPrintA("Call Interface CAudioDevice::AddCapDataSink pSink[%p]\n", static_cast<void*>(sink));
    if (!sink) return E_POINTER;
    addSink(m_CapSinkLock, m_CapSinks, sink, user);
    // The flag is worked out again from the list under its lock rather than just set to true, so
    // when adds and removals overlap, the last one to get here leaves it matching the list. The
    // capture callback reads the flag instead of taking this lock.
    WBASELIB::WAutoLock guard(&m_CapSinkLock);
    m_bHaveCapSink.store(!m_CapSinks.empty());
    return S_OK;
}

HRESULT CAudioDevice::RemoveCapDataSink(IAudioDataSink* sink) {
    WLogPrintA("Call Interface CAudioDevice::RemoveCapDataSink pSink[%p]\n", static_cast<void*>(sink));
    removeSink(m_CapSinkLock, m_CapSinks, sink);
    WBASELIB::WAutoLock guard(&m_CapSinkLock);
    m_bHaveCapSink.store(!m_CapSinks.empty());
    return S_OK;
}

HRESULT CAudioDevice::AddPlayDataSink(IAudioDataSink* sink, uint64_t user) {
    WLogPrintA("Call Interface CAudioDevice::AddPlayDataSink pSink[%p]\n", static_cast<void*>(sink));
    if (!sink) return E_POINTER;
    addSink(m_PlaySinkLock, m_PlaySinks, sink, user);
    return S_OK;
}

HRESULT CAudioDevice::RemovePlayDataSink(IAudioDataSink* sink) {
    WLogPrintA("Call Interface CAudioDevice::RemovePlayDataSink pSink[%p]\n", static_cast<void*>(sink));
    removeSink(m_PlaySinkLock, m_PlaySinks, sink);
    return S_OK;
}

// Raw sinks get the PCM blocks before encoding. They have no flag of their own: the capture
// callback queues blocks only while there is a capture sink or local play is on.
HRESULT CAudioDevice::AddRawCapDataSink(IAudioDataSink* sink, uint64_t user) {
    if (!sink) return E_POINTER;
    addSink(m_RawSinkLock, m_RawSinks, sink, user);
    return S_OK;
}

HRESULT CAudioDevice::RemoveRawCapDataSink(IAudioDataSink* sink) {
    removeSink(m_RawSinkLock, m_RawSinks, sink);
    return S_OK;
}

// The encoder-source interface shares the capture sink list, so a sink added through both
// interfaces is listed once, and removing it through either one removes it.
HRESULT CAudioDevice::AddDataSink(IAudioDataSink* sink, uint64_t user) {
    return AddCapDataSink(sink, user);
}

HRESULT CAudioDevice::RemoveDataSink(IAudioDataSink* sink) {
    return RemoveCapDataSink(sink);
}

HRESULT CAudioDevice::EnableDataOutput(int8_t on) {
    WLogPrintA("Call Interface CAudioDevice::EnableDataOutput bEnable[%d]\n", int(on));
    // Gates what the worker hands to the raw and capture sinks. Encoding, local play and the play
    // sinks carry on regardless.
    m_bOutputEnabled.store(on != 0);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayDataFormat(tWAVEFORMATEX* format) {
    WLogPrintA("Call Interface CAudioDevice::GetPlayDataFormat\n");
    if (!format) return E_POINTER;
    *format = m_Format;
    return S_OK;
}

HRESULT CAudioDevice::GetRawDataFormat(tWAVEFORMATEX* format) {
    if (!format) return E_POINTER;
    *format = m_Format;
    return S_OK;
}

// ---- parameters

HRESULT CAudioDevice::SetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    // The widened value is what m_Param keeps; the engine and the processor receive the caller's
    // original bytes and size.
    const int32_t v = readValue(value, size);
    if (size == 4)
        WLogPrintA("Call Interface CAudioDevice::SetParam ParamType = %d,Value = %d.\n", id, int(v));
    bool handled = false;
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // The engine gets the first chance at a parameter it supports; the switch then stores the
    // value and, where needed, turns to the processor.
    if (m_pEngine && m_pEngine->SupportParam(id)) {
        m_pEngine->SetParam(id, value, size);
        handled = true;
    }
    switch (id) {
        case AUDIO_PARAM_AEC:
            // The processor is not tried for this one. Set to 1 with no engine, it returns E_FAIL,
            // yet the 1 is stored and CreateAudioEngine applies it later.
            m_Param.aec = v;
            break;
        case AUDIO_PARAM_ANS:
        case AUDIO_PARAM_VAD:
        case AUDIO_PARAM_AGC: {
            // The processor steps in only when the engine didn't take the setting, so one call
            // never hands the same setting to both.
            if (!handled) handled = WAudio_Processer_SetParam(m_hProcesser, id, value, size);
            int32_t& stored = id == AUDIO_PARAM_ANS   ? m_Param.ans
                              : id == AUDIO_PARAM_VAD ? m_Param.vad
                                                      : m_Param.agc;
            stored = v;
            break;
        }
        case AUDIO_PARAM_ENCODER:
            // Encoding happens in the processor, so its answer decides the result even if the
            // engine accepted the id.
            handled = WAudio_Processer_SetParam(m_hProcesser, id, value, size);
            break;
        case AUDIO_PARAM_CAPVOLUME_AUTOADJUST:
            m_Param.capVolumeAutoAdjust = v;
            break;
        case kParamIgnored:
            handled = WAudio_Processer_SetParam(m_hProcesser, id, value, size);
            break;
        default:
            break;
    }
    return handled ? S_OK : E_FAIL;
}

// Answers from the stored settings rather than from the engine, so it works without one and
// returns the last value given, even if SetParam reported failure. The encoder is the exception:
// m_Param doesn't hold it, so the processor is asked.
HRESULT CAudioDevice::GetParam(int id, void* value, int size) {
    if (!value) return E_POINTER;
    WBASELIB::WAutoLock guard(&m_EngineLock);
    switch (id) {
        case AUDIO_PARAM_AEC:
            writeValue(value, size, m_Param.aec);
            return S_OK;
        case AUDIO_PARAM_ANS:
            writeValue(value, size, m_Param.ans);
            return S_OK;
        case AUDIO_PARAM_VAD:
            writeValue(value, size, m_Param.vad);
            return S_OK;
        case AUDIO_PARAM_AGC:
            writeValue(value, size, m_Param.agc);
            return S_OK;
        case AUDIO_PARAM_ENCODER:
            return WAudio_Processer_GetParam(m_hProcesser, id, value, size) ? S_OK : E_FAIL;
        case AUDIO_PARAM_CAPVOLUME_AUTOADJUST:
            writeValue(value, size, m_Param.capVolumeAutoAdjust);
            return S_OK;
        case kParamNone1:
        case kParamNone2:
        default:
            return E_FAIL;
    }
}

// ---- play-out sources

uint32_t CAudioDevice::AddSource(_AudioSourceType kind, const tWAVEFORMATEX* format) {
    WLogPrintA("Call Interface CAudioDevice::AddSource nType[%d]\n", int(kind));
    return WAudio_SourceGroup_AddSource(m_hGroup, kind, format);
}

HRESULT CAudioDevice::SetSyncTime(uint32_t source, IPlaySyncTime* clock) {
    WLogPrintA("Call Interface CAudioDevice::SetSyncTime dwSourceID[%u]\n", source);
    return WAudio_SourceGroup_SetSyncTime(m_hGroup, source, clock) ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::RemoveSource(uint32_t source) {
    WLogPrintA("Call Interface CAudioDevice::RemoveSource dwSourceID[%u]\n", source);
    return WAudio_SourceGroup_RemoveSource(m_hGroup, source) ? S_OK : E_FAIL;
}

int CAudioDevice::SourceIsExist(uint32_t source) {
    WLogPrintA("Call Interface CAudioDevice::SourceIsExist dwSourceID[%u]\n", source);
    return WAudio_SourceGroup_SourceIsExist(m_hGroup, source) ? 1 : 0;
}

HRESULT CAudioDevice::WriteSource(uint32_t source, uint8_t* data, uint32_t length) {
    return WAudio_SourceGroup_WriteSource(m_hGroup, source, data, length) ? S_OK : E_FAIL;
}

HRESULT CAudioDevice::SetSourceVolume(uint32_t source, int volume) {
    WLogPrintA("Call Interface CAudioDevice::SetSourceVolume dwSourceID[%u] nVolume[%d]\n", source, volume);
    // The group's outcome is not passed on: S_OK doesn't tell whether the source exists.
    WAudio_SourceGroup_SetSourceVolume(m_hGroup, source, volume);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceVolume(uint32_t source, int* volume, int* max, int* min) {
    if (volume) *volume = WAudio_SourceGroup_GetSourceVolume(m_hGroup, source);
    levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetSourceEnergy(uint32_t source, int* energy, int* max, int* min) {
    if (energy) *energy = WAudio_SourceGroup_GetSourceEnergy(m_hGroup, source);
    levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetCapEnergy(int* energy, int* max, int* min) {
    // Capture level comes from the processor, play level from the group's mix, so neither needs an
    // engine.
    const int level = WAudio_Processer_GetEnergy(m_hProcesser);
    if (energy) *energy = level;
    levels(max, min);
    return S_OK;
}

HRESULT CAudioDevice::GetPlayEnergy(int* energy, int* max, int* min) {
    const int level = WAudio_SourceGroup_GetEnergy(m_hGroup);
    if (energy) *energy = level;
    levels(max, min);
    return S_OK;
}

// ---- volumes, mutes, input

HRESULT CAudioDevice::SetCapVolume(int volume) {
    WLogPrintA("Call Interface CAudioDevice::SetCapVolume nVolume[%d]\n", volume);
    // Volumes are not part of m_Param: without an engine the call returns kNoEngine and the value
    // isn't kept for later.
    return OnEngine(&IAudioEngine::SetCapVolume, volume);
}

HRESULT CAudioDevice::GetCapVolume(int* volume, int* max, int* min) {
    return OnEngine(&IAudioEngine::GetCapVolume, volume, max, min);
}

HRESULT CAudioDevice::SetPlayVolume(int volume) {
    WLogPrintA("Call Interface CAudioDevice::SetPlayVolume nVolume[%d]\n", volume);
    return OnEngine(&IAudioEngine::SetPlayVolume, volume);
}

HRESULT CAudioDevice::GetPlayVolume(int* volume, int* max, int* min) {
    return OnEngine(&IAudioEngine::GetPlayVolume, volume, max, min);
}

HRESULT CAudioDevice::SetCapMute(int8_t mute) {
    WLogPrintA("Call Interface CAudioDevice::SetCapMute bMute[%d]\n", int(mute));
    WBASELIB::WAutoLock guard(&m_EngineLock);
    // The mute is kept twice: in m_Param for the next engine, and in an atomic that the capture
    // callback reads without the engine lock. Both are set even when the call returns kNoEngine
    // for lack of an engine.
    m_Param.capMute = mute;
    m_bCapMute.store(mute != 0);
    return m_pEngine ? m_pEngine->SetCapMute(mute) : kNoEngine;
}

HRESULT CAudioDevice::GetCapMute(int8_t* mute) {
    WLogPrintA("Call Interface CAudioDevice::GetCapMute\n");
    if (!mute) return E_POINTER;
    // Asks the engine, not the stored value, so it fails with kNoEngine before an engine exists.
    return OnEngine(&IAudioEngine::GetCapMute, mute);
}

HRESULT CAudioDevice::SetPlayMute(int8_t mute) {
    WLogPrintA("Call Interface CAudioDevice::SetPlayMute bMute[%d]\n", int(mute));
    WBASELIB::WAutoLock guard(&m_EngineLock);
    m_Param.playMute = mute;
    return m_pEngine ? m_pEngine->SetPlayMute(mute) : kNoEngine;
}

HRESULT CAudioDevice::GetPlayMute(int8_t* mute) {
    WLogPrintA("Call Interface CAudioDevice::GetPlayMute\n");
    if (!mute) return E_POINTER;
    return OnEngine(&IAudioEngine::GetPlayMute, mute);
}

HRESULT CAudioDevice::SetCapInputType(uint32_t type) {
    WLogPrintA("Call Interface CAudioDevice::SetCapInputType nType[%u]\n", type);
    return OnEngine(&IAudioEngine::SetCapInputType, type);
}

HRESULT CAudioDevice::GetCapInputType(uint32_t* type) {
    WLogPrintA("Call Interface CAudioDevice::GetCapInputType\n");
    if (!type) return E_POINTER;
    return OnEngine(&IAudioEngine::GetCapInputType, type);
}

HRESULT CAudioDevice::SetPlayLocal(int8_t on) {
    WLogPrintA("Call Interface CAudioDevice::SetPlayLocal bPlayLocal[%d]\n", int(on));
    // DeliverPacket takes this lock for its write, so a source can't be removed while a packet is
    // being written to it.
    WBASELIB::WAutoLock guard(&m_PlayLocalLock);
    if (on) {
        // Switching it on twice keeps the one source it has.
        if (m_dwPlayLocalSource.load() == 0)
            m_dwPlayLocalSource.store(WAudio_SourceGroup_AddSource(m_hGroup, AUDIO_SOURCE_ENCODED, nullptr));
        // Raised after the source is in place; switching off goes in reverse, lowering the flag
        // and taking the id before the source is removed. Id 0 stands for no source.
        m_bPlayLocal.store(true);
    } else {
        m_bPlayLocal.store(false);
        const uint32_t source = m_dwPlayLocalSource.exchange(0);
        if (source) WAudio_SourceGroup_RemoveSource(m_hGroup, source);
    }
    return S_OK;
}

HRESULT CAudioDevice::GetPlayLocal(int8_t* on) {
    WLogPrintA("Call Interface CAudioDevice::GetPlayLocal\n");
    if (!on) return E_POINTER;
    *on = m_bPlayLocal.load() ? 1 : 0;
    return S_OK;
}

HRESULT CAudioDevice::SetPlaySoftMute(int8_t mute) {
    WLogPrintA("Call Interface CAudioDevice::SetPlaySoftMute bMute[%d]\n", int(mute));
    // Applied to the mixed data in the play callback, so the sources are still read and keep
    // moving while nothing is heard.
    m_bSoftMute.store(mute != 0);
    return S_OK;
}

HRESULT CAudioDevice::GetPlaySoftMute(int8_t* mute) {
    WLogPrintA("Call Interface CAudioDevice::GetPlaySoftMute\n");
    if (!mute) return E_POINTER;
    *mute = m_bSoftMute.load() ? 1 : 0;
    return S_OK;
}

// ---- data paths

int CAudioDevice::HandleCaptureCallback(uint8_t* data, uint32_t length) {
    // Counted before the checks, so the logged rate shows what the engine delivers even while
    // muted.
    g_captureRate.Add(length);
    if (!data || length == 0 || m_bCapMute.load()) return 0;
    // Raised flags are enough to decide here, without taking a sink or local-play lock on the
    // engine's thread. The partial chunk belongs to the worker, so the callback only asks for it
    // to be dropped.
    if (!m_bHaveCapSink.load() && !m_bPlayLocal.load()) {
        // Nobody hears it: what was collected towards the next chunk is dropped as well.
        m_bDropPartial.store(true);
        return 0;
    }
    // With a wait of 0 the engine's thread is not held up: if no pooled buffer is free, the block
    // is lost, and the full length is still reported as taken.
    CAudioBuffer* buffer = m_Pool.GetFreeBuffer(0);
    if (!buffer) return int(length);
    if (!buffer->SetData(data, length)) {
        m_Pool.AddFreeBuffer(buffer);
        return int(length);
    }
    buffer->m_dwType = 1;
    // Counted before queuing, because the worker may finish the block at once; its decrement would
    // otherwise come first and wrap the unsigned counter to 4294967295 for a moment.
    m_nPending.fetch_add(1);
    m_Pool.AddBusyBuffer(buffer);
    return int(length);
}

int CAudioDevice::HandlePlayCallback(uint8_t* buffer, uint32_t length) {
    g_playRate.Add(length);
    if (!buffer) return 0;
    const int n = int(WAudio_SourceGroup_ReadData(m_hGroup, buffer, length));
    if (n <= 0) return n;
    // Silences only the bytes that were read, and does so before the sinks run, so they get the
    // same silence as the speaker.
    if (m_bSoftMute.load()) std::memset(buffer, 0, size_t(n));
    if (CAudioBuffer* copy = m_Pool.GetFreeBuffer(0)) {
        if (copy->SetData(buffer, uint32_t(n))) copy->m_dwType = 2;
        m_nPending.fetch_add(1);
        m_Pool.AddBusyBuffer(copy);
    }
    // The sinks run on the engine's play thread and see the very buffer about to be played: a slow
    // sink delays playback, and one that writes to the buffer changes what is heard.
    deliver(m_PlaySinkLock, m_PlaySinks, buffer, uint32_t(n));
    return n;
}

uint32_t CAudioDevice::ThreadProcEx() {
    // Checked between blocks, so stopping finishes the block in hand but doesn't drain the queue.
    while (!m_Pool.IsStopped()) {
        CAudioBuffer* buffer = m_Pool.GetBusyBuffer(kWorkerWaitMs);
        if (!buffer) continue;
        if (buffer->m_dwType == 1) ProcessCaptureData(buffer->GetData(), buffer->GetDataLen());
        buffer->m_dwType = 0;
        m_Pool.AddFreeBuffer(buffer);
        // Lowered last, so a count of zero means the blocks were processed and their buffers are
        // back in the pool.
        m_nPending.fetch_sub(1);
    }
    return 0;
}

void CAudioDevice::ProcessCaptureData(const uint8_t* block, uint32_t length) {
    // Taken before the new block is appended, so sound from before a gap is never joined in one
    // chunk with sound from after it. The exchange uses up the request, so it clears only once.
    if (m_bDropPartial.exchange(false)) m_nAccumulated = 0;
    // Raw sinks get the block in the size the engine delivered, not in chunks. They run before
    // encoding on the same memory, so a sink that alters the data alters what is encoded.
    if (m_bOutputEnabled.load()) deliver(m_RawSinkLock, m_RawSinks, const_cast<uint8_t*>(block), length);
    // A block larger than the free room is taken in pieces, encoding as it goes, so nothing
    // is written past the accumulation buffer.
    while (length > 0) {
        // There is always room, because EncodeAccumulated leaves less than one chunk behind. With
        // 1000 bytes held and a block of 33000, the first piece is 31000, filling the buffer to
        // 32000 or exactly 25 chunks; the other 2000 make one more chunk and leave 720.
        const uint32_t piece = std::min(length, kAccumulationBytes - m_nAccumulated);
        std::memcpy(m_pAccumulation.get() + m_nAccumulated, block, piece);
        m_nAccumulated += piece;
        block += piece;
        length -= piece;
        EncodeAccumulated();
    }
}

void CAudioDevice::EncodeAccumulated() {
    uint32_t offset = 0;
    // Takes whole chunks of 640 samples, or 40 ms. With 3000 bytes held, chunks start at 0 and
    // 1280, and the last 440 bytes wait for the next block.
    while (m_nAccumulated - offset >= kChunkBytes) {
        AudioStreamPacket packet{};
        packet.pInData = m_pAccumulation.get() + offset;
        packet.dwInLen = kChunkBytes;
        // One packet buffer serves all chunks and is overwritten by the next, so a sink that needs
        // the bytes after its call must copy them.
        packet.pOutData = m_Packet;
        packet.dwOutSize = kPacketBytes;
        offset += kChunkBytes;
        // A chunk that fails or yields no output is skipped, not retried, as the offset has
        // already moved past it.
        if (WAudio_Processer_Process(m_hProcesser, packet) && packet.dwOutLen > 0)
            DeliverPacket(m_Packet, packet.dwOutLen);
    }
    if (offset == 0) return;
    m_nAccumulated -= offset;
    // Moves the remainder to the front, where the next block is appended directly behind it.
    std::memmove(m_pAccumulation.get(), m_pAccumulation.get() + offset, m_nAccumulated);
}

void CAudioDevice::DeliverPacket(uint8_t* packet, uint32_t length) {
    if (m_bPlayLocal.load()) {
        WBASELIB::WAutoLock guard(&m_PlayLocalLock);
        // Read again under the lock, as local play may have been switched off since the flag was
        // tested; 0 then means there is nothing to write to.
        if (const uint32_t source = m_dwPlayLocalSource.load())
            WAudio_SourceGroup_WriteSource(m_hGroup, source, packet, length);
    }
    // Only the sinks depend on the output switch; the local source above has already had its
    // packet.
    if (m_bOutputEnabled.load()) deliver(m_CapSinkLock, m_CapSinks, packet, length);
}

}  // namespace WAVDevice
