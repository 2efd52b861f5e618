// One video call on loopback through service/servers/av_server.py, between two media transport
// components on one session manager. Participant A sends the camera of a video device
// component (the camera backend in force); participant B receives that stream into a render
// of the remote render manager component, whose raw-data callback gets every decoded picture,
// and B's data sink gets every encoded frame as it arrived. The caller makes the global device
// manager and installs the camera backend before, and keeps both until the call is gone.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av/avdevice/VideoDevice.h"
#include "av/avdevice/VideoRenderManager.h"
#include "av/multiavmp/AVServerPeer.h"
#include "av/multiavmp/MultiAVMPSettings.h"
#include "av/multiavmp/MultiAVMP_Impl.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "keystone/baselib/WTime.h"
#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "support/TestSupport.h"

namespace calltest {

constexpr uint32_t kSender = 1001, kReceiver = 1002;
constexpr uint16_t kApp = 0x0B;
constexpr uint32_t kCheckCode = 0x5EC2E7;
// "{0a0b0c0d-1112-1314-2122-232425262728}"
inline const _GUID kMeeting = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};

// An encoded frame as the receiver delivered it. Header: byte 0 the codec (low bits) and the
// key-frame bit 0x10, byte 1 width / 8, byte 2 height / 8, bytes 3-6 the sender's millisecond
// tick at encoding (little-endian); the H.264 access unit follows.
struct Frame {
    static constexpr size_t kHeaderBytes = 7;
    std::vector<uint8_t> bytes;
    uint32_t arrived = 0;  // B's tick when it came
    bool key() const { return (bytes[0] & 0x10) != 0; }
    int width() const { return bytes[1] * 8; }
    int height() const { return bytes[2] * 8; }
    uint32_t tick() const {
        return uint32_t(bytes[3]) | uint32_t(bytes[4]) << 8 | uint32_t(bytes[5]) << 16 |
               uint32_t(bytes[6]) << 24;
    }
};

// B's data sink: the encoded frames of the stream, in arrival order.
class ReceivedFrames final : public IMediaDataSink {
public:
    void OnMediaData(uint8_t mediaType, uint8_t, uint8_t* data, uint32_t length, uint32_t,
                     uint64_t) override {
        if (mediaType != MULTIAV_MEDIATYPE_VIDEO || length <= Frame::kHeaderBytes) return;
        std::lock_guard<std::mutex> guard(lock_);
        frames_.push_back(Frame{std::vector<uint8_t>(data, data + length), WBASELIB::GetTickCount()});
    }
    std::vector<Frame> copy() {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_.size();
    }

private:
    std::mutex lock_;
    std::vector<Frame> frames_;
};

// A component made through its creation function, released on destruction.
template <class Interface>
class Component {
public:
    Component(FRAMEWORKSDK::INonDelegatingUnknown* object, const _GUID& iid) : object_(object) {
        if (!object_) return;
        object_->NonDelegatingAddRef();
        void* out = nullptr;
        if (object_->NonDelegatingQueryInterface(iid, &out) == S_OK)
            get = static_cast<Interface*>(static_cast<IUnknown*>(out));
    }
    ~Component() {
        if (get) get->Release();
        if (object_) object_->NonDelegatingRelease();
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Interface* get = nullptr;
    FRAMEWORKSDK::INonDelegatingUnknown* object() const { return object_; }

private:
    FRAMEWORKSDK::INonDelegatingUnknown* object_;
};

inline FRAMEWORKSDK::INonDelegatingUnknown* makeTransport(IComponentFactory* factory) {
    HRESULT hr = E_FAIL;
    return WMultiAVMP::CMultiAVMP_Impl::CreateInstance(nullptr, factory, &hr);
}
inline FRAMEWORKSDK::INonDelegatingUnknown* makeVideoDevice(IComponentFactory* factory) {
    HRESULT hr = E_FAIL;
    return WAVDevice::CVideoDevice::CreateInstance(nullptr, factory, &hr);
}
inline FRAMEWORKSDK::INonDelegatingUnknown* makeRenderManager() {
    HRESULT hr = E_FAIL;
    return WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, &hr);
}

// A state message of the server (kind 6 payload): type 2, plr, pld, fplr, bovr, bplr, bpld,
// bfplr (one byte each), u16 receivers counted, u16 kbit/s, u16 sequence, little-endian.
inline std::string stateHex(int bovr, uint16_t seq) {
    char hex[64];
    std::snprintf(hex, sizeof hex, "02000000%02x00000001000000%02x%02x", bovr & 0xFF, seq & 0xFF, seq >> 8);
    return hex;
}

class VideoCall {
public:
    // `deviceFactory` is what the video device is made on (its log); extra arguments go to
    // the server, which enables A's camera stream once A logs in.
    explicit VideoCall(IComponentFactory* deviceFactory, std::vector<std::string> serverArgs = {})
        : server_(withEnable(std::move(serverArgs))),
          device_(makeVideoDevice(deviceFactory), IID_IVideoEncSource),
          renders_(makeRenderManager(), IID_IVideoRenderManager) {}
    ~VideoCall() {
        if (a_) a_->get->Logout();
        if (b_) b_->get->Logout();
        b_.reset();
        a_.reset();
        if (renders_.get && render_) renders_.get->RemoveRender(render_);
        WMultiAVMP::SetMultiAVMPSettings(WMultiAVMP::MultiAVMPSettings{});
    }
    VideoCall(const VideoCall&) = delete;
    VideoCall& operator=(const VideoCall&) = delete;

