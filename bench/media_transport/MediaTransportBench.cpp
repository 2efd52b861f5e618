// The media transport's path from one sender to one receiver through a relaying AV server,
// over loopback UDP with automatic FEC, against the session layer alone doing the same relayed
// transfer in the same run:
//   media: a video source hands 1000-byte samples to component A (sender); the relay passes
//     each AV data unit from A's channel to component B's receive channel; B's data sink
//     takes the reassembled samples;
//   raw: two bare media sessions of the same session manager; one sends 1001-byte payloads
//     (the kind byte and 1000 bytes), the relay passes them to the other.
// Both keep at most kWindow samples in flight. Counters: delivered Mbit/s of sample bytes
// each way and their ratio (goal >= 0.8), p50/p99 one-way latency each way and the added
// p99 (goal < 5 ms beyond the interleave wait of one FEC group, reported beside it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "av/multiavmp/MultiAVMPSettings.h"
#include "av/multiavmp/MultiAVMP_Impl.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoDevice.h"

#include "../sessionmanager/BenchServices.h"
#include "../sessionmanager/BenchSessions.h"
#include "../support/BenchNet.h"
#include "../support/BenchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint16_t kApp = 0x0B;
constexpr uint32_t kSender = 1001, kReceiver = 1002;
constexpr uint32_t kSampleBytes = 1000;
// Samples measured per iteration, and at most this many in flight.
constexpr uint32_t kSamples = 20000;
constexpr uint32_t kWindow = 64;
// A key frame now and then, so that a lost unit costs only a few samples.
constexpr uint32_t kKeyEvery = 60;

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Sequence number and send time inside a sample (after the 7-byte frame header) or a raw
// payload (after the kind byte).
void Stamp(uint8_t* p, uint32_t seq) {
    const int64_t t = NowNs();
    std::memcpy(p, &seq, 4);
    std::memcpy(p + 4, &t, 8);
}

// Arrivals of stamped samples: latency per sequence number, and flow control for the sender.
class Arrivals {
public:
    void Add(const uint8_t* p) {
        uint32_t seq;
        int64_t sent;
        std::memcpy(&seq, p, 4);
        std::memcpy(&sent, p + 4, 8);
        const int64_t now = NowNs();
        std::lock_guard<std::mutex> g(m_);
        if (seq < latencyNs_.size() && latencyNs_[seq] < 0) {
            latencyNs_[seq] = now - sent;
            ++count_;
        }
        highest_ = std::max<int64_t>(highest_, seq);
        cv_.notify_all();
    }
    void Reset(size_t n) {
        std::lock_guard<std::mutex> g(m_);
        latencyNs_.assign(n, -1);
        count_ = 0;
        highest_ = -1;
    }
    // Waits until at most `window` of the first `sent` samples are still out; false after 20 ms
    // without progress (what is still out is taken as lost).
    bool WaitWindow(uint32_t sent, uint32_t window) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, milliseconds(20), [&] { return int64_t(sent) - highest_ - 1 <= int64_t(window); });
    }
    bool WaitHighest(int64_t seq, milliseconds limit = milliseconds(5000)) {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, limit, [&] { return highest_ >= seq; });
    }
    std::vector<int64_t> Latencies(size_t n) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<int64_t> out;
        for (size_t i = 0; i < n && i < latencyNs_.size(); ++i)
            if (latencyNs_[i] >= 0) out.push_back(latencyNs_[i]);
        return out;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<int64_t> latencyNs_;
    size_t count_ = 0;
    int64_t highest_ = -1;
};

