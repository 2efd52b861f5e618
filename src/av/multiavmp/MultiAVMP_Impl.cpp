/*
 * Runs the control session to the AV server and turns its commands into running senders and
 * receivers. Login stores the login record and starts the session; OnSessionCreated sends the
 * login request, and OnLoginRep reports the outcome through Notify. A receive request goes out
 * from StartRecvMedia, and its channel comes back in OnRecvRep, which starts the receiver. Sending
 * is driven by the server: OnSendEnable records the channel and starts the sender, or AddSource
 * does so when the source arrives later. Initialize has to come before Login, since the listens
 * and the message writer use the session manager it obtains.
 */
#include "av/multiavmp/MultiAVMP_Impl.h"

#include <algorithm>
#include <new>

#include "av/avqos/AVQos.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/AddrLinkFilter.h"
#include "av/multiavmp/MultiAVMPSettings.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocatorInterfaces.h"
#include "keystone/framework/TimerAllocator.h"

namespace WMultiAVMP {

// Builds the object before looking at the factory, so a missing factory is answered by deleting it
// again. The QoS library is initialised only on the success path, and the flag set with it makes
// the destructor release it exactly when this call initialised it.
FRAMEWORKSDK::INonDelegatingUnknown* CMultiAVMP_Impl::CreateInstance(IUnknown* outer, IComponentFactory* factory,
                                                                     HRESULT* result) {
    if (!result) return nullptr;
    auto* object = new (std::nothrow) CMultiAVMP_Impl(outer, factory);
    if (!object) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    if (!factory) {
        *result = E_FAIL;
        // The destructor runs in full here, but m_bQosInitialized is still false, so AVQosRelease
        // is not called without a matching AVQosInit.
        delete static_cast<FRAMEWORKSDK::INonDelegatingUnknown*>(object);
        return nullptr;
    }
    AVQosInit(factory, nullptr, 0);
    object->m_bQosInitialized = true;
    *result = S_OK;
    return object;
}

CMultiAVMP_Impl::CMultiAVMP_Impl(IUnknown* outer, IComponentFactory* factory)
    : CFrameUnknown("MultiAVMP", outer, factory),
      CBaseSession(&m_Global, SESSIONTYPE_CONTROL),
      m_SourceManager(&m_Global) {}

// Logout comes first because it needs the session manager in m_Global to remove the UDP listens.
// The sources, which Logout leaves registered, go next, and only then are the global interfaces
// released.
CMultiAVMP_Impl::~CMultiAVMP_Impl() {
    Logout();
    m_SourceManager.RemoveAllSource();
    m_Global.Release();
    if (m_bQosInitialized) AVQosRelease();
}

// Answers only the component's own interface here and leaves other ids, as well as a null out
// pointer, to the base class.
HRESULT CMultiAVMP_Impl::NonDelegatingQueryInterface(const _GUID& iid, void** out) {
    if (out && iid == IID_IMultiAVMP) return GetComponentInterface(static_cast<IMultiAVMP*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

namespace {

// Asks for an interface and stores it typed. On failure the target keeps its old value; on success
// the caller owns the reference that QueryInterface returned.
template <class T>
HRESULT queryInto(IUnknown* from, const _GUID& iid, T*& into) {
    void* out = nullptr;
    const HRESULT hr = from->QueryInterface(iid, &out);
    if (FAILED(hr)) return hr;
    into = static_cast<T*>(out);
    return S_OK;
}

}  // namespace

// Gathers the interfaces that the sessions, senders and receivers share through m_Global. The
// audio device and the render manager may be null, but one that is given must support its
// interface or the call fails. The session manager is required.
HRESULT CMultiAVMP_Impl::Initialize(IUnknown* audioDevice, IUnknown* renderManager, IUnknown* sessionManager) {
    if (!sessionManager) return E_POINTER;
    // Drops what an earlier call gathered, since the queries below overwrite the pointers without
    // releasing them.
    m_Global.Release();
    HRESULT hr = S_OK;
    if (audioDevice && FAILED(hr = queryInto(audioDevice, IID_IAudioDevice, m_Global.m_pAudioDevice))) return hr;
    if (renderManager && FAILED(hr = queryInto(renderManager, IID_IVideoRenderManager, m_Global.m_pRenderManager)))
        return hr;
    if (FAILED(hr = queryInto(sessionManager, IID_ISessionManager2, m_Global.m_pSessionManager))) return hr;
    IComponentFactory* factory = GetComponentFactory();
    if (!factory) return E_FAIL;
    if (FAILED(hr = queryInto(factory, IID_ITimerAllocator, m_Global.m_pTimerAllocator))) return hr;
    if (FAILED(hr = queryInto(factory, IID_IMemoryAllocator, m_Global.m_pMemoryAllocator))) return hr;
    m_MsgWriter.SetSessionManager(m_Global.m_pSessionManager);
    return S_OK;
}

// Returns a copy made under the lock, so callers can use the strings and ids while holding other
// locks and a concurrent Login cannot change them midway.
CMultiAVMP_Impl::LoginInfo CMultiAVMP_Impl::CopyLogin() {
    WBASELIB::WAutoLock guard(&m_LoginLock);
    return m_Login;
}

void CMultiAVMP_Impl::Notify(uint64_t value) {
    WBASE_NOTIFY notify{};
    {
        WBASELIB::WAutoLock guard(&m_LoginLock);
        notify = m_Login.notify;
    }
    // The record was copied above and the login lock is already free, so the receiving function is
    // called without it. A record in another mode or without a target is silently dropped.
    if (notify.mode != WBASELIB::kNotifyFunction || !notify.target) return;
    WBASELIB::DeliverNotify(notify, value, 0);
}

// Tries ports upward until the session manager accepts one, and returns the listen id, or 0 with
// the failure text logged. Without a session manager it fails at once.
uint32_t CMultiAVMP_Impl::OpenUdpListen(uint32_t& port, const char* failure) {
    const MultiAVMPSettings settings = GetMultiAVMPSettings();
    ISessionManager2* sm = m_Global.m_pSessionManager;
    // The counter is 32 bits wide so that the loop still ends when the last port is 65535; a
    // 16-bit one would wrap to 0 and go on.
    for (; sm && port <= settings.udpLastPort; ++port) {
        const uint32_t id = sm->AddUdpListen2(settings.udpListenIp, uint16_t(port), 0);
        if (id) {
            // Moves past the port just taken so the caller's next search starts behind it. With
            // the defaults and port 10000 free, audio gets 10000 and the video search begins at
            // 10001.
            ++port;
            return id;
        }
    }
    AVNetLog("%s", failure);
    return 0;
}

// The result is passed to a stream's Start, where 0 means that no shared listen is given. It is 0
// when reuse is off, when the listen could not be opened, and for types other than audio and
// video.
uint32_t CMultiAVMP_Impl::ListenFor(uint8_t mediaType) const {
    if (!m_bReuseUdpPort.load()) return 0;
    if (mediaType == MULTIAV_MEDIATYPE_AUDIO) return m_dwAudioListen.load();
    if (mediaType == MULTIAV_MEDIATYPE_VIDEO) return m_dwVideoListen.load();
    return 0;
}

// Starts the login and returns before the server has answered. S_OK means only that the session
// was started; the outcome arrives through the notify record as 1 for accepted and 0 for refused
// or not connected.
HRESULT CMultiAVMP_Impl::Login(const _GUID& meeting, uint32_t FrontUserID, uint32_t CheckCode, uint16_t appId,
                               const char* addrLink, WBASE_NOTIFY* notify) {
    AVNetLog("Login,Local UserID = %u,ServerAddrLink = %s.\n", FrontUserID, addrLink ? addrLink : "");
    if (!addrLink || !notify) return E_POINTER;
    {
        // The record must be complete before Start, because OnSessionCreated and the later command
        // handlers read it from the session's thread.
        WBASELIB::WAutoLock guard(&m_LoginLock);
        m_Login.meeting = meeting;
        m_Login.FrontUserID = FrontUserID;
        m_Login.CheckCode = CheckCode;
        m_Login.appId = appId;
        m_Login.addrLink = addrLink;
        m_Login.mediaLink = CAddrLinkFilter::FilterAddrLink(addrLink, 1, 1);
        m_Login.notify = *notify;
    }
    // One counter serves both searches, so video continues where audio stopped. A failed listen
    // stores 0 and does not fail the login.
    uint32_t port = GetMultiAVMPSettings().udpFirstPort;
    // A listen still open from an earlier login is kept.
    if (!m_dwAudioListen.load())
        m_dwAudioListen.store(OpenUdpListen(port, "Create Audio Udp Listen Port Failed.\n"));
    if (!m_dwVideoListen.load())
        m_dwVideoListen.store(OpenUdpListen(port, "Create Video Udp Listen Port Failed.\n"));
    // The control session uses the full address link; senders and receivers use the filtered
    // mediaLink.
    if (!Start(appId, addrLink, 0)) {
        Stop();
        return E_FAIL;
    }
    return S_OK;
}

// Each receiver is stopped before the list destroys it, and the lock keeps other threads from
// finding one in between.
void CMultiAVMP_Impl::ClearReceivers() {
    WBASELIB::WAutoLock guard(&m_RecvLock);
    for (auto& receiver : m_Receivers) receiver->Stop();
    m_Receivers.clear();
}

// Undoes a login in dependency order: streams first, then the play clocks and listens they use,
// then the control session. Sources stay registered, so a later login can send them again. It is
// also run by the destructor, so it has to cope with a component that never logged in.
HRESULT CMultiAVMP_Impl::Logout() {
    AVNetLog("Start to logout.\n");
    AVNetLog("ClearAllReceiver.\n");
    ClearReceivers();
    AVNetLog("ClearAllSender.\n");
    m_SourceManager.CloseAllSender();
    AVNetLog("ClearAllSyncTime.\n");
    {
        // Receivers hold plain pointers to these clocks, so the clocks may go only after
        // ClearReceivers has destroyed the receivers.
        WBASELIB::WAutoLock guard(&m_RecvLock);
        m_PlaySyncTimes.clear();
    }
    ISessionManager2* sm = m_Global.m_pSessionManager;
    for (std::atomic<uint32_t>* listen : {&m_dwAudioListen, &m_dwVideoListen}) {
        // Exchanging with 0 takes the id out in one step, so two overlapping calls cannot both
        // remove the same listen.
        const uint32_t id = listen->exchange(0);
        if (id && sm) sm->RemoveUdpListen(id);
    }
    m_bLoggedIn.store(0);
    Stop();
    {
        // The default sink ends with the login; it has to be set again for streams of the next
        // one.
        WBASELIB::WAutoLock guard(&m_LoginLock);
        m_pDefaultSink = nullptr;
        m_nDefaultSinkUser = 0;
    }
    {
        WBASELIB::WAutoLock guard(&m_SendChannelLock);
        m_SendChannels.clear();
    }
    AVNetLog("End to logout.\n");
    return S_OK;
}

// Sets the channel and the user before Start, so that the sender has both when its session comes
// up. The caller holds the source manager's lock, which keeps the sender alive.
void CMultiAVMP_Impl::StartSender(CMediaSender& sender, const LoginInfo& login, uint32_t channelId,
                                  uint32_t checkCode) {
    sender.SetChannel(channelId, checkCode);
    sender.SetUserID(login.FrontUserID);
    sender.Start(login.appId, login.mediaLink.c_str(), ListenFor(sender.GetMediaType()));
}

// Registers a local source and creates its sender. The sender starts here only if the server has
// already enabled this pair; otherwise it waits for OnSendEnable.
HRESULT CMultiAVMP_Impl::AddSource(uint8_t mediaType, uint8_t mediaId, IUnknown* source) {
    AVNetLog("AddSource,MediaType = %d,MediaID = %d,Source = 0x%08x.\n", int(mediaType), int(mediaId),
             unsigned(uintptr_t(source)));
    if (!source) return E_POINTER;
    if (mediaType != MULTIAV_MEDIATYPE_AUDIO && mediaType != MULTIAV_MEDIATYPE_VIDEO) {
        AVNetLog("ERR:CMultiAVMP_Impl::AddSource:add sorce fail.\n");
        return E_FAIL;
    }
    // Read before the source lock: the send-channel lock is never held with another.
    bool enabled = false;
    SendChannelInfo channel;
    {
        WBASELIB::WAutoLock guard(&m_SendChannelLock);
        for (const SendChannelInfo& c : m_SendChannels)
            if (c.mediaType == mediaType && c.mediaId == mediaId) {
                channel = c;
                enabled = true;
            }
    }
    const LoginInfo login = CopyLogin();
    IMediaDataSink* sink = nullptr;
    uint64_t sinkUser = 0;
    {
        WBASELIB::WAutoLock guard(&m_LoginLock);
        sink = m_pDefaultSink;
        sinkUser = m_nDefaultSinkUser;
    }
    WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
    // A second source for the same pair is ignored and still answered with S_OK; the first one
    // stays in use.
    if (m_SourceManager.FindItem(mediaType, mediaId)) return S_OK;
    SOURCE_ITEM* item = m_SourceManager.AddSource(mediaType, mediaId, source, login.FrontUserID);
    if (!item) {
        AVNetLog("ERR:CMultiAVMP_Impl::AddSource:add sorce fail.\n");
        return E_FAIL;
    }
    CMediaSender& sender = *item->sender;
    if (mediaType == MULTIAV_MEDIATYPE_VIDEO) {
        IVideoEncSource* video = nullptr;
        const HRESULT hr = queryInto(source, IID_IVideoEncSource, video);
        if (FAILED(hr)) return hr;
        sender.InitVideo(video);
        // Gives back the reference obtained by the query, once the sender has been initialised
        // with the interface.
        video->Release();
    } else {
        IAudioEncSource* audio = nullptr;
        const HRESULT hr = queryInto(source, IID_IAudioEncSource, audio);
        if (FAILED(hr)) return hr;
        sender.InitAudio(audio);
        audio->Release();
    }
    if (sink) sender.SetDataSink(sink, sinkUser);
    if (enabled) {
        // The server enabled the pair before the source existed: answered now that it runs.
        m_MsgWriter.WriteSendEnableRep(mediaType, mediaId, login.meeting, login.FrontUserID, 1, GetSessionID());
        StartSender(sender, login, channel.ChannelID, channel.ChannelCheckCode);
    }
    return S_OK;
}

HRESULT CMultiAVMP_Impl::RemoveSource(uint8_t mediaType, uint8_t mediaId) {
    AVNetLog("RemoveSource,MediaType = %d,MediaID = %d.\n", int(mediaType), int(mediaId));
    m_SourceManager.RemoveSource(mediaType, mediaId);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::RemoveAllSource() {
    m_SourceManager.RemoveAllSource();
    return S_OK;
}

// The source lock is held from the lookup to the last use of the sender, because RemoveSource on
// another thread could otherwise take the item away in between. The other per-source setters
// follow the same pattern.
HRESULT CMultiAVMP_Impl::EnableAutoAdjust(uint8_t mediaType, uint8_t mediaId, int8_t enable) {
    AVNetLog("INF:EnableAutoAdjust,MediaType = %d,MediaID = %d,Enable = %d.\n", int(mediaType), int(mediaId),
             int(enable));
    WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
    SOURCE_ITEM* item = m_SourceManager.FindItem(mediaType, mediaId);
    if (!item || !item->sender) {
        AVNetLog("ERR:EnableAutoAdjust Fail,MediaType = %d,MediaID = %d,Enable = %d.\n", int(mediaType),
                 int(mediaId), int(enable));
        return E_FAIL;
    }
    item->sender->EnableAutoAdjust(enable);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::SetVideoSourceMaxParam(uint8_t mediaId, const VideoMaxParam* param) {
    if (!param) return E_POINTER;
    WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
    SOURCE_ITEM* item = m_SourceManager.FindItem(MULTIAV_MEDIATYPE_VIDEO, mediaId);
    if (!item || !item->sender) return E_FAIL;
    item->sender->SetVideoSourceMaxParam(param);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::EnableSend(uint8_t mediaType, uint8_t mediaId, int8_t enable) {
    AVNetLog("EnableSend,MediaType = %d,MediaID = %d,Enable = %d.\n", int(mediaType), int(mediaId), int(enable));
    WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
    SOURCE_ITEM* item = m_SourceManager.FindItem(mediaType, mediaId);
    if (!item || !item->sender) return E_FAIL;
    item->sender->EnableSend(enable);
    return S_OK;
}

// The caller must hold m_RecvLock, and the returned pointer is good only while it does. User,
// media type and media id together identify a receiver.
CMediaReceiver* CMultiAVMP_Impl::FindReceiver(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId) {
    for (auto& r : m_Receivers)
        if (r->GetUserID() == remoteUserId && r->GetMediaType() == mediaType && r->GetMediaID() == mediaId)
            return r.get();
    return nullptr;
}

// Creates the receiver and asks the server for the stream, but does not start it: the channel is
// known only when OnRecvRep brings the reply. A receiver added before the login completes is not
// lost, since OnLoginRep repeats the request for each one in the list.
HRESULT CMultiAVMP_Impl::StartRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId,
                                        uint32_t target) {
    AVNetLog("StartRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n", remoteUserId, int(mediaType),
             int(mediaId));
    const LoginInfo login = CopyLogin();
    IMediaDataSink* sink = nullptr;
    uint64_t sinkUser = 0;
    {
        WBASELIB::WAutoLock guard(&m_LoginLock);
        sink = m_pDefaultSink;
        sinkUser = m_nDefaultSinkUser;
    }
    WBASELIB::WAutoLock guard(&m_RecvLock);
    // A second request for the same stream is an error here, unlike in AddSource, where a repeat
    // succeeds.
    if (FindReceiver(remoteUserId, mediaType, mediaId)) {
        AVNetLog("Failed to StartRecvMedia,Receiver is existed,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n",
                 remoteUserId, int(mediaType), int(mediaId));
        return E_FAIL;
    }
    std::unique_ptr<CMediaReceiver> receiver(
        new (std::nothrow) CMediaReceiver(&m_Global, remoteUserId, mediaType, mediaId));
    if (!receiver) return E_OUTOFMEMORY;
    // There is one clock per remote user, shared by that user's streams. If user 7's audio is
    // requested first, it creates the clock, and user 7's video then gets the same one.
    std::unique_ptr<CAVPlaySyncTime>& clock = m_PlaySyncTimes[remoteUserId];
    if (!clock) clock.reset(new CAVPlaySyncTime());
    receiver->Init(target, clock.get());
    if (sink) receiver->SetDataSink(sink, sinkUser);
    // The receiver is listed before the request is written, so the reply can find it.
    m_Receivers.push_back(std::move(receiver));
    m_MsgWriter.WriteRecvReq(mediaType, mediaId, login.meeting, login.FrontUserID, 1, remoteUserId,
                             login.CheckCode, GetSessionID());
    return S_OK;
}

// Stops and destroys the receiver, then tells the server with a receive flag of 0. An unknown
// stream sends nothing and still returns S_OK. The user's play clock stays until Logout, ready for
// another stream of that user.
HRESULT CMultiAVMP_Impl::StopRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId) {
    AVNetLog("StopRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d.\n", remoteUserId, int(mediaType),
             int(mediaId));
    const LoginInfo login = CopyLogin();
    WBASELIB::WAutoLock guard(&m_RecvLock);
    for (auto it = m_Receivers.begin(); it != m_Receivers.end(); ++it) {
        CMediaReceiver& r = **it;
        if (r.GetUserID() != remoteUserId || r.GetMediaType() != mediaType || r.GetMediaID() != mediaId) continue;
        r.Stop();
        m_Receivers.erase(it);
        // The request is built from the parameters, because the erase above destroyed the receiver
        // that r refers to. The loop must end here too, as the iterator is no longer valid;
        // duplicates are refused on creation, so there is no second match.
        m_MsgWriter.WriteRecvReq(mediaType, mediaId, login.meeting, login.FrontUserID, 0, remoteUserId,
                                 login.CheckCode, GetSessionID());
        break;
    }
    return S_OK;
}

HRESULT CMultiAVMP_Impl::PauseRecvMedia(uint32_t remoteUserId, uint8_t mediaType, uint8_t mediaId, int8_t pause) {
    AVNetLog("PauseRecvMedia,RemoteUserID = %u,MediaType = %d,MediaID = %d,Pause = %d.\n", remoteUserId,
             int(mediaType), int(mediaId), int(pause));
    const LoginInfo login = CopyLogin();
    WBASELIB::WAutoLock guard(&m_RecvLock);
    CMediaReceiver* r = FindReceiver(remoteUserId, mediaType, mediaId);
    // Asking for the state the receiver is already in sends no request. Comparing with pause != 0
    // makes every non-zero value count as paused.
    if (!r || r->IsPaused() == (pause != 0)) return S_OK;
    r->SetPause(pause);
    m_MsgWriter.WriteRecvPauseReq(mediaType, mediaId, login.meeting, login.FrontUserID, remoteUserId,
                                  pause ? 1 : 0, GetSessionID());
    return S_OK;
}

// Chooses the streams by user id: 0 sets the default sink and applies it to all present senders
// and receivers, the local user's id selects a sender, and another id selects a receiver. For 0
// the media type and id are ignored.
HRESULT CMultiAVMP_Impl::SetDataSink(uint32_t userId, uint64_t user, uint8_t mediaType, uint8_t mediaId,
                                     IMediaDataSink* sink) {
    AVNetLog("SetDataSink,UserID = %u,MediaType = %d,MediaID = %d,Sink = 0x%08x.\n", userId, int(mediaType),
             int(mediaId), unsigned(uintptr_t(sink)));
    const LoginInfo login = CopyLogin();
    if (userId == 0) {
        {
            // Remembered for streams created later: AddSource and StartRecvMedia hand it to each
            // new sender or receiver. Only the plain pointer is stored, with no reference taken
            // here.
            WBASELIB::WAutoLock guard(&m_LoginLock);
            m_pDefaultSink = sink;
            m_nDefaultSinkUser = user;
        }
        {
            // The inner scope frees the source lock before the receiver lock is taken, so the two
            // are not nested.
            WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
            for (SOURCE_ITEM& item : m_SourceManager.Items()) {
                item.sender->SetUserID(login.FrontUserID);
                item.sender->SetDataSink(sink, user);
            }
        }
        WBASELIB::WAutoLock guard(&m_RecvLock);
        for (auto& r : m_Receivers) r->SetDataSink(sink, user);
        return S_OK;
    }
    if (userId == login.FrontUserID) {
        WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
        for (SOURCE_ITEM& item : m_SourceManager.Items())
            if (item.mediaType == mediaType && item.mediaId == mediaId) item.sender->SetDataSink(sink, user);
        return S_OK;
    }
    WBASELIB::WAutoLock guard(&m_RecvLock);
    if (CMediaReceiver* r = FindReceiver(userId, mediaType, mediaId)) r->SetDataSink(sink, user);
    return S_OK;
}

HRESULT CMultiAVMP_Impl::GetMixerUserID(uint32_t& out) {
    out = m_dwMixerUserID.load();
    return S_OK;
}

namespace {

// Largest, smallest and integer mean of the loss percentages; zeros for none.
void summarise(const std::vector<int32_t>& losses, int32_t& maxLoss, int32_t& minLoss, int32_t& avgLoss) {
    maxLoss = minLoss = avgLoss = 0;
    if (losses.empty()) return;
    // The sum is 64 bits wide so that adding many values cannot overflow. Losses of 1, 2 and 4
    // give a maximum of 4, a minimum of 1 and a mean of 7 / 3 = 2.
    int64_t sum = 0;
    for (int32_t l : losses) sum += l;
    maxLoss = *std::max_element(losses.begin(), losses.end());
    minLoss = *std::min_element(losses.begin(), losses.end());
    avgLoss = int32_t(sum / int64_t(losses.size()));
}

}  // namespace

// Collects the loss rates of both directions under their own locks, one after the other, and
// summarises them afterwards without a lock. A stream that has no QoS state to give is left out
// and does not count as zero loss.
HRESULT CMultiAVMP_Impl::GetQosState(MULTIAV_QOSSTATE* out) {
    if (!out) return E_POINTER;
    *out = MULTIAV_QOSSTATE{};
    std::vector<int32_t> recv, send;
    {
        WBASELIB::WAutoLock guard(&m_RecvLock);
        for (auto& r : m_Receivers) {
            AVQosState state;
            if (r->GetQosState(state)) recv.push_back(state.lossRate);
        }
    }
    {
        WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
        for (SOURCE_ITEM& item : m_SourceManager.Items()) {
            AVQosState state;
            if (item.sender->GetQosState(state)) send.push_back(state.lossRate);
        }
    }
    summarise(send, out->SendMaxLoss, out->SendMinLoss, out->SendAvgLoss);
    summarise(recv, out->RecvMaxLoss, out->RecvMinLoss, out->RecvAvgLoss);
    return S_OK;
}

// Takes effect the next time a stream starts, because ListenFor is read only then. Running streams
// and the open listens are not changed.
HRESULT CMultiAVMP_Impl::EnableReuseUdpPort(int8_t enable) {
    AVNetLog("EnableReuseUdpPort,Enable = %d.\n", int(enable));
    m_bReuseUdpPort.store(enable ? 1 : 0);
    return S_OK;
}

void CMultiAVMP_Impl::OnSessionCreated(uint16_t sessionId) {
    CBaseSession::OnSessionCreated(sessionId);
    // An event for a session other than the current one is ignored, so no login request is sent on
    // it.
    if (sessionId != GetSessionID()) return;
    const LoginInfo login = CopyLogin();
    m_MsgWriter.WriteLoginReq(login.meeting, login.FrontUserID, login.CheckCode, sessionId);
}

void CMultiAVMP_Impl::OnSessionCreatFailed(uint16_t sessionId) {
    // Compared before the base class handles the event, so that the result does not depend on what
    // that call does to the session id. OnSessionClosed does the same.
    const bool current = sessionId == GetSessionID();
    CBaseSession::OnSessionCreatFailed(sessionId);
    if (!current) return;
    m_bLoggedIn.store(0);
    Notify(0);
}

void CMultiAVMP_Impl::OnSessionClosed(uint16_t sessionId) {
    const bool current = sessionId == GetSessionID();
    CBaseSession::OnSessionClosed(sessionId);
    if (current) m_bLoggedIn.store(0);
}

void CMultiAVMP_Impl::OnSessionReconnecting(uint16_t sessionId) {
    CBaseSession::OnSessionReconnecting(sessionId);
}

void CMultiAVMP_Impl::OnSessionReconnected(uint16_t sessionId) {
    CBaseSession::OnSessionReconnected(sessionId);
}

// Returns true only for a command that was dispatched. Data of another session, unreadable data
// and unknown commands give false.
bool CMultiAVMP_Impl::OnSessionData(uint8_t* data, uint32_t length, uint16_t sessionId) {
    if (sessionId != GetSessionID()) return false;
    MediaCommand cmd;
    if (!CMsgReader::ReadCommand(data, length, cmd)) return false;
    switch (cmd.id) {
        case MEDIA_CMD_LOGIN_REP:
            OnLoginRep(cmd);
            return true;
        case MEDIA_CMD_RECV_REP:
            OnRecvRep(cmd);
            return true;
        case MEDIA_CMD_SEND_ENABLE:
            OnSendEnable(cmd);
            return true;
        case MEDIA_CMD_PAUSE_REP:
            OnPauseRep(cmd);
            return true;
        case MEDIA_CMD_BYE:
            OnBye(cmd);
            return true;
        default:
            return false;
    }
}

// Handles the first login and a repeated one alike. A non-zero result closes the session and
// reports 0; otherwise streams are set up afresh, because channels from an earlier login no longer
// count.
void CMultiAVMP_Impl::OnLoginRep(const MediaCommand& cmd) {
    m_dwMixerUserID.store(cmd.MixerUserID);
    const uint16_t sid = GetSessionID();
    AVNetLog("OnLogin rep,sessionid = %d,result = %d.\n", int(sid), int(cmd.Result));
    if (cmd.Result != 0) {
        CloseSession();
        m_bLoggedIn.store(0);
        Notify(0);
        return;
    }
    {
        // Forgets the channels of the earlier login, so that AddSource cannot start a sender on
        // one of them.
        WBASELIB::WAutoLock guard(&m_SendChannelLock);
        m_SendChannels.clear();
    }
    const LoginInfo login = CopyLogin();
    {
        WBASELIB::WAutoLock guard(&m_RecvLock);
        for (auto& r : m_Receivers) {
            // The receiver stays in the list and keeps its sink and clock; only its channel is
            // stopped. OnRecvRep starts it again when the new request is answered.
            r->Stop();
            m_MsgWriter.WriteRecvReq(r->GetMediaType(), r->GetMediaID(), login.meeting, login.FrontUserID, 1,
                                     r->GetUserID(), login.CheckCode, sid);
        }
    }
    // The server enables the senders again with 8705.
    m_SourceManager.CloseAllSender();
    m_bLoggedIn.store(1);
    // Reported last, when the receive requests are out and the flag is set, so the notified code
    // finds the login complete.
    Notify(1);
}

// Connects a waiting receiver to the channel the server assigned. A reply without the receive flag
// changes nothing.
void CMultiAVMP_Impl::OnRecvRep(const MediaCommand& cmd) {
    AVNetLog("OnRecvRep,sessionid = %d,recv = %d,channelid = %d,srcuserid = %u,mediaid = %d,mediatype = %d,.\n",
             int(GetSessionID()), int(cmd.Recv), int(cmd.ChannelID), cmd.SrcUserID, int(cmd.MediaID),
             int(cmd.MediaType));
    if (!cmd.Recv) return;
    const LoginInfo login = CopyLogin();
    WBASELIB::WAutoLock guard(&m_RecvLock);
    CMediaReceiver* r = FindReceiver(cmd.SrcUserID, cmd.MediaType, cmd.MediaID);
    // The stream may have been stopped while the request was under way; the reply then has no
    // receiver and is dropped.
    if (!r) return;
    r->SetChannel(cmd.ChannelID, cmd.ChannelCheckCode);
    if (r->Start(login.appId, login.mediaLink.c_str(), ListenFor(cmd.MediaType)))
        r->StartRecv(cmd.ChannelID, cmd.ChannelCheckCode);
    else
        AVNetLog(
            "Receiver connect failed,recv = %d,channelid = %d,srcuserid = %u,mediaid = %d,mediatype = %d,.\n",
            int(cmd.Recv), int(cmd.ChannelID), cmd.SrcUserID, int(cmd.MediaID), int(cmd.MediaType));
}

// Records the server's decision first and then applies it to the source, if there is one. Without
// a source only the record changes, and AddSource later reads it, answers the server and starts
// the sender.
void CMultiAVMP_Impl::OnSendEnable(const MediaCommand& cmd) {
    AVNetLog("OnSendEnable,sessionid = %d,send = %d,channelid = %d,mediaid = %d,mediatype = %d.\n",
             int(GetSessionID()), int(cmd.Send), int(cmd.ChannelID), int(cmd.MediaID), int(cmd.MediaType));
    {
        WBASELIB::WAutoLock guard(&m_SendChannelLock);
        auto same = [&](const SendChannelInfo& c) { return c.mediaType == cmd.MediaType && c.mediaId == cmd.MediaID; };
        // Removing the old entry before adding the new one keeps at most one channel per pair,
        // also when the server enables the same pair twice with different channels.
        m_SendChannels.erase(std::remove_if(m_SendChannels.begin(), m_SendChannels.end(), same),
                             m_SendChannels.end());
        if (cmd.Send)
            m_SendChannels.push_back({cmd.MediaType, cmd.MediaID, cmd.ChannelID, cmd.ChannelCheckCode});
    }
    const LoginInfo login = CopyLogin();
    const uint16_t sid = GetSessionID();
    WBASELIB::WAutoLock guard(m_SourceManager.GetLock());
    SOURCE_ITEM* item = m_SourceManager.FindItem(cmd.MediaType, cmd.MediaID);
    if (!item || !item->sender) return;
    CMediaSender& sender = *item->sender;
    if (cmd.Send) {
        m_MsgWriter.WriteSendEnableRep(cmd.MediaType, cmd.MediaID, login.meeting, login.FrontUserID, 1, sid);
        // A sender that is already logged in is moved to the new channel without a restart; one
        // that is not gets a full start.
        if (sender.IsLoggedIn()) {
            sender.SetChannel(cmd.ChannelID, cmd.ChannelCheckCode);
            sender.SetUserID(login.FrontUserID);
        } else {
            StartSender(sender, login, cmd.ChannelID, cmd.ChannelCheckCode);
        }
    } else {
        m_MsgWriter.WriteSendEnableRep(cmd.MediaType, cmd.MediaID, login.meeting, login.FrontUserID, 0, sid);
        sender.Stop();
    }
}

// Only logs the answer. PauseRecvMedia has already changed the receiver's state, and the result
// given here does not alter it.
void CMultiAVMP_Impl::OnPauseRep(const MediaCommand& cmd) {
    AVNetLog("OnPauseRecvRep,sessionid = %d,,pause = %d,result = %d,srcuserid = %u,mediaid = %d,mediatype = %d.\n",
             int(GetSessionID()), int(cmd.Pause), int(cmd.Result), cmd.SrcUserID, int(cmd.MediaID),
             int(cmd.MediaType));
}

// Ends the control session but leaves receivers and sources in their lists; the next successful
// login reply requests the streams again.
void CMultiAVMP_Impl::OnBye(const MediaCommand&) {
    AVNetLog("OnBye,sessionid = %d.\n", int(GetSessionID()));
    CloseSession();
    m_bLoggedIn.store(0);
}

}  // namespace WMultiAVMP