    // Stores `param` in A's video device, gives B a render in `window` (null: none) whose
    // pictures go to `callback`, logs both in and has B ask for A's camera. With `autoAdjust`
    // A's sender follows the server's states and window sizes. An empty text on success.
    std::string Start(const Video_CapEnc_Param& param, void* window, bool autoAdjust,
                      VideoRenderRawDataCallback callback, void* user) {
        if (!server_.ready()) return "the AV server did not start";
        if (!manager_.started()) return "no session manager";
        if (!device_.get || !renders_.get) return "no video device or render manager";
        WMultiAVMP::MultiAVMPSettings s;
        s.udpListenIp = htonl(INADDR_LOOPBACK);
        WMultiAVMP::SetMultiAVMPSettings(s);
        if (device_.get->SetParam(&param) != S_OK) return "the device refused the settings";
        render_ = renders_.get->AddRender(window, &renderNotify_);
        if (!render_) return "no render";
        renders_.get->SetRawDataCallback(render_, user, callback);
        a_ = std::make_unique<Component<IMultiAVMP>>(makeTransport(&services_), IID_IMultiAVMP);
        b_ = std::make_unique<Component<IMultiAVMP>>(makeTransport(&services_), IID_IMultiAVMP);
        if (!a_->get || !b_->get) return "no media transport";
        if (a_->get->Initialize(nullptr, nullptr, manager_.get()) != S_OK ||
            b_->get->Initialize(nullptr, renders_.get, manager_.get()) != S_OK)
            return "initialize failed";
        if (a_->get->AddSource(MULTIAV_MEDIATYPE_VIDEO, 0, device_.get) != S_OK) return "source refused";
        if (autoAdjust) a_->get->EnableAutoAdjust(MULTIAV_MEDIATYPE_VIDEO, 0, 1);
        const std::string link = server_.link();
        WBASE_NOTIFY na = WBASELIB::MakeFunctionNotify(&LoggedIn, 1, uint64_t(uintptr_t(&loggedIn_))),
                     nb = na;
        if (a_->get->Login(kMeeting, kSender, kCheckCode, kApp, link.c_str(), &na) != S_OK ||
            b_->get->Login(kMeeting, kReceiver, kCheckCode, kApp, link.c_str(), &nb) != S_OK)
            return "login refused";
        if (!kvtest::waitFor([&] { return loggedIn_.load() == 2; }, std::chrono::seconds(10)))
            return "the logins were not answered";
        if (b_->get->StartRecvMedia(kSender, MULTIAV_MEDIATYPE_VIDEO, 0, render_) != S_OK)
            return "receive refused";
        // The receiver the request made takes the sink.
        b_->get->SetDataSink(kSender, 0, MULTIAV_MEDIATYPE_VIDEO, 0, &received);
        return "";
    }

    // Sends A's sender a state message; false when the server had no sender for it.
    bool PushState(int bovr) {
        const std::string answer =
            server_.control(R"({"qos": [1001, 2, 0], "hex": ")" + stateHex(bovr, ++seq_) + "\"}");
        return answer.find("true") != std::string::npos;
    }

    mavtest::AVServerPeer& server() { return server_; }
    IVideoEncSource* source() { return device_.get; }
    WAVDevice::CVideoDevice* device() { return static_cast<WAVDevice::CVideoDevice*>(device_.get); }
    IVideoRenderManager* renders() { return renders_.get; }
    uint32_t render() const { return render_; }
    // The encoder settings A's video device holds now.
    Video_Encoder_Param Encoder() {
        Video_CapEnc_Param p{};
        device_.get->GetParam(&p);
        return p.Encoder;
    }

    ReceivedFrames received;

private:
    static int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) { return 1; }
    // A login result: value 1 logged in.
    static int LoggedIn(uint32_t, uint64_t value, int64_t, uint32_t, uint64_t user) {
        if (value == 1) ++*reinterpret_cast<std::atomic<int>*>(uintptr_t(user));
        return 1;
    }
    static std::vector<std::string> withEnable(std::vector<std::string> args) {
        args.insert(args.begin(), {"--enable", std::to_string(kSender) + ":2:0"});
        return args;
    }

    sessiontest::TestServices services_;
    smtest::Manager manager_{&services_};
    mavtest::AVServerPeer server_;
    Component<IVideoEncSource> device_;
    Component<IVideoRenderManager> renders_;
    WBASE_NOTIFY renderNotify_ = WBASELIB::MakeFunctionNotify(&Ignore, 2, 0);
    uint32_t render_ = 0;
    uint16_t seq_ = 0;
    std::atomic<int> loggedIn_{0};
    std::unique_ptr<Component<IMultiAVMP>> a_, b_;
};

}  // namespace calltest
