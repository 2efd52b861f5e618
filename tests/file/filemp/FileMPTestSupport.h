// Shared pieces of the file-transfer tests: a session manager double that records every
// session and payload and raises the events a test scripts, the test thread as the main
// thread (a synthetic hand-off pumped while waiting), the buffer pool and factory a component
// takes, a recorder of transfer notifications, hand-built message bytes, and local files.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/StubComponentFactory.h"
#include "file/filemp/FileMP.h"
#include "file/filemp/FileMPSettings.h"
#include "file/filemp/IFileMP2.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/MemoryAllocator.h"
#include "keystone/sessionmanager/ISessionManager.h"
#include "platform/MainThreadPost.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace filetest {

using std::chrono::milliseconds;

// --- bytes --------------------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// Little-endian message builder: Msg().u16(0x1410).u16(0).text("url").
struct Msg {
    Bytes b;
    Msg& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Msg& u16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Msg& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Msg& raw(const Bytes& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Msg& raw(const std::string& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // A counted text: its length with the zero byte, the bytes and the zero.
    Msg& text(const std::string& v) {
        u16(uint16_t(v.size() + 1));
        raw(v);
        return u8(0);
    }
    operator Bytes() const { return b; }
};

inline uint16_t Id(const Bytes& m) {
    return m.size() >= 2 ? uint16_t(m[0] | m[1] << 8) : 0;
}
inline uint32_t U32(const Bytes& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}
inline uint16_t U16(const Bytes& m, size_t at) {
    return uint16_t(m[at] | m[at + 1] << 8);
}

// Server messages, by hand from the wire layouts.
// SendLoginRep: id | result (2) | n (2) | URL (n).
inline Bytes SendLoginRep(uint16_t result, const std::string& url) {
    return Msg().u16(0x1410).u16(result).text(url);
}
// RecvLoginRep: id | result (2) | total (4) | count (2) | n (2) | URL (n).
inline Bytes RecvLoginRep(uint16_t result, uint32_t total, uint16_t count, const std::string& url) {
    return Msg().u16(0x1411).u16(result).u32(total).u16(count).text(url);
}
// SendRep: id | result (2) | index (2) | file id (4) | key (4).
inline Bytes SendRep(uint16_t result, uint16_t index, uint32_t fileId, uint32_t key) {
    return Msg().u16(0x1414).u16(result).u16(index).u32(fileId).u32(key);
}
// RecvRep: id | result (2) | index (2) | file id (4) | key (4) | size (4) | compressed (1) |
// main (1) | n (2) | name (n).
inline Bytes RecvRep(uint16_t result, uint16_t index, uint32_t fileId, uint32_t key, uint32_t size,
                     uint8_t compressed, const std::string& name) {
    return Msg()
        .u16(0x1415)
        .u16(result)
        .u16(index)
        .u32(fileId)
        .u32(key)
        .u32(size)
        .u8(compressed)
        .u8(0)
        .text(name);
}
// FileSeek: id | file id (4) | offset (4).
inline Bytes FileSeek(uint32_t fileId, uint32_t offset) {
    return Msg().u16(0x1422).u32(fileId).u32(offset);
}
// SendOK / RecvOK: id | file id (4).
inline Bytes SendOK(uint32_t fileId) {
    return Msg().u16(0x1423).u32(fileId);
}
inline Bytes RecvOK(uint32_t fileId) {
    return Msg().u16(0x1424).u32(fileId);
}
// FileData: id | file id (4) | offset (4) | n (4) | bytes.
inline Bytes FileData(uint32_t fileId, uint32_t offset, const Bytes& data) {
    return Msg().u16(0x1425).u32(fileId).u32(offset).u32(uint32_t(data.size())).raw(data);
}
inline Bytes Bye() {
    return Msg().u16(0x1402).u16(0);
}

// --- local files ----------------------------------------------------------------------------

// Bytes of a test file: byte i is (i * 31 + seed) & 0xFF, with a little variation per block.
inline Bytes Pattern(size_t size, uint32_t seed = 1) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 31 + seed + (i >> 12)) & 0xFF);
    return b;
}
inline bool WriteFile(const std::string& path, const Bytes& data) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) platform::makeDirs(path.substr(0, slash));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(out);
}
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}
inline std::wstring Wide(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// --- the session manager double --------------------------------------------------------------

// Records sessions and payloads; events are raised by the test (from its own thread, as a
// session-manager thread would: queued first, then the session's notify record is called).
// Send answers 0 unless a test installs an answer function. Thread-safe.
class SessionManagerDouble final : public ISessionManager {
public:
    struct Created {
        uint16_t id;
        std::string link;
        uint16_t app;
        WBASE_NOTIFY notify;
    };
    struct Sent {
        uint16_t session;
        Bytes bytes;
        HRESULT answer;
    };

    ~SessionManagerDouble() {
        for (auto& q : queues_)
            for (SESSION_EVENT* e : q.second) Delete(e);
    }

    // (session, payload) -> Send's answer; null restores "always 0".
    void SetSendAnswer(std::function<HRESULT(uint16_t, const Bytes&)> answer) {
        std::lock_guard<std::mutex> g(m_);
        answer_ = std::move(answer);
    }
    void RefuseCreate(bool refuse) {
        std::lock_guard<std::mutex> g(m_);
        refuseCreate_ = refuse;
    }
    std::vector<Created> CreatedSessions() {
        std::lock_guard<std::mutex> g(m_);
        return created_;
    }
    // The id of the n-th session created, 0 when there is none yet.
    uint16_t SessionAt(size_t n) {
        std::lock_guard<std::mutex> g(m_);
        return n < created_.size() ? created_[n].id : 0;
    }
    size_t SessionCount() {
        std::lock_guard<std::mutex> g(m_);
        return created_.size();
    }
    std::vector<uint16_t> Closed() {
        std::lock_guard<std::mutex> g(m_);
        return closed_;
    }
    bool IsClosed(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        return std::find(closed_.begin(), closed_.end(), sid) != closed_.end();
    }
    std::pair<uint64_t, uint64_t> UserData(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        return userData_[sid];
    }
    // Payloads sent (answered 0) on `sid` (0: any) with message id `id` (0: any), in order.
    std::vector<Bytes> Taken(uint16_t sid = 0, uint16_t id = 0) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Bytes> out;
        for (const Sent& s : sent_)
            if (s.answer == S_OK && (sid == 0 || s.session == sid) && (id == 0 || Id(s.bytes) == id))
                out.push_back(s.bytes);
        return out;
    }
    // Events of `sid` raised and not yet taken with GetEvent.
    size_t Pending(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        auto it = queues_.find(sid);
        return it == queues_.end() ? 0 : it->second.size();
    }
    // Every Send call, refused ones included.
    std::vector<Sent> Calls() {
        std::lock_guard<std::mutex> g(m_);
        return sent_;
    }

    // Queues an event of `sid` and calls its notify record.
    void Raise(uint16_t sid, uint32_t type, const Bytes& data = {}) {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> g(m_);
            auto* e = new SESSION_EVENT{};
            e->type = type;
            e->sessionId = sid;
            if (!data.empty()) {
                e->data = new uint8_t[data.size()];
                std::memcpy(e->data, data.data(), data.size());
                e->dataLen = uint32_t(data.size());
            }
            e->userData1 = userData_[sid].first;
            e->userData2 = userData_[sid].second;
            queues_[sid].push_back(e);
            for (const Created& c : created_)
                if (c.id == sid) notify = c.notify;
        }
        WBASELIB::DeliverNotify(notify, type, sid);
    }
    void Data(uint16_t sid, const Bytes& payload) { Raise(sid, SESSION_EVENT_DATA, payload); }

    uint16_t CreateSession(const char* addrLink, SESSIONTYPE, uint16_t dstAppId,
                           WBASE_NOTIFY* notify) override {
        std::lock_guard<std::mutex> g(m_);
        if (refuseCreate_) return 0;
        const uint16_t id = nextId_++;
        created_.push_back({id, addrLink ? addrLink : "", dstAppId, notify ? *notify : WBASE_NOTIFY{}});
        return id;
    }
    HRESULT Send(uint16_t sessionId, char* data, uint32_t length) override {
        const Bytes bytes(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
        std::lock_guard<std::mutex> g(m_);
        const HRESULT hr = answer_ ? answer_(sessionId, bytes) : S_OK;
        sent_.push_back({sessionId, bytes, hr});
        return hr;
    }
    HRESULT SetUserData(uint16_t sessionId, uint64_t value1, uint64_t value2) override {
        std::lock_guard<std::mutex> g(m_);
        userData_[sessionId] = {value1, value2};
        return S_OK;
    }
    SESSION_EVENT* GetEvent(uint16_t sessionId) override {
        std::lock_guard<std::mutex> g(m_);
        auto& q = queues_[sessionId];
        if (q.empty()) return nullptr;
        SESSION_EVENT* e = q.front();
        q.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* event) override {
        Delete(event);
        return S_OK;
    }
    HRESULT CloseSession(uint16_t sessionId) override {
        std::lock_guard<std::mutex> g(m_);
        closed_.push_back(sessionId);
        for (SESSION_EVENT* e : queues_[sessionId]) Delete(e);
        queues_.erase(sessionId);
        for (Created& c : created_)
            if (c.id == sessionId) c.notify = WBASE_NOTIFY{};
        return S_OK;
    }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_ISessionManager ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_NOTIMPL; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetAddrLink(char*, uint32_t*, signed char, signed char) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_NOTIMPL; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_FAIL; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_FAIL; }

