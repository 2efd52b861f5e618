// One media channel to the AV server over a media session: the channel login (repeated every
// 2000 ms until the server answers), the channel's messages, the data sink that sees every
// sample of the stream, and the bye when it stops. CMediaSender and CMediaReceiver build on it.
//
// Threads: the session's events on its own thread; OnTimer on the timer allocator's thread;
// the channel and the sink are set by the component's callers and its control thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "av/multiavmp/BaseSession.h"
#include "av/multiavmp/MsgReader.h"
#include "keystone/baselib/WLock.h"
#include "keystone/framework/TimerAllocator.h"

class IMediaDataSink;

namespace WMultiAVMP {

class CMediaSession : public CBaseSession, public IWTimer, protected IMediaChannelHandler {
public:
    // The channel login is sent again this often until the server answers it.
    static constexpr uint32_t kLoginRepeatMs = 2000;
    // A bye is sent this many times, since a media session may lose any one packet.
    static constexpr int kByeCount = 3;

    CMediaSession(CGlobalInterface* global, uint32_t userId, uint8_t mediaType, uint8_t mediaId);
    ~CMediaSession() override;

    // IWTimer: the login timer; answers 0 to keep running.
    int OnTimer(uint32_t timerId) override;
    virtual void OnSetDataSink() {}
    virtual void OnNetQosData(uint8_t*, uint32_t) {}
    virtual void OnNetAVData(uint8_t*, uint32_t) {}
    virtual void OnLoginResult(int8_t) {}
    virtual void SendLoginReq() {}

    // Removes the login timer, says bye three times when logged in, then stops the session.
    void Stop() override;
    void OnSessionCreated(uint16_t sessionId) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) override;

    // Stores both (null removes the sink) and calls OnSetDataSink. Once it returns, the old
    // sink is called no more.
    void SetDataSink(IMediaDataSink* sink, uint64_t user);
    bool HasDataSink();
    // Hands one sample to the sink, if set, with the stream's address and user id.
    void OnMediaData(uint8_t* data, uint32_t length);

    void SetUserID(uint32_t userId) { m_dwUserID.store(userId); }
    void SetChannel(uint32_t channelId, uint32_t checkCode) {
        m_dwChannelID.store(channelId);
        m_dwChannelCheckCode.store(checkCode);
    }
    uint32_t GetUserID() const { return m_dwUserID.load(); }
    uint8_t GetMediaType() const { return m_nMediaType; }
    uint8_t GetMediaID() const { return m_nMediaID; }
    uint32_t GetChannelID() const { return m_dwChannelID.load(); }

protected:
    // IMediaChannelHandler, on the session's thread.
    void OnChannelLoginRep(uint8_t kind, uint8_t result) override;
    void OnChannelAVData(uint8_t* data, uint32_t length) override { OnNetAVData(data, length); }
    void OnChannelQosData(uint8_t* data, uint32_t length) override { OnNetQosData(data, length); }

    uint32_t ChannelCheckCode() const { return m_dwChannelCheckCode.load(); }
    void RemoveLoginTimer();
    ITimerAllocator* TimerAllocator() const;

    std::atomic<uint32_t> m_dwUserID;
    const uint8_t m_nMediaType;
    const uint8_t m_nMediaID;
    std::atomic<uint32_t> m_dwChannelID{0};
    std::atomic<uint32_t> m_dwChannelCheckCode{0};

private:
    // The sink is called under this lock, so that removing it waits out a call under way.
    WBASELIB::WLock m_SinkLock;
    IMediaDataSink* m_pDataSink = nullptr;
    uint64_t m_nSinkUser = 0;
    std::atomic<uint32_t> m_dwLoginTimer{0};
};

}  // namespace WMultiAVMP
