// The media transport component on doubles: the session manager double, manual timers, the
// device doubles, a recording "avnet" log and a notify that records each login outcome with
// the thread it came on. Shared by the component's unit tests.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "av/avqos/QosTestSupport.h"
#include "av/multiavmp/AVNetLog.h"
#include "av/multiavmp/FakeSessionManager.h"
#include "av/multiavmp/MediaDoubles.h"
#include "av/multiavmp/MultiAVMP_Impl.h"
#include "av/multiavmp/TestTimers.h"
#include "support/TestSupport.h"

namespace mavtest {

// Installs a recording log as "avnet" for the scope.
class ScopedAVNetLog {
public:
    ScopedAVNetLog() { WMultiAVMP::g_pAVNetLog.store(&log); }
    ~ScopedAVNetLog() { WMultiAVMP::g_pAVNetLog.store(nullptr); }
    qostest::RecordingLog log;
};

// Login outcomes as the notify delivered them.
class NotifyRecorder {
public:
    struct Call {
        uint32_t msgId;
        uint64_t value;
        pthread_t thread;
    };
    static constexpr uint32_t kMsgId = 0x4F01;

    WBASE_NOTIFY Notify() { return WBASELIB::MakeFunctionNotify(&NotifyRecorder::Deliver, kMsgId, uint64_t(uintptr_t(this))); }
    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }

private:
    static int Deliver(uint32_t msgId, uint64_t wParam, int64_t, uint32_t, uint64_t user) {
        auto* self = reinterpret_cast<NotifyRecorder*>(uintptr_t(user));
        std::lock_guard<std::mutex> g(self->m_);
        self->calls_.push_back({msgId, wParam, pthread_self()});
        return 1;
    }
    std::mutex m_;
    std::vector<Call> calls_;
};

// "{0a0b0c0d-1112-1314-2122-232425262728}" is the meeting of every test.
inline const _GUID kMeeting = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
inline const char kMeetingText[] = "{0a0b0c0d-1112-1314-2122-232425262728}";

inline std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

// A component made through its creation function on `factory`, released on destruction.
class ComponentHolder {
public:
    explicit ComponentHolder(IComponentFactory* factory) {
        HRESULT hr = E_FAIL;
        object_ = WMultiAVMP::CMultiAVMP_Impl::CreateInstance(nullptr, factory, &hr);
        EXPECT_EQ(hr, S_OK);
        if (!object_) return;
        object_->NonDelegatingAddRef();
        void* out = nullptr;
        EXPECT_EQ(object_->NonDelegatingQueryInterface(IID_IMultiAVMP, &out), S_OK);
        av = static_cast<IMultiAVMP*>(out);
        impl = static_cast<WMultiAVMP::CMultiAVMP_Impl*>(av);
    }
    ~ComponentHolder() {
        if (av) av->Release();
        if (object_) object_->NonDelegatingRelease();
    }
    ComponentHolder(const ComponentHolder&) = delete;
    ComponentHolder& operator=(const ComponentHolder&) = delete;

    IMultiAVMP* av = nullptr;
    WMultiAVMP::CMultiAVMP_Impl* impl = nullptr;

private:
    FRAMEWORKSDK::INonDelegatingUnknown* object_ = nullptr;
};

// The component made through its creation function and initialised on the doubles.
class ComponentRig {
public:
    static constexpr uint32_t kUser = 1001;
    static constexpr uint32_t kCheck = 0x5EC2E7;
    static constexpr uint16_t kApp = 0x2A;
    static constexpr const char* kLink = "HTTP:10.0.0.1:80;TCP:10.0.0.1:8000;UDP:10.0.0.1:8001";
    static constexpr const char* kMediaLink = "TCP:10.0.0.1:8000;UDP:10.0.0.1:8001";

    ComponentRig() : factory(&timers), holder(&factory), av(holder.av), impl(holder.impl) {}
    ComponentRig(const ComponentRig&) = delete;
    ComponentRig& operator=(const ComponentRig&) = delete;

    HRESULT Initialize() { return av->Initialize(&audio, &renders, &sm); }
    HRESULT Login() {
        WBASE_NOTIFY n = notify.Notify();
        return av->Login(kMeeting, kUser, kCheck, kApp, kLink, &n);
    }
    uint16_t Control() { return sm.Newest(SESSIONTYPE_CONTROL).id; }
    // Logs in and answers the login with `result`; the control session's id.
    uint16_t LoggedIn(int result = 0) {
        EXPECT_EQ(Initialize(), S_OK);
        EXPECT_EQ(Login(), S_OK);
        const uint16_t control = Control();
        sm.Created(control);
        EXPECT_TRUE(kvtest::waitFor([&] { return !sm.SentOn(control).empty(); }));
        sm.Data(control, "<cmd id=\"8702\"><Result val=\"" + std::to_string(result) +
                             "\"/><MixerUserID val=\"77\"/></cmd>");
        EXPECT_TRUE(kvtest::waitFor([&] { return !notify.Calls().empty(); }));
        return control;
    }
    // The commands sent on the control session with id `id`.
    std::vector<std::string> Commands(uint16_t control, int id) {
        std::vector<std::string> out;
        const std::string head = "<cmd id=\"" + std::to_string(id) + "\">";
        for (const std::string& t : sm.TextsOn(control))
            if (t.compare(0, head.size(), head) == 0) out.push_back(t);
        return out;
    }

    FakeSessionManager sm;
    ManualTimers timers;
    TestFactory factory;
    FakeAudioDevice audio;
    FakeRenderManager renders;
    NotifyRecorder notify;
    ComponentHolder holder;
    IMultiAVMP* const av;
    WMultiAVMP::CMultiAVMP_Impl* const impl;
};

}  // namespace mavtest
