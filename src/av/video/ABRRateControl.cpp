/*
 * Turns a target bitrate into an encoder quality and corrects it from the bytes actually coded.
 * Init scales the bitrate to the table's reference size and rate, and ComputeQP looks the quality
 * up. OnFrame then gathers windows of nFrameRate frames: two in a row far over target lower the
 * normalised bitrate, a long run below target raises it, and the quality is looked up again.
 */
#include "av/video/ABRRateControl.h"

#include <algorithm>

namespace WVideo {
namespace {

// 320 x 240 pixels at 15 frames per second: the size and rate the table's bitrates are for.
constexpr int64_t kReferencePixelRate = 320 * 240 * 15;
// Bounds of the normalised bitrate as it follows the stream.
constexpr int32_t kMinNormalized = 20000;
constexpr int32_t kMaxNormalized = 10000000;
// Windows in a row below target before the quality is raised (five minutes at one per second).
constexpr int32_t kUnderWindowsToRaise = 300;
// Windows in a row over target before the quality is lowered.
constexpr int32_t kOverWindowsToLower = 2;

}  // namespace

// Rows must ascend by bitrate: ComputeQP's search and interpolation rely on it.
const QPRefItem kQualityTable[] = {
    {20000, 10}, {64000, 35}, {128000, 50}, {256000, 60}, {512000, 70}, {1024000, 80}, {5120000, 95},
};
const int kQualityTableLength = int(sizeof kQualityTable / sizeof kQualityTable[0]);

bool CABRRateControl::Init(const QPRefItem* table, int length, const ABRInputParam& input) {
    if (!table || length <= 0) return false;
    const int64_t pixelRate = int64_t(input.nWidth) * input.nHeight * input.nFrameRate;
    if (pixelRate <= 0) return false;
    table_ = table;
    length_ = length;
    input_ = input;
    // 1000000 bit/s at 640 x 480 and 15 frames per second normalises to 250000, for which
    // ComputeQP gives 50 + 122000 x 10 / 128000 = 59.
    normalized_ = int32_t(int64_t(input.nBitrate) * kReferencePixelRate / pixelRate);
    quality_ = ComputeQP();
    return true;
}

int CABRRateControl::ComputeQP() const {
    int lo = -1, hi = -1;
    for (int i = 0; i < length_; ++i) {
        if (table_[i].nRefBitrate <= normalized_) lo = i;
        if (hi < 0 && table_[i].nRefBitrate >= normalized_) hi = i;
    }
    if (hi < 0) hi = length_ - 1;
    if (lo < 0) return table_[0].nQuality;
    // An exact row, or a bitrate beyond the last row, ends here, which also keeps the divisor
    // below from being zero.
    if (lo == hi) return table_[lo].nQuality;
    const QPRefItem& a = table_[lo];
    const QPRefItem& b = table_[hi];
    return int(a.nQuality + int64_t(normalized_ - a.nRefBitrate) * (b.nQuality - a.nQuality) /
                                (b.nRefBitrate - a.nRefBitrate));
}

void CABRRateControl::OnFrame(uint32_t codedBytes, bool& changed) {
    changed = false;
    if (!table_) return;
    windowBytes_ += codedBytes;
    const double bits = double(windowBytes_) * 8;
    const double target = input_.nBitrate;
    if (codedBytes != 0) {
        overHalf_ = bits > 1.5 * target ? 1 : 0;
        overTwice_ = bits > 2 * target ? 1 : 0;
    }
    if (overHalf_) ++overFrames_;
    // Skipped frames must be reported too: only this count ends a window and so clears the
    // over-twice flag.
    ++windowFrames_;
    if (windowFrames_ < uint32_t(std::max(input_.nFrameRate, 1))) return;

    if (overHalf_) {
        if (++overWindows_ >= kOverWindowsToLower) {
            // The share of the two windows' frames at which the total stood above 1.5 times the
            // target. At 15 per second, 10 such frames make 1/3, so 240000 drops to about 160000
            // and the quality from 58 to 52.
            const double share = double(overFrames_) / (2.0 * input_.nFrameRate);
            normalized_ = std::max(kMinNormalized, int32_t(normalized_ * (1 - share)));
            quality_ = ComputeQP();
            changed = true;
            overWindows_ = overFrames_ = 0;
        }
    } else {
        overWindows_ = overFrames_ = 0;
    }

    if (target > bits) {
        underLargestBits_ = std::max(underLargestBits_, int32_t(bits));
        if (++underWindows_ >= kUnderWindowsToRaise) {
            // The fullest window of the run sets the raise: a target of 300000 against 250000
            // gives 1.2, and 1.5 is the most.
            const double room = underLargestBits_ > 0 ? target / underLargestBits_ : 1.5;
            normalized_ = std::min(kMaxNormalized, int32_t(normalized_ * std::min(1.5, room)));
            quality_ = ComputeQP();
            changed = true;
            underWindows_ = underLargestBits_ = 0;
        }
    } else {
        underWindows_ = underLargestBits_ = 0;
    }

    windowFrames_ = windowBytes_ = 0;
    overHalf_ = overTwice_ = 0;
}

void CABRRateControl::Release() {
    *this = CABRRateControl{};
}

}  // namespace WVideo
