// What the video area's tests share: the meeting's real data container with its participant
// list, in which the media components are the ones a test gives it (a recording stand-in of
// the media transport, since reception against a media server belongs to the engine's tests;
// the real remote render manager; a preview render manager); a capture of the debug log;
// I420 frames; and grabs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av/avdevice/VideoRenderManager.h"
#include "core/container/ConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IMultiAVMP.h"
#include "interfaces/IVideoRenderManager.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "ui/meeting/CVideoUI.h"
#include "ui/meeting/VideoImageManager.h"

namespace videorig {

// Runs the event loop until `pred` holds, at most `limitMs`.
inline bool spinUntil(const std::function<bool()>& pred, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The media transport as the area drives it: every call recorded as text.
class RecordingAVMP final : public IMultiAVMP {
public:
    HRESULT startResult = S_OK;
    uint32_t mixer = 0;

    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    // The calls that begin with `prefix`.
    std::vector<std::string> only(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.clear();
    }
    IMediaDataSink* sinkOf(uint32_t user, uint8_t media) {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& s : sinks_)
            if (s.user == user && s.media == media) return s.sink;
        return nullptr;
    }

    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, IUnknown*, IUnknown*) override { return S_OK; }
    HRESULT Login(const _GUID&, uint32_t, uint32_t, uint16_t, const char*, WBASE_NOTIFY*) override {
        return S_OK;
    }
    HRESULT Logout() override { return S_OK; }
    HRESULT AddSource(uint8_t, uint8_t, IUnknown*) override { return S_OK; }
    HRESULT RemoveSource(uint8_t, uint8_t) override { return S_OK; }
    HRESULT RemoveAllSource() override { return S_OK; }
    HRESULT EnableAutoAdjust(uint8_t, uint8_t, int8_t) override { return S_OK; }
    HRESULT SetVideoSourceMaxParam(uint8_t, const VideoMaxParam*) override { return S_OK; }
    HRESULT EnableSend(uint8_t, uint8_t, int8_t) override { return S_OK; }
    HRESULT StartRecvMedia(uint32_t user, uint8_t type, uint8_t media, uint32_t target) override {
        add("StartRecvMedia(" + join({user, type, media, target}) + ")");
        return startResult;
    }
    HRESULT StopRecvMedia(uint32_t user, uint8_t type, uint8_t media) override {
        add("StopRecvMedia(" + join({user, type, media}) + ")");
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
            if (it->user == user && it->media == media) {
                sinks_.erase(it);
                break;
            }
        return S_OK;
    }
    HRESULT PauseRecvMedia(uint32_t user, uint8_t type, uint8_t media, int8_t pause) override {
        add("PauseRecvMedia(" + join({user, type, media, uint32_t(pause)}) + ")");
        return S_OK;
    }
    HRESULT SetDataSink(uint32_t user, uint64_t value, uint8_t type, uint8_t media,
                        IMediaDataSink* sink) override {
        add("SetDataSink(" + join({user, uint32_t(value), type, media}) + ")");
        std::lock_guard<std::mutex> guard(lock_);
        sinks_.push_back({user, media, sink});
        return S_OK;
    }
    HRESULT GetMixerUserID(uint32_t& out) override {
        out = mixer;
        return S_OK;
    }
    HRESULT GetQosState(MULTIAV_QOSSTATE*) override { return E_FAIL; }
    HRESULT EnableReuseUdpPort(int8_t) override { return S_OK; }

private:
    struct Sink {
        uint32_t user;
        uint8_t media;
        IMediaDataSink* sink;
    };
    static std::string join(std::initializer_list<uint32_t> values) {
        std::string out;
        for (uint32_t v : values) out += (out.empty() ? "" : ",") + std::to_string(v);
        return out;
    }
    void add(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(call);
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<Sink> sinks_;
};

// A remote render manager component, the one the device module makes.
class RealRenders {
public:
    RealRenders() {
        HRESULT result = E_FAIL;
        unknown_ = WAVDevice::CVideoRenderManager::CreateInstance(nullptr, nullptr, &result);
        if (unknown_ && result == S_OK)
            unknown_->NonDelegatingQueryInterface(IID_IVideoRenderManager,
                                                  reinterpret_cast<void**>(&renders_));
    }
    ~RealRenders() {
        if (renders_) renders_->Release();
    }
    RealRenders(const RealRenders&) = delete;
    RealRenders& operator=(const RealRenders&) = delete;
    IVideoRenderManager* get() const { return renders_; }

private:
    FRAMEWORKSDK::INonDelegatingUnknown* unknown_ = nullptr;
    IVideoRenderManager* renders_ = nullptr;
};

// The real container with the components a test hands it. StopRecvVideo stops the stream on
// the media transport, as the container does with its own.
class VideoContainer : public CConfDataContainer {
public:
    IMultiAVMP* media = nullptr;
    IVideoRenderManager* remote = nullptr;
    std::vector<IVideoRenderManager*> previews;
    std::vector<int> startedCameras;

    IMultiAVMP* GetMultiAVMP() override { return media; }
    IVideoRenderManager* GetVideoRenderManager() override { return remote; }
    IVideoRenderManager* GetLocalVideoRender(int channel) override {
        if (previews.empty()) return nullptr;
        if (channel < 0 || channel >= int(previews.size())) channel = 0;
        return previews[size_t(channel)];
    }
    int GetVideoDeviceCount() override { return int(previews.size()); }
    void StopRecvVideo(uint32_t user, uint8_t channel) override {
        if (media) media->StopRecvMedia(user, MULTIAV_MEDIATYPE_VIDEO, channel);
    }
    bool StartVideoDevices(uint8_t channel) override {
        startedCameras.push_back(channel);
        return true;
    }

