// The quality-based average-bitrate control of encoder mode 2: a constant-quality encoder
// whose quality follows the bits each one-second window produced against the target. Owned
// and called by one encoder.
#pragma once

#include <cstdint>

namespace WVideo {

struct QPRefItem {
    int32_t nRefBitrate;  // bit/s at 320 x 240, 15 frames per second
    int32_t nQuality;     // 0-100
};

struct ABRInputParam {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBitrate;  // bit/s
    int32_t nFrameRate;
};

// The reference rows: 20000 -> 10 ... 5120000 -> 95.
extern const QPRefItem kQualityTable[];
extern const int kQualityTableLength;

class CABRRateControl {
public:
    // Normalises the bitrate to the reference size and rate and derives the first quality;
    // false for a null table or an input without pixels or frames.
    bool Init(const QPRefItem* table, int length, const ABRInputParam& input);
    // Counts one coded frame (0 bytes for a skipped or failed one); at a window's end the
    // quality may move, and then `changed` is set.
    void OnFrame(uint32_t codedBytes, bool& changed);
    // Forgets everything; the quality goes back to 80.
    void Release();
    int GetQP() const { return quality_; }
    // The window has already produced more than twice its target: the rest is skipped.
    bool IsOverTwice() const { return overTwice_ != 0; }
    int GetNormalizedBitrate() const { return normalized_; }

private:
    // Quality for the normalised bitrate, interpolated between the table's rows.
    int ComputeQP() const;

    const QPRefItem* table_ = nullptr;
    int length_ = 0;
    ABRInputParam input_{};
    uint32_t windowFrames_ = 0;
    uint32_t windowBytes_ = 0;
    uint8_t overTwice_ = 0;
    uint8_t overHalf_ = 0;
    int32_t underWindows_ = 0;
    int32_t underLargestBits_ = 0;
    int32_t overWindows_ = 0;
    int32_t overFrames_ = 0;
    int32_t normalized_ = 0;
    int32_t quality_ = 80;
};

}  // namespace WVideo
