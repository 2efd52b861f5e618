/*
 * Turns blocks of PCM into a loudness level by averaging absolute sample values over time windows.
 * Process keeps a running sum and count, and the first block to arrive after a window has expired
 * turns them into the stored level, so GetEnergy only reads a finished result. Process has no
 * effect until Init has chosen the sum function. SwitchMeter and MeterLevel manage an owner's
 * optional meter.
 */
#include "av/audiofilter/EnergyFilter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "keystone/baselib/WTime.h"

namespace WAUDIOFILTER {

uint64_t SumEnergy1_16(const void* data, int n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) {
        int16_t s;
        std::memcpy(&s, p + 2 * i, 2);
        // In 32 bits the absolute value of -32768 is 32768, which int16_t could not hold.
        sum += uint64_t(std::abs(int32_t(s)));
    }
    return sum;
}

uint64_t SumEnergy1_8(const void* data, int n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += p[i] & 0x7F;
    return sum;
}

uint64_t SumEnergy2_16(const void* data, int n) {
    // The pairs of a frame add up like two mono samples.
    return SumEnergy1_16(data, n - n % 2);
}

uint64_t SumEnergy2_8(const void* data, int n) {
    return SumEnergy1_8(data, n - n % 2);
}

SumEnergyFunction GetSumEnergyFunction(int channels, int bits) {
    if (channels == 1 && bits == 16) return SumEnergy1_16;
    if (channels == 1 && bits == 8) return SumEnergy1_8;
    if (channels == 2 && bits == 16) return SumEnergy2_16;
    if (channels == 2 && bits == 8) return SumEnergy2_8;
    return nullptr;
}

// A mean of 1000 gives about 65.7 dB, cut to 65, and (6500 - 2000) / 76 = 59.
int LevelFromMean(double mean) {
    if (!(mean > 0)) return 0;
    const double db = 20.0 * std::log10(mean / 32768.0) + 96.0;
    const int level = (int(db) * 100 - 2000) / 76;
    return level < 0 ? 0 : level > 100 ? 100 : level;
}

void CEnergyFilter::Init() {
    m_dwLastUpdate = WBASELIB::GetTickCount();
    m_pSum = GetSumEnergyFunction(1, 16);
    m_nSum = 0;
    m_nCount = 0;
    m_nLevel = 0;
}

void CEnergyFilter::Process(const uint8_t* data, uint32_t length) {
    if (!data || !m_pSum) return;
    const int n = int(length / 2);
    const uint32_t now = WBASELIB::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps. The block in hand is added
    // after the reset, so it counts towards the new window.
    if (now - m_dwLastUpdate >= kWindowMs) {
        m_nLevel = LevelFromMean(m_nCount > 0 ? double(m_nSum) / m_nCount : 0.0);
        m_nSum = 0;
        m_nCount = 0;
        m_dwLastUpdate = now;
    }
    m_nCount += n;
    m_nSum += m_pSum(data, n);
}

void SwitchMeter(std::unique_ptr<CEnergyFilter>& meter, bool on) {
    if (on && !meter) {
        meter = std::make_unique<CEnergyFilter>();
        meter->Init();
    } else if (!on) {
        meter.reset();
    }
}

// The first query switches metering on, so a real level appears only after a window has closed.
int MeterLevel(std::unique_ptr<CEnergyFilter>& meter) {
    if (!meter) {
        SwitchMeter(meter, true);
        return 0;
    }
    return meter->GetEnergy();
}

int CEnergyFilter::GetEnergy() const {
    // Only Init and a closing window move m_dwLastUpdate, so without new blocks the last level
    // expires instead of standing forever.
    if (WBASELIB::GetTickCount() - m_dwLastUpdate > kStaleMs) return 0;
    return m_nLevel;
}

}  // namespace WAUDIOFILTER
