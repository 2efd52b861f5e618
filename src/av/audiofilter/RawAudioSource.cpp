/*
 * Queues raw PCM blocks and hands them out one whole block per read, either copied or converted to
 * the output rate. SetInputFormat must come before Start, which compares the two rates to decide
 * whether a resampler is needed. Write then stamps and queues blocks that ReadData takes out
 * again.
 */
#include "av/audiofilter/RawAudioSource.h"

#include <cstring>

#include "av/audiofilter/AudioFilterLog.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"

namespace WAUDIOFILTER {

bool RawAudioSource::Start(const tWAVEFORMATEX& output, AudioPacketAllocator* allocator) {
    if (!AudioSource::Start(output, allocator)) return false;
    // A resampler left from an earlier start would otherwise still be used when the rates now
    // match.
    m_pResample.reset();
    if (m_InputFormat.nSamplesPerSec != output.nSamplesPerSec) {
        m_pResample = std::make_unique<libresample::CAudioResample>();
        if (!m_pResample->Open(int(m_InputFormat.nSamplesPerSec), int(output.nSamplesPerSec))) {
            m_pResample.reset();
            return false;
        }
    }
    return true;
}

void RawAudioSource::Stop() {
    m_pResample.reset();
    AudioSource::Stop();
}

bool RawAudioSource::Write(const uint8_t* data, uint32_t length) {
    if (!data || length == 0 || !Started()) return false;
    if (m_InputFormat.wBitsPerSample == 0 || m_InputFormat.nSamplesPerSec == 0) return false;
    if (m_dwPacketMs == 0) {
        // A first block of 640 bytes at 16 bits is 320 samples, which at 16000 Hz last 20 ms.
        // Later blocks skip this calculation.
        const uint64_t samples = uint64_t(length) * 8 / m_InputFormat.wBitsPerSample;
        m_dwPacketMs = uint32_t(samples * 1000 / m_InputFormat.nSamplesPerSec);
        // The stored length is still 0 here, so the next block is measured afresh.
        if (m_dwPacketMs == 0) return false;
    }
    return Enqueue(data, length, m_dwPacketMs, WBASELIB::GetTickCount());
}

uint32_t RawAudioSource::ReadData(uint8_t* output, uint32_t available) {
    if (!Started()) return 0;
    AudioPacket* packet = TakePacket();
    if (!packet) return 0;
    // The clock is moved as soon as a packet is taken, even if that packet then does not fit the
    // output.
    if (IPlaySyncTime* clock = SyncTime()) clock->SetTimeStamp(WBASELIB::GetTickCount());
    const uint32_t length = packet->GetDataLen();
    uint32_t produced = 0;
    if (!m_pResample) {
        if (available < length) {
            FilterLog("Buffer size is too small.\n");
        } else {
            std::memcpy(output, packet->GetData(), length);
            produced = length;
        }
    } else if (double(available) < double(length) * m_pResample->GetFactor()) {
        FilterLog("Buffer size is too small\n");
    } else {
        produced = uint32_t(m_pResample->Resample(packet->GetData(), int(length), output, int(available)));
    }
    // The packet is given back on each path, so a block too large for the output is dropped and
    // the read answers 0.
    DonePacket(packet);
    return produced;
}

}  // namespace WAUDIOFILTER
