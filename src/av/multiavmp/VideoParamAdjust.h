// The video adjuster of a media sender: halves the encoder's frame rate, bitrate and quality
// when receivers are overloaded, raises them by a tenth after good reception while the CPU
// allows, never above the configuration it started from nor the source's limits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "av/multiavmp/AVParamAdjust.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoDevice.h"

namespace WMultiAVMP {

class CVideoParamAdjust final : public IAVParamAdjust {
public:
    // `cpuUsage` answers the CPU usage in percent; by default the base library's meter.
    explicit CVideoParamAdjust(std::function<int()> cpuUsage = {});
    // Keeps the source; its configuration becomes the current and the reference one.
    void Init(IVideoEncSource* source);
    void EnableAutoAdjust(int8_t enable) override;
    void SetMaxParam(const void* param, uint32_t size) override;
    void OnQosState(AVQosState* state) override;
    void Release() override;
    bool IsMinParam() override;

    // `param` scaled by `factor` against `reference` and `limits` (see the .cpp).
    static Video_CapEnc_Param Scale(const Video_CapEnc_Param& param, const Video_CapEnc_Param& reference,
                                    const VideoMaxParam& limits, double factor);
    // The lowest bitrate for a picture of width x height: 40000 bit/s at 320 x 240, times
    // 2 for every three-fold area.
    static int32_t BitrateFloor(int32_t width, int32_t height);

private:
    // The current configuration scaled by `factor`; false when that changes nothing.
    bool ApplyScale(double factor);

    std::function<int()> m_cpuUsage;
    std::atomic<int8_t> m_bEnable{0};
    // Guards the rest: states come on the session thread, settings from the component's callers.
    std::mutex m_lock;
    IVideoEncSource* m_pSource = nullptr;
    uint32_t m_nGood = 0;
    uint32_t m_nBad = 0;
    VideoMaxParam m_Max{};
    Video_CapEnc_Param m_Current{};
    Video_CapEnc_Param m_Reference{};
};

}  // namespace WMultiAVMP