    // A participant in the list; `local` makes him the local user.
    void addUser(uint32_t id, const std::wstring& name, bool local = false, uint8_t right = 0,
                 uint8_t dataState = 0) {
        IUserManager* users = GetUserManager();
        RoomUserInfo user;
        user.UserID = id;
        user.DisplayName = name;
        user.Right = right;
        user.DataState = dataState;
        users->AddUser(user);
        if (local) users->SetLocalUserID(id);
    }
    void setUser(uint32_t id, uint8_t right, uint8_t dataState) {
        RoomUserInfo user;
        ASSERT_TRUE(GetUserManager()->GetUser(id, user));
        user.Right = right;
        user.DataState = dataState;
        GetUserManager()->ModifyUser(id, user);
    }
};

// A video area over the real container with a recording media transport, the real remote
// render manager and a second one as the local preview; the local user is 1 ("Me").
struct AreaRig {
    AreaRig() {
        container.media = &media;
        container.remote = remote.get();
        container.previews = {preview.get()};
        container.addUser(1, L"Me", true);
        area = std::make_unique<CMultiVideoUI>();
        area->setContainer(&container);
        area->resize(800, 600);
        VideoImageManager::instance()->setInMeeting(true);
    }
    ~AreaRig() {
        area.reset();
        VideoImageManager::instance()->setInMeeting(false);
    }
    AreaRig(const AreaRig&) = delete;
    AreaRig& operator=(const AreaRig&) = delete;

    // Participants first .. first + n - 1, each with a tile of camera 0, in that order.
    void addRemotes(uint32_t first, int n) {
        for (int i = 0; i < n; ++i) {
            const uint32_t id = first + uint32_t(i);
            RoomUserInfo known;
            if (!container.GetUserManager()->GetUser(id, known))
                container.addUser(id, L"User " + std::to_wstring(id));
            ASSERT_TRUE(area->AddVideo(id, 0)) << id;
        }
    }
    std::vector<uint32_t> order() const {
        std::vector<uint32_t> ids;
        for (CVideoUI* tile : area->videos()) ids.push_back(tile->GetUserID());
        return ids;
    }

    RealRenders remote;
    RealRenders preview;
    RecordingAVMP media;
    VideoContainer container;
    std::unique_ptr<CMultiVideoUI> area;
};

// Debug lines of the process while it lives; safe from any thread.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard<std::mutex> guard(staticLock());
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() {
        std::lock_guard<std::mutex> guard(staticLock());
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<QString> lines() {
        std::lock_guard<std::mutex> guard(staticLock());
        return lines_;
    }
    int count(const QString& part) {
        int n = 0;
        for (const QString& l : lines())
            if (l.contains(part)) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(staticLock());
        lines_.clear();
    }

private:
    static std::mutex& staticLock() {
        static std::mutex lock;
        return lock;
    }
    static LogCapture*& current() {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        std::lock_guard<std::mutex> guard(staticLock());
        if (current()) current()->lines_.push_back(text);
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<QString> lines_;
};

inline tagBITMAPINFOHEADER i420Header(int w, int h) {
    tagBITMAPINFOHEADER f{};
    f.biSize = 40;
    f.biWidth = w;
    f.biHeight = h;
    f.biPlanes = 3;
    f.biBitCount = 12;
    f.biCompression = MakeFourCC("I420");
    return f;
}

// The bytes of a w x h I420 frame of one colour (Y, U, V), laid out as the engine hands it.
inline std::vector<uint8_t> solidI420(int w, int h, uint8_t y, uint8_t u, uint8_t v) {
    const size_t luma = size_t(w) * size_t(h);
    const size_t chroma = size_t((w + 1) / 2) * size_t((h + 1) / 2);
    std::vector<uint8_t> f(luma + 2 * chroma);
    std::fill(f.begin(), f.begin() + long(luma), y);
    std::fill(f.begin() + long(luma), f.begin() + long(luma + chroma), u);
    std::fill(f.begin() + long(luma + chroma), f.end(), v);
    return f;
}

// What a BT.601 limited-range (Y, U, V) shows as, the conversion every decoder of the service's
// streams makes (R = 1.164 (Y - 16) + 1.596 (V - 128), and so on), rounded and clamped.
inline QRgb bt601(int y, int u, int v) {
    const double c = 1.164 * (y - 16);
    const auto clamp = [](double x) { return int(std::lround(std::min(255.0, std::max(0.0, x)))); };
    return qRgb(clamp(c + 1.596 * (v - 128)), clamp(c - 0.391 * (u - 128) - 0.813 * (v - 128)),
                clamp(c + 2.018 * (u - 128)));
}

// Distinct colours as (Y, U, V), one per tile of the screenshots.
struct Colour {
    uint8_t y, u, v;
    QRgb rgb() const { return bt601(y, u, v); }
};
inline const std::vector<Colour>& colours() {
    static const std::vector<Colour> list = {
        {82, 90, 240},   {145, 54, 34},   {41, 240, 110},  {210, 16, 146}, {170, 166, 16},
        {107, 202, 222}, {200, 128, 128}, {126, 128, 128}, {61, 110, 182}, {120, 70, 150},
        {90, 180, 100},  {180, 100, 90},  {60, 140, 140},
    };
    return list;
}

inline bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline int notifyCount(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

}  // namespace videorig
