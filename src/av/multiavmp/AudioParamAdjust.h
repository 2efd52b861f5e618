// The audio adjuster of a media sender: steps the audio codec down its ladder while receivers
// are overloaded and back up, at most to the third step and never above the codec it started
// from, after good reception.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "av/multiavmp/AVParamAdjust.h"
#include "interfaces/IAudioDevice.h"

namespace WMultiAVMP {

class CAudioParamAdjust final : public IAVParamAdjust {
public:
    // Codec ids lowest first: AMR-WB at 6.6, 12.65, 18.25 and 23.85 kbit/s.
    static constexpr int32_t kLadder[] = {8, 9, 10, 11};

    // Keeps the source; its codec becomes the current and the reference one.
    void Init(IAudioEncSource* source);
    void EnableAutoAdjust(int8_t enable) override;
    void SetMaxParam(const void*, uint32_t) override {}
    void OnQosState(AVQosState* state) override;
    void Release() override;
    bool IsMinParam() override;

private:
    int32_t ReadCodec();

    std::atomic<int8_t> m_bEnable{0};
    std::mutex m_lock;
    IAudioEncSource* m_pSource = nullptr;
    uint32_t m_nGood = 0;
    uint32_t m_nBad = 0;
    int32_t m_nCurrent = 0;
    int32_t m_nReference = 0;
};

}  // namespace WMultiAVMP
