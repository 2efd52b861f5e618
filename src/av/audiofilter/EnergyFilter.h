// The level meter of the capture processor, the play-out sources and the mix: the mean
// absolute sample value over windows of at least 100 ms, as a level from 0 to 100 (about
// 1.3 dB a step from -76 dBFS up). One owner at a time.
#pragma once

#include <cstdint>
#include <memory>

namespace WAUDIOFILTER {

// Sum of the absolute values of n samples (n counts samples of every channel).
using SumEnergyFunction = uint64_t (*)(const void* data, int n);

uint64_t SumEnergy1_16(const void* data, int n);
uint64_t SumEnergy1_8(const void* data, int n);
uint64_t SumEnergy2_16(const void* data, int n);
uint64_t SumEnergy2_8(const void* data, int n);
// The function for 1 or 2 channels of 8 or 16 bits; null for other formats.
SumEnergyFunction GetSumEnergyFunction(int channels, int bits);

// The level of a mean absolute 16-bit sample value: 20 log10(mean / 32768) + 96 dB, truncated,
// mapped by (dB x 100 - 2000) / 76 and limited to 0..100; a mean of 0 gives 0.
int LevelFromMean(double mean);

class CEnergyFilter {
public:
    // Levels older than this read as 0.
    static constexpr uint32_t kStaleMs = 500;
    // The shortest window a level is measured over.
    static constexpr uint32_t kWindowMs = 100;

    virtual ~CEnergyFilter() = default;

    // Starts the first window now; 16-bit mono.
    void Init();
    // Adds `length` bytes of 16-bit PCM, closing the window first when it is old enough.
    void Process(const uint8_t* data, uint32_t length);
    int GetEnergy() const;

private:
    uint64_t m_nSum = 0;
    int32_t m_nCount = 0;
    int32_t m_nLevel = 0;
    uint32_t m_dwLastUpdate = 0;
    SumEnergyFunction m_pSum = nullptr;
};

// Makes (and starts) the meter when `on` and there is none; drops it when not `on`.
void SwitchMeter(std::unique_ptr<CEnergyFilter>& meter, bool on);
// The meter's level; without a meter, one is made and the answer is 0.
int MeterLevel(std::unique_ptr<CEnergyFilter>& meter);

}  // namespace WAUDIOFILTER