private:
    static void Delete(SESSION_EVENT* e) {
        if (!e) return;
        delete[] e->data;
        delete e;
    }

    std::mutex m_;
    std::function<HRESULT(uint16_t, const Bytes&)> answer_;
    bool refuseCreate_ = false;
    uint16_t nextId_ = 101;
    std::vector<Created> created_;
    std::vector<Sent> sent_;
    std::vector<uint16_t> closed_;
    std::map<uint16_t, std::pair<uint64_t, uint64_t>> userData_;
    std::map<uint16_t, std::deque<SESSION_EVENT*>> queues_;
};

// --- the component's surroundings -------------------------------------------------------------

// The factory a component is created with: it hands out the buffer pool.
class TestFactory final : public kvtest::StubComponentFactory {
public:
    TestFactory() : pool_(new CMemoryAllocator(nullptr, nullptr)) {
        pool_->NonDelegatingAddRef();
        pool_->Init2(128, 0x800000, 10);
    }
    ~TestFactory() { pool_->NonDelegatingRelease(); }
    TestFactory(const TestFactory&) = delete;
    TestFactory& operator=(const TestFactory&) = delete;
    IMemoryAllocator* pool() { return pool_; }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IMemoryAllocator) return pool_->NonDelegatingQueryInterface(iid, out);
        *out = nullptr;
        return E_NOINTERFACE;
    }

