// The parameter adjuster a media sender owns: it steps its source's encoder down when the
// server's states show overloaded receivers and back up when reception stays good.
// Called on the sender's session thread (states) and the component's callers (settings).
#pragma once

#include <cstdint>

struct AVQosState;

namespace WMultiAVMP {

class IAVParamAdjust {
public:
    virtual ~IAVParamAdjust() = default;
    virtual void EnableAutoAdjust(int8_t enable) = 0;
    // A VideoMaxParam record when `size` is 16; audio adjusters ignore it.
    virtual void SetMaxParam(const void* param, uint32_t size) = 0;
    virtual void OnQosState(AVQosState* state) = 0;
    // Forgets the source.
    virtual void Release() = 0;
    // True at the floor or while adjustment is off.
    virtual bool IsMinParam() = 0;
};

}  // namespace WMultiAVMP
