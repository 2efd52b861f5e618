#include "av/audiofilter/AudioSource.h"

#include <algorithm>
#include <cstring>

#include "av/audiofilter/AudioFilterLog.h"
#include "interfaces/IPlaySyncTime.h"
#include "keystone/baselib/WTime.h"

namespace WAUDIOFILTER {

AudioSource::~AudioSource() {
    DropAllPackets();
}

bool AudioSource::Start(const tWAVEFORMATEX& output, AudioPacketAllocator* allocator) {
    if (!allocator) return false;
    WBASELIB::WAutoLock guard(&m_Lock);
    m_OutputFormat = output;
    m_pAllocator = allocator;
    m_bStarted = true;
    return true;
}

void AudioSource::Stop() {
    EnableCalEnergy(false);
    DropAllPackets();
    WBASELIB::WAutoLock guard(&m_Lock);
    m_bPlaying = false;
    m_Jitter.Forget();
    m_bWarning = false;
    m_bSpare = false;
    m_dwStagingPos = m_dwStagingFill = 0;
}

int AudioSource::GetEnergy() {
    return MeterLevel(m_pEnergy);
}

void AudioSource::EnableCalEnergy(bool on) {
    SwitchMeter(m_pEnergy, on);
}

AudioSourceState AudioSource::GetState() {
    WBASELIB::WAutoLock guard(&m_Lock);
    AudioSourceState s;
    s.playing = m_bPlaying;
    s.bufferedMs = m_dwBufferDelay;
    s.startDelayMs = m_Jitter.GetStartDelay();
    s.packets = m_dwPackets;
    s.stops = m_dwStops;
    return s;
}

void AudioSource::SpareLocked(AudioPacket* packet) {
    packet->next = m_pSpare;
    m_pSpare = packet;
}

void AudioSource::DonePacket(AudioPacket* packet) {
    if (!packet) return;
    if (m_pDone) {
        WBASELIB::WAutoLock guard(&m_Lock);
        SpareLocked(m_pDone);
    }
    m_pDone = packet;
}

void AudioSource::DropAllPackets() {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (m_pDone) SpareLocked(m_pDone);
    m_pDone = nullptr;
    for (AudioPacket* list : {m_pHead, m_pSpare}) {
        while (AudioPacket* p = list) {
            list = p->next;
            p->next = nullptr;
            m_pAllocator->Free(p);
        }
    }
    m_pHead = m_pTail = m_pSpare = nullptr;
    m_dwPackets = 0;
    m_dwBufferDelay = 0;
}

uint32_t AudioSource::WholePackets(uint32_t delayMs, uint32_t durationMs) {
    if (durationMs == 0) return delayMs;
    return (delayMs + durationMs - 1) / durationMs * durationMs;
}

void AudioSource::SetBufferDelayLocked(uint32_t delayMs) {
    while (m_dwBufferDelay > delayMs) {
        AudioPacket* p = m_pHead;
        if (!p) {
            m_dwBufferDelay = 0;
            break;
        }
        m_pHead = p->next;
        if (!m_pHead) m_pTail = nullptr;
        --m_dwPackets;
        m_dwBufferDelay -= std::min(m_dwBufferDelay, p->durationMs);
        SpareLocked(p);
    }
    if (!m_pHead) m_dwBufferDelay = 0;
}

bool AudioSource::Enqueue(const uint8_t* data, uint32_t length, uint32_t durationMs, uint32_t stamp) {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (m_dwBufferDelay >= kOverflowMs) {
        FilterLog("Buffer Overflow,BufferDelay = %d,MaxDelay = %d.\n", int(m_dwBufferDelay),
                  int(kOverflowMs));
        SetBufferDelayLocked(m_Jitter.GetStartDelay());
    }
    AudioPacket* packet = m_pSpare;
    if (packet)
        m_pSpare = packet->next;
    else
        packet = m_pAllocator->Alloc();
    if (!packet) return false;
    if (!packet->SetData(data, length)) {
        SpareLocked(packet);
        return false;
    }
    packet->next = nullptr;
    packet->durationMs = durationMs;
    packet->stamp = stamp;

    if (m_pTail)
        m_pTail->next = packet;
    else
        m_pHead = packet;
    m_pTail = packet;
    ++m_dwPackets;
    m_dwBufferDelay += durationMs;
    if (m_bPlaying || m_dwBufferDelay < m_Jitter.GetStartDelay()) {
        m_Jitter.OnDataTimeStamp(stamp, durationMs);
    } else {
        m_bPlaying = true;
        m_bFirstTake = true;
        m_dwPlayStart = WBASELIB::GetTickCount();
        m_Jitter.OnStartTimeStamp(stamp, durationMs);
    }
    return true;
}

AudioPacket* AudioSource::TakePacket() {
    WBASELIB::WAutoLock guard(&m_Lock);
    if (m_pDone) SpareLocked(m_pDone);
    m_pDone = nullptr;
    // At the output's first take since the source began to play, more than the start delay
    // came late: an output that did not pull for longer than the start delay (a sink slow to
    // start), or, on a start after running dry, four packets and more at once beyond it (the
    // burst that ends a hold-up on the way). Played, it would keep the sound, and the play
    // clock, that much late for good; the oldest goes.
    // - After a burst the newest packet has just come: play from the start delay. The run is
    //   measured from the newest packet, since the burst's own packets would read as early ones
    //   and raise the start delay for the rest of the meeting.
    // - An output late to start finds the newest packet already some way into its period, and
    //   played from the start delay every packet would wait that much longer than after a start
    //   on time, for good. The source buffers again from the newest packet instead, and starts
    //   as on time with the next one.
    if (m_bFirstTake) {
        m_bFirstTake = false;
        const uint32_t startDelay = m_Jitter.GetStartDelay();
        const bool late = WBASELIB::GetTickCount() - m_dwPlayStart > startDelay;
        const bool burst = m_dwStops > 0 && m_dwBufferDelay >= startDelay + kHoldUpBurstMs;
        if ((late || burst) && m_dwBufferDelay > startDelay) {
            FilterLog("Play start late,BufferDelay = %d,StartDelay = %d.\n", int(m_dwBufferDelay),
                      int(startDelay));
            // More buffered than the start delay: there is a newest packet.
            if (burst) {
                SetBufferDelayLocked(WholePackets(startDelay, m_pTail->durationMs));
                m_Jitter.Restart(m_pTail->stamp);
            } else {
                SetBufferDelayLocked(m_pTail->durationMs);
                m_bPlaying = false;
                m_Jitter.Forget();
                m_bRebuffered = true;
                return nullptr;
            }
        }
    }
    AudioPacket* p = m_pHead;
    if (!p) return nullptr;
    m_pHead = p->next;
    if (!m_pHead) m_pTail = nullptr;
    p->next = nullptr;
    --m_dwPackets;
    m_dwBufferDelay -= std::min(m_dwBufferDelay, p->durationMs);

    // The clock is read only while a cut may come: this runs for every packet played.
    const uint32_t startDelay = m_Jitter.GetStartDelay();
    if (m_dwBufferDelay < startDelay) {
        m_bSpare = false;
        m_bWarning = false;
        return p;
    }
    const uint32_t now = WBASELIB::GetTickCount();
    // From the warning's level up its own rule applies.
    if (m_dwBufferDelay < kWarningMs) {
        m_bWarning = false;
        if (!m_bSpare) {
            m_bSpare = true;
            m_dwSpareStart = now;
        } else if (now - m_dwSpareStart >= kSpareHoldMs) {
            FilterLog("Buffer spare cut,BufferDelay = %d,StartDelay = %d,Duration = %d.\n",
                      int(m_dwBufferDelay), int(startDelay), int(now - m_dwSpareStart));
            const uint32_t whole = WholePackets(startDelay, p->durationMs);
            SetBufferDelayLocked(whole - std::min(whole, p->durationMs));
            m_bSpare = false;
        }
        return p;
    }
    m_bSpare = false;
    if (!m_bWarning) {
        m_bWarning = true;
        m_dwWarningStart = now;
    } else if (now - m_dwWarningStart >= kWarningHoldMs) {
        FilterLog(
            "Buffer data warning,BufferDelay = %d,Duration = %d,Warning Delay = %d,Warning Delay Duration = "
            "%d.\n",
            int(m_dwBufferDelay), int(now - m_dwWarningStart), int(kWarningMs), int(kWarningHoldMs));
        SetBufferDelayLocked(m_Jitter.GetStartDelay());
        m_bWarning = false;
        m_bSpare = false;
    }
    return p;
}

uint32_t AudioSource::Read(uint8_t* buffer, uint32_t length) {
    if (!buffer) return 0;
    if (!m_bPlaying.load()) {
        std::memset(buffer, 0, length);
        return length;
    }
    uint32_t done = 0;
    while (done < length) {
        if (m_dwStagingFill > 0) {
            const uint32_t take = std::min(m_dwStagingFill, length - done);
            std::memcpy(buffer + done, m_Staging + m_dwStagingPos, take);
            m_dwStagingPos += take;
            m_dwStagingFill -= take;
            done += take;
            continue;
        }
        m_dwStagingPos = 0;
        const uint32_t made = ReadData(m_Staging, kStagingBytes);
        if (made == 0) break;
        m_dwStagingFill = std::min(made, kStagingBytes);
    }
    if (done < length && m_bRebuffered) {
        m_bRebuffered = false;
        std::memset(buffer + done, 0, length - done);
    } else if (done < length) {
        {
            WBASELIB::WAutoLock guard(&m_Lock);
            m_bPlaying = false;
            ++m_dwStops;
            m_Jitter.OnEnd();
        }
        std::memset(buffer + done, 0, length - done);
        FilterLog("Play Stop\n");
    }
    if (done > 0 && m_nVolume != kUnityVolume) {
        const int64_t volume = m_nVolume;
        for (uint32_t i = 0; i + 1 < length; i += 2) {
            int16_t s;
            std::memcpy(&s, buffer + i, 2);
            int64_t v = int64_t(s) * volume / kUnityVolume;
            v = v > 32767 ? 32767 : v < -32767 ? -32767 : v;
            s = int16_t(v);
            std::memcpy(buffer + i, &s, 2);
        }
    }
    if (m_pEnergy) m_pEnergy->Process(buffer, length);
    return length;
}

}  // namespace WAUDIOFILTER