private:
    CMemoryAllocator* pool_;
};

// One notification a transfer delivered.
struct Event {
    uint32_t event;
    uint32_t transfer;
    uint32_t index;
    std::chrono::steady_clock::time_point at;
};

// Records every notification (from any thread).
class EventLog {
public:
    WBASE_NOTIFY Notify(uint32_t msgId = 77) {
        return WBASELIB::MakeFunctionNotify(&EventLog::Deliver, msgId, reinterpret_cast<uint64_t>(this));
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    std::vector<Event> Of(uint32_t event) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Event> out;
        for (const Event& e : events_)
            if (e.event == event) out.push_back(e);
        return out;
    }
    size_t Count(uint32_t event) { return Of(event).size(); }
    uint32_t LastMsgId() {
        std::lock_guard<std::mutex> g(m_);
        return lastMsgId_;
    }

private:
    static int Deliver(uint32_t msgId, uint64_t event, int64_t transfer, uint32_t index, uint64_t user) {
        auto* self = reinterpret_cast<EventLog*>(user);
        std::lock_guard<std::mutex> g(self->m_);
        self->lastMsgId_ = msgId;
        self->events_.push_back(
            {uint32_t(event), uint32_t(transfer), index, std::chrono::steady_clock::now()});
        return 1;
    }
    std::mutex m_;
    std::vector<Event> events_;
    uint32_t lastMsgId_ = 0;
};

// The test thread acts as the main thread: the hand-off runs what was posted while a test
// waits.
class MainThread {
public:
    MainThread() { platform::setMainThreadPost(&post_); }
    ~MainThread() {
        post_.runPending();
        platform::setMainThreadPost(nullptr);
    }
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    // Runs posted work until `pred` holds or `limit` passes.
    bool Until(const std::function<bool()>& pred, milliseconds limit = milliseconds(10000)) {
        return kvtest::waitFor(
            [&] {
                post_.runPending();
                return pred();
            },
            limit, milliseconds(1));
    }
    // Runs posted work for `span` and tells whether `fault` never held meanwhile.
    bool Never(const std::function<bool()>& fault, milliseconds span) {
        return kvtest::neverWithin(
            [&] {
                post_.runPending();
                return fault();
            },
            span);
    }
    int RunPending() { return post_.runPending(); }

private:
    platform::SyntheticMainThreadPost post_;
};

// Short times for the tests; the defaults come back at the end of the scope.
class ShortTimes {
public:
    explicit ShortTimes(FileMPSettings s = Quick()) { SetFileMPSettings(s); }
    ~ShortTimes() { SetFileMPSettings(FileMPSettings{}); }
    static FileMPSettings Quick() {
        FileMPSettings s;
        s.workerWaitMs = 20;
        return s;
    }
};

// A file-transfer component made through its creation function, initialised with the double.
class Component {
public:
    Component(ISessionManager* sm, IComponentFactory* factory, bool initialize = true) {
        HRESULT hr = E_FAIL;
        FRAMEWORKSDK::INonDelegatingUnknown* object = CFileMP::CreateInstance(nullptr, factory, &hr);
        if (!object) return;
        object->NonDelegatingAddRef();
        void* out = nullptr;
        if (object->NonDelegatingQueryInterface(IID_IFileMP2, &out) == S_OK)
            mp_ = static_cast<IFileMP2*>(static_cast<IUnknown*>(out));
        object->NonDelegatingRelease();
        if (mp_ && initialize) initialized_ = mp_->Initialize(sm) == S_OK;
    }
    ~Component() {
        if (mp_) mp_->Release();
    }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    bool ready() const { return mp_ && initialized_; }
    IFileMP2* operator->() const { return mp_; }
    IFileMP2* get() const { return mp_; }

private:
    IFileMP2* mp_ = nullptr;
    bool initialized_ = false;
};

}  // namespace filetest
