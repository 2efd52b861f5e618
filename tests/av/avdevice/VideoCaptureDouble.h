// A capture the device manager can make in place of the camera: records what the video device
// asks of it and lets a test push encoded frames through its receiver.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "av/avdevice/IVideoCapture.h"
#include "interfaces/IVideoDevice.h"

namespace devtest {

// Stands in for a camera capture: calls from the video device get fixed answers, and what they
// passed is kept for a test to compare. StartCapture stores the receiver, push hands frames to it,
// and StopCapture clears it, so a frame pushed after a stop goes nowhere. The static members
// outlast a single capture, which lets a test choose the start result before a capture exists and
// count starts across replacements. The lock guards the stored settings, the receiver and the
// inputs.
class VideoCaptureDouble : public WAVDevice::IVideoCapture {
public:
    // Process-wide, as the manager's maker is: the capture alive now and the counts.
    static inline std::atomic<HRESULT> startResult{S_OK};
    static inline std::atomic<int> alive{0};
    static inline std::atomic<int> starts{0};
    static inline std::atomic<int> stops{0};
    static inline std::atomic<VideoCaptureDouble*> current{nullptr};
    // Leaves alive and current untouched, since those follow construction and destruction and a
    // capture may still exist here.
    static void reset() {
        startResult = S_OK;
        starts = 0;
        stops = 0;
    }
    static WAVDevice::IVideoCapture* make() { return new VideoCaptureDouble; }

    VideoCaptureDouble() {
        ++alive;
        current = this;
    }
    ~VideoCaptureDouble() override {
        --alive;
        VideoCaptureDouble* self = this;
        // Clears the pointer if it still names this object. When a replacement was made before
        // this one is deleted, current already holds the newer capture and must keep it.
        current.compare_exchange_strong(self, nullptr);
    }

    HRESULT StartCapture(Video_CapEnc_Param* p, IVideoDataSink* s) override {
        ++starts;
        std::lock_guard<std::mutex> guard(lock);
        // Stays as it was at the start while param follows later SetParam calls, so a test can
        // tell the two apart.
        started = *p;
        param = *p;
        sink = s;
        return startResult.load();
    }
    HRESULT StopCapture() override {
        ++stops;
        std::lock_guard<std::mutex> guard(lock);
        sink = nullptr;
        return S_OK;
    }
    HRESULT SetParam(const Video_CapEnc_Param* p) override {
        std::lock_guard<std::mutex> guard(lock);
        param = *p;
        ++setParams;
        return S_OK;
    }
    HRESULT GetParam(Video_CapEnc_Param* p) override {
        std::lock_guard<std::mutex> guard(lock);
        *p = param;
        return S_OK;
    }
    HRESULT ShowPropertyPage(void*) override { return S_OK; }
    HRESULT ShowConfigPage(void*) override { return S_OK; }
    HRESULT ShowCrossbar(void*) override { return S_OK; }
    int GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int, wchar_t*, uint32_t, int*) override { return E_FAIL; }
    HRESULT GetVideoColor(int, long*) override { return E_FAIL; }
    HRESULT SetVideoColor(int, int) override { return E_FAIL; }
    HRESULT SetVideoInput(uint32_t index, int value, int8_t save) override {
        std::lock_guard<std::mutex> guard(lock);
        inputs.push_back({int(index), value, save});
        return E_FAIL;
    }
    HRESULT SetText(const wchar_t*) override { return S_OK; }
    HRESULT SetText2(const wchar_t*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT SetText3(int, const wchar_t*, uint32_t, int, int, int, int) override { return S_OK; }
    HRESULT AttachRenderManager(void* manager) override {
        attached = manager;
        return S_OK;
    }
    HRESULT EnableDataSink(int8_t enable) override {
        dataSink = enable;
        return S_OK;
    }
    HRESULT GetCapabilities(VideoEncSourceCaps* caps) override {
        caps->Caps = 1;
        return S_OK;
    }
    HRESULT WriteVideoSample(double, uint8_t*, long) override {
        ++samples;
        return S_OK;
    }
    HRESULT Destroy() override {
        // Valid for objects from new, as make() returns; the caller must not touch the capture
        // afterwards.
        delete this;
        return S_OK;
    }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return S_OK; }
    void DetachAVPlugin() override {}

    // One encoded frame through the receiver, as the encoder thread would.
    void push(uint8_t* data, uint32_t length, int8_t key) {
        // The receiver is copied under the lock and called after it is released, so a receiver
        // that calls back into this capture does not deadlock on the mutex.
        IVideoDataSink* s;
        {
            std::lock_guard<std::mutex> guard(lock);
            s = sink;
        }
        if (s) s->OnVideoData(0, data, length, key);
    }

    struct Input {
        int index;
        int value;
        int8_t save;
    };
    std::mutex lock;
    Video_CapEnc_Param started{};
    Video_CapEnc_Param param{};
    IVideoDataSink* sink = nullptr;
    int setParams = 0;
    std::vector<Input> inputs;
    std::atomic<void*> attached{nullptr};
    // Starts at -1 to tell a switch that was not touched from one set to 0 or 1.
    std::atomic<int> dataSink{-1};
    std::atomic<int> samples{0};
};

}  // namespace devtest