// Takes the events of a session manager's sessions on a thread of its own, as an owner of
// sessions does: the manager's notify marks a session, the thread drains its events.
class EventPump {
public:
    explicit EventPump(ISessionManager2* sm) : sm_(sm) {}
    virtual ~EventPump() = default;
    WBASE_NOTIFY Notify() { return WBASELIB::MakeFunctionNotify(&EventPump::Deliver, 1, uint64_t(uintptr_t(this))); }

protected:
    // The derived class starts the thread once it is whole and stops it in its destructor.
    void StartPump() { thread_ = std::thread([this] { Run(); }); }
    void StopPump() {
        {
            std::lock_guard<std::mutex> g(m_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }
    virtual void OnEvent(uint16_t sid, SESSION_EVENT* ev) = 0;
    ISessionManager2* const sm_;

private:
    static int Deliver(uint32_t, uint64_t, int64_t lParam, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<EventPump*>(uintptr_t(user));
        {
            std::lock_guard<std::mutex> g(self->m_);
            self->pending_.insert(uint16_t(lParam));
        }
        self->cv_.notify_all();
        return 1;
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m_);
        while (!stop_) {
            cv_.wait_for(lock, milliseconds(20), [&] { return stop_ || !pending_.empty(); });
            std::set<uint16_t> sids;
            sids.swap(pending_);
            lock.unlock();
            for (uint16_t sid : sids)
                while (SESSION_EVENT* ev = sm_->GetEvent(sid)) {
                    OnEvent(sid, ev);
                    sm_->FreeEvent(sid, ev);
                }
            lock.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::set<uint16_t> pending_;
    bool stop_ = false;
    std::thread thread_;
};

// The server: accepts the sessions of the application and plays the AV server as far as one
// sender and one receiver need it, relaying every kind-5 message from the send channel to
// the receive channel.
class Relay final : public EventPump {
public:
    explicit Relay(ISessionManager2* sm) : EventPump(sm) { StartPump(); }
    ~Relay() override { StopPump(); }
    // The components' stream: send channel 256, receive channel 257.
    static constexpr uint32_t kMediaStream = 256;
    // K of the last AV data unit of the components' stream (bits 8-11 of its head, plus one).
    int LastK() const { return lastK_.load(); }
    // AV data units of the components' stream relayed so far.
    uint64_t MediaUnits() const { return mediaUnits_.load(); }

private:
    void OnEvent(uint16_t sid, SESSION_EVENT* ev) override {
        if (ev->type == SESSION_EVENT_ACCEPTED) Accepted(sid);
        if (ev->type == SESSION_EVENT_DATA) OnData(sid, ev->data, ev->dataLen);
    }
    // Every relayed session gets the buffers and queue limits of the client's video sessions.
    void Accepted(uint16_t sid) {
        for (int param : {4096, 4097, 4101, 4102}) {
            const int32_t value = param == 4096 || param == 4101 ? 131072 : 524288;
            sm_->SetSessionParam(sid, param, reinterpret_cast<const char*>(&value), int(sizeof value));
        }
    }
    void Send(uint16_t sid, const std::string& text) { sm_->Send(sid, const_cast<char*>(text.data()), uint32_t(text.size())); }
    static uint32_t Field(const std::string& text, const char* name) {
        const size_t at = text.find(std::string("<") + name + " val=\"");
        return at == std::string::npos ? 0 : uint32_t(std::stol(text.substr(at + std::strlen(name) + 7)));
    }
    void OnData(uint16_t sid, uint8_t* data, uint32_t length) {
        if (length == 0) return;
        if (data[0] == '<') return OnCommand(sid, std::string(reinterpret_cast<char*>(data), length));
        if (data[0] == 5) {
            auto it = route_.find(sid);
            if (it == route_.end() || length <= 4) return;
            if (sid == streams_[kMediaStream][0]) {
                lastK_.store((data[2] & 15) + 1);
                ++mediaUnits_;
            }
            sm_->Send(it->second, reinterpret_cast<char*>(data), length);
        } else if ((data[0] == 1 || data[0] == 2) && length == 10) {
            // A stream's send channel is even, its receive channel the next odd number.
            const uint32_t channel = uint32_t(data[2]) << 24 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 8 | data[5];
            uint16_t(&ends)[2] = streams_[channel & ~1u];
            ends[data[0] - 1] = sid;
            if (ends[0] && ends[1]) route_[ends[0]] = ends[1];
            char reply[6] = {char(data[0] + 16), 0, 0, 0, 0, 0};
            sm_->Send(sid, reply, sizeof reply);
        }
    }
    void OnCommand(uint16_t sid, const std::string& text) {
        const uint32_t user = Field(text, "FrontUserID");
        if (text.find("id=\"8701\"") != std::string::npos) {
            Send(sid, "<cmd id=\"8702\"><Result val=\"0\" /></cmd>");
            if (user == kSender)
                Send(sid, "<cmd id=\"8705\"><MediaID val=\"0\" /><MediaType val=\"2\" /><Send val=\"1\" />"
                          "<ChannelID val=\"256\" /><ChannelCheckCode val=\"512\" /></cmd>");
        } else if (text.find("id=\"8703\"") != std::string::npos && Field(text, "Recv") == 1) {
            Send(sid, "<cmd id=\"8704\"><MediaID val=\"0\" /><MediaType val=\"2\" /><SrcUserID val=\"" +
                          std::to_string(Field(text, "SrcUserID")) +
                          "\" /><Recv val=\"1\" /><ChannelID val=\"257\" /><ChannelCheckCode val=\"513\" /></cmd>");
        }
    }

    // The relay thread's own: sender and receiver session per stream, and the routes.
    std::map<uint32_t, uint16_t[2]> streams_;
    std::map<uint16_t, uint16_t> route_;
    std::atomic<int> lastK_{0};
    std::atomic<uint64_t> mediaUnits_{0};
};

// A video source that hands each frame to its sinks on the caller's thread.
class Camera final : public IVideoEncSource {
public:
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        *out = iid == IID_IVideoEncSource ? static_cast<IVideoEncSource*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t user) override {
        std::lock_guard<std::mutex> g(m_);
        sink_ = sink;
        user_ = user;
        return S_OK;
    }
    HRESULT RemoveDataSink(IVideoDataSink*) override {
        std::lock_guard<std::mutex> g(m_);
        sink_ = nullptr;
        return S_OK;
    }
    HRESULT SetParam(const Video_CapEnc_Param*) override { return S_OK; }
    HRESULT GetParam(Video_CapEnc_Param*) override { return E_FAIL; }
    HRESULT EnableDataOutput(int) override { return S_OK; }
    HRESULT GetCapabilities(VideoEncSourceCaps*) override { return E_NOTIMPL; }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override { return S_OK; }
    bool Attached() {
        std::lock_guard<std::mutex> g(m_);
        return sink_ != nullptr;
    }
    void Deliver(uint8_t* frame, uint32_t length, bool key) {
        std::lock_guard<std::mutex> g(m_);
        if (sink_) sink_->OnVideoData(user_, frame, length, key ? 1 : 0);
    }

private:
    std::mutex m_;
    IVideoDataSink* sink_ = nullptr;
    uint64_t user_ = 0;
};

class SampleSink final : public IMediaDataSink {
public:
    explicit SampleSink(Arrivals& arrivals) : arrivals_(arrivals) {}
    void OnMediaData(uint8_t, uint8_t, uint8_t* data, uint32_t length, uint32_t, uint64_t) override {
        if (length >= 7 + 12) arrivals_.Add(data + 7);
    }

private:
    Arrivals& arrivals_;
};

class Component {
public:
    explicit Component(IComponentFactory* factory) {
        HRESULT hr = E_FAIL;
        object_ = WMultiAVMP::CMultiAVMP_Impl::CreateInstance(nullptr, factory, &hr);
        object_->NonDelegatingAddRef();
        void* out = nullptr;
        object_->NonDelegatingQueryInterface(IID_IMultiAVMP, &out);
        av = static_cast<IMultiAVMP*>(out);
    }
    ~Component() {
        av->Logout();
        av->Release();
        object_->NonDelegatingRelease();
    }
    IMultiAVMP* av = nullptr;

private:
    FRAMEWORKSDK::INonDelegatingUnknown* object_ = nullptr;
};

static int IgnoreNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

// The raw receiver: takes its session's events on a thread of its own.
class RawReceiver final : public EventPump {
public:
    RawReceiver(ISessionManager2* sm, Arrivals& arrivals) : EventPump(sm), arrivals_(arrivals) { StartPump(); }
    ~RawReceiver() override { StopPump(); }
    bool WaitCreated(uint16_t sid) {
        std::unique_lock<std::mutex> g(m_);
        return done_.wait_for(g, milliseconds(10000), [&] { return created_.count(sid) > 0; });
    }
    bool WaitLoggedIn(uint16_t sid) {
        std::unique_lock<std::mutex> g(m_);
        return done_.wait_for(g, milliseconds(10000), [&] { return loggedIn_.count(sid) > 0; });
    }

private:
    void OnEvent(uint16_t sid, SESSION_EVENT* ev) override {
        if (ev->type == SESSION_EVENT_DATA && ev->dataLen > 12 && ev->data[0] == 5) arrivals_.Add(ev->data + 1);
        const bool reply = ev->type == SESSION_EVENT_DATA && ev->dataLen == 6;
        const bool created = ev->type == SESSION_EVENT_CREATED;
        if (reply || created) {
            std::lock_guard<std::mutex> g(m_);
            (reply ? loggedIn_ : created_).insert(sid);
            done_.notify_all();
        }
    }
    Arrivals& arrivals_;
    std::mutex m_;
    std::condition_variable done_;
    std::set<uint16_t> created_, loggedIn_;
};

struct Result {
    double seconds = 0;
    size_t delivered = 0;
    std::vector<int64_t> latencyNs;
};

// Sends kSamples stamped samples through `send` with the window and waits for the last.
template <class SendFn>
Result Run(Arrivals& arrivals, SendFn send) {
    arrivals.Reset(kSamples + kWindow);
    const auto start = Clock::now();
    for (uint32_t seq = 0; seq < kSamples + kWindow; ++seq) {
        arrivals.WaitWindow(seq, kWindow);
        send(seq);
    }
    arrivals.WaitHighest(kSamples - 1);
    Result r;
    r.seconds = kvbench::secondsSince(start);
    r.latencyNs = arrivals.Latencies(kSamples);
    r.delivered = r.latencyNs.size();
    return r;
}

void BM_MediaTransportAgainstRawSessions(benchmark::State& state) {
    BenchServices services(4000);
    kvbench::Manager server(&services), client(&services);
    Relay relay(server.get());
    const uint16_t tcp = kvbench::FreeLoopbackPort(SOCK_STREAM), udp = kvbench::FreeLoopbackPort(SOCK_DGRAM);
    server->AddTcpListen2(kvbench::Loopback(), tcp, 1);
    server->AddUdpListen2(kvbench::Loopback(), udp, 1);
    WBASE_NOTIFY relayNotify = relay.Notify();
    server->RegisterApplication(kApp, &relayNotify, 0);
    const std::string link = "TCP:127.0.0.1:" + std::to_string(tcp) + ";UDP:127.0.0.1:" + std::to_string(udp);
    const std::string udpLink = "UDP:127.0.0.1:" + std::to_string(udp);

    // The raw ends: two media sessions logged in as sender and receiver channels.
    Arrivals rawArrivals;
    RawReceiver rawEvents(client.get(), rawArrivals);
    WBASE_NOTIFY rawNotify = rawEvents.Notify();
    // Destroyed before the event takers above: both managers stop notifying them first.
    struct StopManagers {
        kvbench::Manager& a;
        kvbench::Manager& b;
        ~StopManagers() {
            a->Stop();
            b->Stop();
        }
    } stopManagers{client, server};
    const uint16_t rawReceiver = client->CreateSession2(udpLink.c_str(), SESSIONTYPE_MEDIA, kApp, &rawNotify, 0);
    const uint16_t rawSender = client->CreateSession2(udpLink.c_str(), SESSIONTYPE_MEDIA, kApp, &rawNotify, 0);
    // Channels 0x300 (send) and 0x301 (receive); the components' stream is 256 and 257.
    char login[10] = {2, 0, 0, 0, 3, 1, 0, 0, 2, 1};
    if (!rawEvents.WaitCreated(rawReceiver) || !rawEvents.WaitCreated(rawSender)) {
        state.SkipWithError("no raw sessions");
        return;
    }
    // The buffers and queue limits the media transport sets on its video sessions.
    for (uint16_t sid : {rawReceiver, rawSender})
        for (int param : {4096, 4097, 4101, 4102}) {
            const int32_t value = param == 4096 || param == 4101 ? 131072 : 524288;
            client->SetSessionParam(sid, param, reinterpret_cast<const char*>(&value), int(sizeof value));
        }
    client->Send(rawReceiver, login, sizeof login);
    login[0] = 1;
    login[5] = 0;
    client->Send(rawSender, login, sizeof login);
    if (!rawEvents.WaitLoggedIn(rawReceiver) || !rawEvents.WaitLoggedIn(rawSender)) {
        state.SkipWithError("raw channels not answered");
        return;
    }

    // The components.
    WMultiAVMP::MultiAVMPSettings settings;
    settings.udpListenIp = kvbench::Loopback();
    WMultiAVMP::SetMultiAVMPSettings(settings);
    Arrivals mediaArrivals;
    SampleSink sink(mediaArrivals);
    Camera camera;
    Component a(&services), b(&services);
    WBASE_NOTIFY ignore = WBASELIB::MakeFunctionNotify(&IgnoreNotify, 1, 0);
    a.av->Initialize(nullptr, nullptr, client.get());
    b.av->Initialize(nullptr, nullptr, client.get());
    a.av->AddSource(2, 0, &camera);
    a.av->Login(_GUID{}, kSender, 1, kApp, link.c_str(), &ignore);
    b.av->Login(_GUID{}, kReceiver, 1, kApp, link.c_str(), &ignore);
    b.av->StartRecvMedia(kSender, 2, 0, 1);
    b.av->SetDataSink(kSender, 0, 2, 0, &sink);
    std::vector<uint8_t> frame(kSampleBytes, 0x5A);
    frame[0] = 0x84;
    // Warm up until samples come through.
    mediaArrivals.Reset(1);
    bool through = false;
    for (int i = 0; i < 1000 && !through; ++i) {
        if (camera.Attached()) {
            Stamp(frame.data() + 7, 0);
            camera.Deliver(frame.data(), kSampleBytes, true);
        }
        through = mediaArrivals.WaitHighest(0, milliseconds(10));
    }
    if (!through) {
        state.SkipWithError("media channels did not come up");
        return;
    }

    std::vector<uint8_t> payload(1 + kSampleBytes, 0x5A);
    payload[0] = 5;
    // The iteration measures both paths back to back, so that a busy moment of the machine
    // weighs on both alike.
    Result raw, media;
    double unitsPerSample = 0;
    auto add = [](Result& total, const Result& r) {
        total.seconds += r.seconds;
        total.delivered += r.delivered;
        total.latencyNs.insert(total.latencyNs.end(), r.latencyNs.begin(), r.latencyNs.end());
    };
    for (auto _ : state) {
        add(raw, Run(rawArrivals, [&](uint32_t seq) {
            Stamp(payload.data() + 1, seq);
            client->Send(rawSender, reinterpret_cast<char*>(payload.data()), uint32_t(payload.size()));
        }));
        const uint64_t unitsBefore = relay.MediaUnits();
        add(media, Run(mediaArrivals, [&](uint32_t seq) {
            Stamp(frame.data() + 7, seq);
            camera.Deliver(frame.data(), kSampleBytes, seq % kKeyEvery == 0);
        }));
        unitsPerSample = double(relay.MediaUnits() - unitsBefore) / double(kSamples + kWindow);
    }
    const double bits = double(kSampleBytes) * 8;
    const double rawMbps = double(raw.delivered) * bits / raw.seconds / 1e6;
    const double mediaMbps = double(media.delivered) * bits / media.seconds / 1e6;
    state.counters["raw_Mbps"] = rawMbps;
    state.counters["media_Mbps"] = mediaMbps;
    state.counters["ratio_vs_raw"] = kvbench::ratioOrZero(mediaMbps, rawMbps);
    state.counters["raw_delivered"] = double(raw.delivered);
    state.counters["media_delivered"] = double(media.delivered);
    const auto r = kvbench::reportPercentiles(state, "raw_latency", raw.latencyNs, "us", 1000);
    const auto m = kvbench::reportPercentiles(state, "media_latency", media.latencyNs, "us", 1000);
    state.counters["added_p50_ms"] = (m.p50 - r.p50) / 1000;
    state.counters["added_p99_ms"] = (m.p99 - r.p99) / 1000;
    // Packets per sample on the wire: the raw path sends one; the media path adds the FEC
    // repair frames and the sample framing.
    state.counters["media_units_per_sample"] = unitsPerSample;
    // Loopback is bound by packets, not bytes: the packets the media path moved per second
    // against the raw path's, which tells the transport's own cost from the repair frames'.
    state.counters["units_ratio_vs_raw"] = kvbench::ratioOrZero(mediaMbps * unitsPerSample, rawMbps);
    // The interleave holds a group until its last frame: K frames of about one sample each,
    // at the rate measured.
    state.counters["fec_k"] = relay.LastK();
    state.counters["group_wait_ms"] =
        media.delivered ? double(relay.LastK()) * media.seconds / double(media.delivered) * 1000 : 0;
    WMultiAVMP::SetMultiAVMPSettings(WMultiAVMP::MultiAVMPSettings{});
}

BENCHMARK(BM_MediaTransportAgainstRawSessions)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
