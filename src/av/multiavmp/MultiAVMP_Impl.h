// The media transport component "MultiAVMP": one control session to the meeting's AV server
// (XML commands), a sender per local source that the server enables and a receiver per
// remote stream that the conference core asks for.
//
// Threads: IMultiAVMP is called from the conference core's and the windows' threads; the
// control session's events and the server's commands run on the control session's thread.
// Three recursive locks guard the lists: the receiver lock (receivers and play clocks), the
// send-channel lock (channels the server enabled) and the source manager's lock (sources and
// senders). The send-channel lock is never held together with another of them. The login
// record (meeting, user, check code, links, notify) and the default sink have a lock of
// their own and are copied out before use.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "av/multiavmp/BaseSession.h"
#include "av/multiavmp/GlobalInterface.h"
#include "av/multiavmp/MediaReceiver.h"
#include "av/multiavmp/MsgReader.h"
#include "av/multiavmp/SourceManager.h"
#include "av/video/AVPlaySyncTime.h"
#include "interfaces/IMultiAVMP.h"
#include "keystone/framework/FrameUnknown.h"

namespace WMultiAVMP {

// A channel the server enabled for a local stream; at most one per (media type, media id).
struct SendChannelInfo {
    uint8_t mediaType = 0;
    uint8_t mediaId = 0;
    uint32_t ChannelID = 0;
    uint32_t ChannelCheckCode = 0;
};

class CMultiAVMP_Impl final : public IMultiAVMP, public FRAMEWORKSDK::CFrameUnknown, public CBaseSession {
public:
    // Null without a result pointer; 0x80004005 and no object without a factory.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                               HRESULT* result);

    CMultiAVMP_Impl(IUnknown* outer, IComponentFactory* factory);
    ~CMultiAVMP_Impl() override;

    HRESULT QueryInterface(const _GUID& iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }
    HRESULT NonDelegatingQueryInterface(const _GUID& iid, void** out) override;

    HRESULT Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager) override;
    HRESULT Login(const _GUID& meeting, uint32_t FrontUserID, uint32_t CheckCode, uint16_t appId,
                  const char* addrLink, WBASE_NOTIFY* notify) override;
    HRESULT Logout() override;
    HRESULT AddSource(uint8_t mediaType, uint8_t mediaId, IUnknown* source) override;
    HRESULT RemoveSource(uint8_t mediaType, uint8_t mediaId) override;
    HRESULT RemoveAllSource() override;
    HRESULT EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, int8_t enable) override;
    HRESULT SetVideoSourceMaxParam(uint8_t mediaId, const VideoMaxParam* param) override;
    HRESULT EnableSend(uint8_t mediaType, uint8_t mediaId, int8_t enable) override;
    HRESULT StartRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId, uint32_t target) override;
    HRESULT StopRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId) override;
    HRESULT PauseRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId, int8_t pause) override;
    HRESULT SetDataSink(uint32_t userId, uint64_t user, uint8_t mediaType, uint8_t mediaId,
                        IMediaDataSink* sink) override;
    HRESULT GetMixerUserID(uint32_t& out) override;
    HRESULT GetQosState(MULTIAV_QOSSTATE* out) override;
    HRESULT EnableReuseUdpPort(int8_t enable) override;

    // The control session's events, on its thread.
    void OnSessionReconnected(uint16_t sessionId) override;
    void OnSessionReconnecting(uint16_t sessionId) override;
    void OnSessionCreated(uint16_t sessionId) override;
    void OnSessionCreatFailed(uint16_t sessionId) override;
    bool OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) override;
    void OnSessionClosed(uint16_t sessionId) override;

    // The shared UDP listens (0 = none), for tests and logs.
    uint32_t GetAudioListenID() const { return m_dwAudioListen.load(); }
    uint32_t GetVideoListenID() const { return m_dwVideoListen.load(); }

private:
    struct LoginInfo {
        _GUID meeting{};
        uint32_t FrontUserID = 0;
        uint32_t CheckCode = 0;
        uint16_t appId = 0;
        std::string addrLink;
        std::string mediaLink;
        WBASE_NOTIFY notify{};
    };

    void OnLoginRep(const MediaCommand& cmd);
    void OnRecvRep(const MediaCommand& cmd);
    void OnSendEnable(const MediaCommand& cmd);
    void OnPauseRep(const MediaCommand& cmd);
    void OnBye(const MediaCommand& cmd);

    LoginInfo CopyLogin();
    // Calls the notify record (mode 5 only) with `value`.
    void Notify(uint64_t value);
    // Opens a UDP listen on the first free port from `port` on; `port` ends after the last tried.
    uint32_t OpenUdpListen(uint32_t& port, const char* failure);
    // The shared listen of a media type while reuse is on, else 0.
    uint32_t ListenFor(uint8_t mediaType) const;
    // Starts the sender's channel on the media link.
    void StartSender(CMediaSender& sender, const LoginInfo& login, uint32_t channelId, uint32_t checkCode);
    CMediaReceiver* FindReceiver(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId);
    void ClearReceivers();

    CGlobalInterface m_Global;
    bool m_bQosInitialized = false;

    WBASELIB::WLock m_LoginLock;  // m_Login, m_pDefaultSink, m_nDefaultSinkUser
    LoginInfo m_Login;
    IMediaDataSink* m_pDefaultSink = nullptr;
    uint64_t m_nDefaultSinkUser = 0;

    CSourceManager m_SourceManager;

    WBASELIB::WLock m_RecvLock;
    std::list<std::unique_ptr<CMediaReceiver>> m_Receivers;
    std::map<uint32_t, std::unique_ptr<CAVPlaySyncTime>> m_PlaySyncTimes;

    WBASELIB::WLock m_SendChannelLock;
    std::vector<SendChannelInfo> m_SendChannels;

    std::atomic<uint32_t> m_dwMixerUserID{0};
    std::atomic<int8_t> m_bReuseUdpPort{1};
    std::atomic<uint32_t> m_dwAudioListen{0};
    std::atomic<uint32_t> m_dwVideoListen{0};
};

}  // namespace WMultiAVMP
