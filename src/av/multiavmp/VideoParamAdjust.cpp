/*
 * Moves an encoder source's frame rate, bitrate, quality and key frame interval in steps as
 * network states arrive. Init takes the source's settings as both current and reference. Each
 * state is then counted as good or bad, and enough of either makes ApplyScale compute a new
 * configuration, which is handed to the source. SetMaxParam only stores limits, which take effect
 * at the next upward step.
 */
#include "av/multiavmp/VideoParamAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "av/avqos/AVQosTypes.h"
#include "av/multiavmp/AVAutoAdjustParam.h"
#include "av/multiavmp/AVNetLog.h"
#include "keystone/baselib/WCPUUsage.h"

namespace WMultiAVMP {
namespace {

constexpr int32_t kMinFrameRate = 5;
constexpr int32_t kMinQuality = 10;
constexpr double kFloorBitrate = 40000.0;
constexpr double kFloorArea = 76800.0;  // 320 x 240

// Products such as 44000 x 1.1 come out a hair above the whole number; that is not a step up.
int64_t scaledUp(int32_t value, double factor) {
    return int64_t(std::ceil(value * factor - 1e-6));
}
int32_t scaledDown(int32_t value, double factor) {
    return int32_t(std::floor(value * factor + 1e-6));
}

bool sameParam(const Video_CapEnc_Param& a, const Video_CapEnc_Param& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

CVideoParamAdjust::CVideoParamAdjust(std::function<int()> cpuUsage) : m_cpuUsage(std::move(cpuUsage)) {
    if (!m_cpuUsage) {
        // std::function needs a copyable callable, so copies of the lambda share one meter.
        auto meter = std::make_shared<WBASELIB::CCPUUsage>();
        m_cpuUsage = [meter] { return meter->GetCPUUsage(); };
    }
    // No limit until the source's limits are given.
    m_Max.MaxFrameRate = UINT32_MAX;
    m_Max.MaxBitrate = UINT32_MAX;
}

void CVideoParamAdjust::Init(IVideoEncSource* source) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSource = source;
    m_nGood = m_nBad = 0;
    if (source) {
        Video_CapEnc_Param now{};
        source->GetParam(&now);
        m_Current = m_Reference = now;
    }
}

void CVideoParamAdjust::EnableAutoAdjust(int8_t enable) {
    AVNetLog("INF:CVideoParamAdjust::EnableAutoAdjust Enable = %d.\n", int(enable));
    m_bEnable.store(enable);
}

void CVideoParamAdjust::SetMaxParam(const void* param, uint32_t size) {
    if (!param || size != sizeof(VideoMaxParam)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    std::memcpy(&m_Max, param, sizeof m_Max);
}

// Taking the lock waits out a state being handled, so the source is no longer used once this
// returns.
void CVideoParamAdjust::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pSource = nullptr;
}

// Tries a downward step without applying it: if nothing would change, the floor is reached.
// Disabled adjustment also answers true.
bool CVideoParamAdjust::IsMinParam() {
    if (!m_bEnable.load()) return true;
    std::lock_guard<std::mutex> guard(m_lock);
    return sameParam(Scale(m_Current, m_Reference, m_Max, CAVAutoAdjustParam::Video().downScale), m_Current);
}

// The exponent is the base-3 logarithm of the area ratio. At 640 x 480 the ratio is 4, giving
// 2^1.26 and about 95900 bit/s. An empty area has no logarithm and gets the base floor.
int32_t CVideoParamAdjust::BitrateFloor(int32_t width, int32_t height) {
    const double area = double(width) * double(height);
    if (area <= 0) return int32_t(kFloorBitrate);
    return int32_t(std::floor(kFloorBitrate * std::pow(2.0, std::log(area / kFloorArea) / std::log(3.0))));
}

Video_CapEnc_Param CVideoParamAdjust::Scale(const Video_CapEnc_Param& param,
                                            const Video_CapEnc_Param& reference, const VideoMaxParam& limits,
                                            double factor) {
    Video_CapEnc_Param out = param;
    const Video_Encoder_Param& e = param.Encoder;
    const Video_Encoder_Param& r = reference.Encoder;
    Video_Encoder_Param& o = out.Encoder;
    if (factor > 1.0) {
        const int64_t maxRate = int64_t(std::min<uint32_t>(limits.MaxFrameRate, INT32_MAX));
        const int64_t maxBitrate = int64_t(std::min<uint32_t>(limits.MaxBitrate, INT32_MAX));
        // Rounding up lets small values move: 5 x 1.1 gives 6, where rounding down would stay at
        // 5. A limit below the current value pulls it down even here.
        o.FrameRate = int32_t(std::min({scaledUp(e.FrameRate, factor), maxRate, int64_t(r.FrameRate)}));
        o.Bitrate = int32_t(std::min({scaledUp(e.Bitrate, factor), maxBitrate, int64_t(r.Bitrate)}));
        o.Quality = int32_t(std::min(scaledUp(e.Quality, factor), int64_t(r.Quality)));
    } else {
        const int32_t floorBitrate = BitrateFloor(param.Width, param.Height);
        // Each floor is the smaller of the fixed one and the reference, so a source that started
        // at 3 frames per second is not raised to 5. With a reference of 15 and factor 0.5, 15
        // goes to 7 and then 5.
        o.FrameRate = std::max(scaledDown(e.FrameRate, factor), std::min(r.FrameRate, kMinFrameRate));
        o.Bitrate = std::max(scaledDown(e.Bitrate, factor), std::min(r.Bitrate, floorBitrate));
        o.Quality = std::max(scaledDown(e.Quality, factor), std::min(r.Quality, kMinQuality));
    }
    // Keeps the reference's key frame spacing in seconds, held to 1-15: 30 frames at 15 per second
    // is 2 seconds, so 7 per second gets an interval of 14.
    const double perFrame =
        r.FrameRate < 1 ? 2.0 : std::clamp(double(r.KeyFrameInterval) / double(r.FrameRate), 1.0, 15.0);
    o.KeyFrameInterval = int32_t(o.FrameRate * perFrame);
    return out;
}

void CVideoParamAdjust::OnQosState(AVQosState* state) {
    if (!state || !m_bEnable.load()) return;
    const AutoAdjustThresholds t = CAVAutoAdjustParam::Video();
    if (t.autoadjust == 0) return;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pSource) return;
    Video_CapEnc_Param now{};
    m_pSource->GetParam(&now);
    // The source must report byte for byte what SetParam last gave it, or the next state takes the
    // difference for an outside change.
    if (!sameParam(now, m_Current)) {
        // Changed from elsewhere: that is the new reference.
        m_Current = m_Reference = now;
        m_nGood = m_nBad = 0;
        return;
    }
    CountQosState(t, *state, m_nGood, m_nBad);
    // Without max, a negative threshold would become a huge unsigned one; zero or less is met by
    // every state.
    if (m_nBad >= uint32_t(std::max(t.badCount, 0))) {
        if (ApplyScale(t.downScale)) {
            const Video_Encoder_Param& e = m_Current.Encoder;
            AVNetLog(
                "WAR:Video overload,so decrease video param,width = %d,height = %d,framerate = %d,bitrate = "
                "%d,vbrquality = %d,overloadcnt[%d].\n",
                m_Current.Width, m_Current.Height, e.FrameRate, e.Bitrate, e.Quality, int(m_nBad));
            // Called with m_lock held, and std::mutex is not recursive, so the source must not
            // call back into a method that locks it.
            m_pSource->SetParam(&m_Current);
        }
        m_nBad = 0;
    }
    // The CPU is read only once the good count is reached. If it is too busy the count is not
    // cleared here, so a later state can try again.
    if (m_nGood >= uint32_t(std::max(t.goodCount, 0)) && m_cpuUsage() <= t.goodCpu) {
        if (ApplyScale(t.upScale)) {
            const Video_Encoder_Param& e = m_Current.Encoder;
            AVNetLog(
                "WAR:Video good,so increase video param,width = %d,height = %d,framerate = %d,bitrate = "
                "%d,vbrquality = %d.\n",
                m_Current.Width, m_Current.Height, e.FrameRate, e.Bitrate, e.Quality);
            m_pSource->SetParam(&m_Current);
        }
        m_nGood = 0;
    }
}

bool CVideoParamAdjust::ApplyScale(double factor) {
    const Video_CapEnc_Param next = Scale(m_Current, m_Reference, m_Max, factor);
    if (sameParam(next, m_Current)) return false;
    m_Current = next;
    return true;
}

}  // namespace WMultiAVMP
