// A session manager double for the media transport: sessions are ids with the arguments
// they were made with; the test raises their events (created, data, closed, ...) and reads
// what was sent on each. Listens on ports a test marks taken are refused. Every operation
// may be called from any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "keystone/sessionmanager/ISessionManager2.h"

namespace mavtest {

// CreateSession2 stores a session with its notify, Raise queues an event under the session's id
// and calls that notify, and the component then fetches the event with GetEvent and hands it back
// through FreeEvent. One mutex guards all state, and the reading methods return copies, so a test
// can look at them while other threads go on. Closed sessions stay in the map with a flag, which
// lets a test inspect them afterwards.
class FakeSessionManager final : public ISessionManager2 {
public:
    // Id 0 means that no such session exists, since CreateSession2 returns 0 only for a failure.
    struct SessionRecord {
        uint16_t id = 0;
        std::string link;
        SESSIONTYPE type = SESSIONTYPE_CONTROL;
        uint16_t app = 0;
        WBASE_NOTIFY notify{};
        uint32_t listen = 0;
        bool closed = false;
        bool tcp = false;
        std::map<int, int32_t> params;
    };
    // One Send call, with the bytes copied because the caller's buffer may change afterwards.
    struct Sent {
        uint16_t session;
        std::vector<uint8_t> bytes;
    };

    // Frees events that were queued but never fetched. No lock is taken, so the threads using the
    // manager must have ended by now.
    ~FakeSessionManager() {
        for (auto& q : queues_)
            for (SESSION_EVENT* e : q.second) free(e);
    }

    // --- what the test steers ---------------------------------------------------------
    void TakePort(uint16_t port) {
        std::lock_guard<std::mutex> g(m_);
        // Affects later listen attempts only; a listen already open on this port stays open.
        taken_.insert(port);
    }
    void FailCreate(bool fail) {
        std::lock_guard<std::mutex> g(m_);
        // While set, CreateSession2 returns 0 but still counts the call.
        failCreate_ = fail;
    }
    // Sessions made from now on report TCP (true) or UDP in GetSessionInfo.
    void NewSessionsTcp(bool tcp) {
        std::lock_guard<std::mutex> g(m_);
        tcpSessions_ = tcp;
    }
    // Queues an event and announces it through the session's notify, as the manager does.
    void Raise(uint16_t sid, uint32_t type, const std::vector<uint8_t>& data = {}, uint16_t eventSid = 0) {
        // The notify is copied under the lock and called after it is released. Its receiver may
        // call GetEvent at once, and the mutex is not recursive, so calling it inside the block
        // could deadlock.
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> g(m_);
            // The payload is held in the same block as the event, past its end.
            auto* e = static_cast<SESSION_EVENT*>(malloc(sizeof(SESSION_EVENT) + data.size() + 1));
            *e = SESSION_EVENT{};
            e->type = type;
            // A non-zero eventSid makes the event name another session than the queue it lies in:
            // Raise(0x100, type, {}, 0x101) queues under 0x100 an event that says 0x101.
            e->sessionId = eventSid ? eventSid : sid;
            if (!data.empty()) {
                // One free releases event and payload together, so the data pointer is dead once
                // the event went through FreeEvent.
                e->data = reinterpret_cast<uint8_t*>(e + 1);
                std::memcpy(e->data, data.data(), data.size());
                e->dataLen = uint32_t(data.size());
            }
            // The event is queued even when the id is unknown or the session already closed, so
            // late events can be tested.
            queues_[sid].push_back(e);
            // Counted under the same lock as the push, so AllFreed cannot miss an event that is
            // already in a queue.
            ++raised_;
            auto it = sessions_.find(sid);
            if (it != sessions_.end()) notify = it->second.notify;
        }
        WBASELIB::DeliverNotify(notify, 0, int64_t(sid));
    }
    void Created(uint16_t sid) { Raise(sid, SESSION_EVENT_CREATED); }
    void Data(uint16_t sid, const std::vector<uint8_t>& bytes) { Raise(sid, SESSION_EVENT_DATA, bytes); }
    void Data(uint16_t sid, const std::string& text) {
        Raise(sid, SESSION_EVENT_DATA, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // --- what the test reads ----------------------------------------------------------
    std::vector<SessionRecord> Sessions() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<SessionRecord> out;
        // The map is ordered by id and ids are given in rising order, so the records come in order
        // of creation, closed ones included.
        for (auto& s : sessions_) out.push_back(s.second);
        return out;
    }
    // The newest session of a type, or a record with id 0.
    SessionRecord Newest(SESSIONTYPE type) {
        std::lock_guard<std::mutex> g(m_);
        SessionRecord none;
        // Walking from the highest id down meets the newest session first. A closed session still
        // counts as the newest.
        for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
            if (it->second.type == type) return it->second;
        return none;
    }
    SessionRecord Session(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        auto it = sessions_.find(sid);
        // An unknown id gives a default record whose closed flag is false, so check the id where
        // that difference matters.
        return it == sessions_.end() ? SessionRecord{} : it->second;
    }
    size_t SessionCount(SESSIONTYPE type) {
        std::lock_guard<std::mutex> g(m_);
        size_t n = 0;
        // Adds 1 for each match; closed sessions are counted too.
        for (auto& s : sessions_) n += s.second.type == type;
        return n;
    }
    std::vector<Sent> SentAll() {
        std::lock_guard<std::mutex> g(m_);
        return sent_;
    }
    std::vector<std::vector<uint8_t>> SentOn(uint16_t sid) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::vector<uint8_t>> out;
        for (const Sent& s : sent_)
            if (s.session == sid) out.push_back(s.bytes);
        return out;
    }
    // Payloads sent on `sid` as text (the control session's commands).
    std::vector<std::string> TextsOn(uint16_t sid) {
        std::vector<std::string> out;
        // SentOn takes the lock. Taking it here as well would block the thread on itself.
        for (const auto& b : SentOn(sid)) out.emplace_back(b.begin(), b.end());
        return out;
    }
    void ClearSent() {
        std::lock_guard<std::mutex> g(m_);
        sent_.clear();
    }
    std::vector<std::pair<uint32_t, uint16_t>> ListenCalls() {
        std::lock_guard<std::mutex> g(m_);
        // Holds refused attempts too, in order, unlike Listens, which shows just the open ones.
        return listenCalls_;
    }
    // Open listens: id -> port.
    std::map<uint32_t, uint16_t> Listens() {
        std::lock_guard<std::mutex> g(m_);
        return listens_;
    }
    std::vector<uint16_t> Closed() {
        std::lock_guard<std::mutex> g(m_);
        // One entry per CloseSession call, so a session closed twice appears twice.
        return closedIds_;
    }
    size_t CreateCalls() {
        std::lock_guard<std::mutex> g(m_);
        return createCalls_;
    }

    // --- ISessionManager2 -------------------------------------------------------------
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = iid == IID_ISessionManager2 ? static_cast<ISessionManager2*>(this) : nullptr;
        // No reference is added, because the count is fixed: the test owns this object and must
        // keep it alive longer than the component using it.
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen2(uint32_t ip, uint16_t port, signed char) override {
        std::lock_guard<std::mutex> g(m_);
        // Recorded before the port is judged, so a test sees the whole search: with 10000 taken,
        // the calls are 10000 and then 10001.
        listenCalls_.push_back({ip, port});
        if (taken_.count(port)) return 0;
        // A port can be open once, whatever the address. This is what pushes a second search on to
        // the next port.
        for (auto& l : listens_)
            if (l.second == port) return 0;
        const uint32_t id = nextListen_++;
        listens_[id] = port;
        return id;
    }
    HRESULT RemoveUdpListen(uint32_t listenId) override {
        std::lock_guard<std::mutex> g(m_);
        // The port becomes free again unless it was marked taken; an unknown id changes nothing.
        listens_.erase(listenId);
        return S_OK;
    }
    uint32_t AddTcpListen2(uint32_t, uint16_t, signed char) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return S_OK; }
    HRESULT GetAddrLink(char*, uint32_t*, signed char, signed char) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_NOTIMPL; }
    uint32_t RegisterRawApplication(SESSIONRAWAPP*, WBASE_NOTIFY*) override { return 0; }
    HRESULT UnRegisterRawApplication(uint32_t) override { return E_NOTIMPL; }
    WNET_EVENT* GetRawEvent(uint32_t) override { return nullptr; }
    HRESULT FreeRawEvent(uint32_t, WNET_EVENT*) override { return S_OK; }
    uint16_t CreateSession(const char* link, SESSIONTYPE type, uint16_t app, WBASE_NOTIFY* notify) override {
        // A listen id of 0 records that no shared listen was asked for.
        return CreateSession2(link, type, app, notify, 0);
    }
    HRESULT Send(uint16_t sessionId, char* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(m_);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
        // Kept before the session is looked up, so bytes sent to a closed or unknown session show
        // up in the record although the caller gets E_FAIL.
        sent_.push_back({sessionId, std::vector<uint8_t>(p, p + length)});
        auto it = sessions_.find(sessionId);
        return it != sessions_.end() && !it->second.closed ? S_OK : E_FAIL;
    }
    HRESULT GetSessionInfo(uint16_t sessionId, SESSIONINFO* info) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = sessions_.find(sessionId);
        if (!info) return E_POINTER;
        // A closed session answers like an unknown one, even though its record is still held.
        if (it == sessions_.end() || it->second.closed) return E_FAIL;
        *info = SESSIONINFO{};
        info->sessionType = it->second.type;
        // The transport was fixed when the session was made; a later NewSessionsTcp does not alter
        // it.
        info->tcp = it->second.tcp ? 1 : 0;
        info->state = SESSION_STATE_CREATED;
        return S_OK;
    }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return S_OK; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return S_OK; }
    SESSION_EVENT* GetEvent(uint16_t sessionId) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = queues_.find(sessionId);
        // Null tells the caller that the queue is drained.
        if (it == queues_.end() || it->second.empty()) return nullptr;
        SESSION_EVENT* e = it->second.front();
        // Ownership passes to the caller, who must return the event through FreeEvent; the
        // destructor frees only what is still queued.
        it->second.pop_front();
        return e;
    }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT* event) override {
        // Released before it is counted, so once AllFreed returns true no event is still waiting
        // to be freed.
        free(event);
        std::lock_guard<std::mutex> g(m_);
        ++freed_;
        return S_OK;
    }
    size_t Freed() {
        std::lock_guard<std::mutex> g(m_);
        return freed_;
    }
    // Every event raised has been handed back: what came before is handled.
    bool AllFreed() {
        std::lock_guard<std::mutex> g(m_);
        // Also true before anything was raised, as 0 equals 0, so a test has to raise its event
        // first.
        return freed_ == raised_;
    }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return S_OK; }
    HRESULT SetSessionParam(uint16_t sessionId, int paramId, const char* value, int length) override {
        std::lock_guard<std::mutex> g(m_);
        int32_t v = 0;
        // Just four-byte values are decoded; a value of another length is recorded as 0.
        if (length == int(sizeof v)) std::memcpy(&v, value, sizeof v);
        sessions_[sessionId].params[paramId] = v;
        return S_OK;
    }
    HRESULT GetSessionParam(uint16_t, int, char*, int*) override { return E_NOTIMPL; }
    HRESULT CloseSession(uint16_t sessionId) override {
        std::lock_guard<std::mutex> g(m_);
        auto it = sessions_.find(sessionId);
        // The record is flagged, not erased, so its link, parameters and closed state stay
        // readable.
        if (it != sessions_.end()) it->second.closed = true;
        closedIds_.push_back(sessionId);
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t) override { return S_OK; }
    uint16_t CreateSession2(const char* link, SESSIONTYPE type, uint16_t app, WBASE_NOTIFY* notify,
                            uint32_t listen) override {
        std::lock_guard<std::mutex> g(m_);
        // Counted ahead of the refusal check, so failed attempts are included.
        ++createCalls_;
        if (failCreate_ || !notify) return 0;
        SessionRecord s;
        s.id = nextSession_++;
        // A null link is stored as empty, because a std::string must not be built from a null
        // pointer.
        s.link = link ? link : "";
        s.type = type;
        s.app = app;
        // Copied, so the caller's notify may be a local variable that is gone when events arrive.
        s.notify = *notify;
        s.listen = listen;
        s.tcp = tcpSessions_;
        sessions_[s.id] = s;
        return s.id;
    }
    uint16_t CreateSession3(const char* link, SESSIONTYPE type, uint16_t app, WBASE_NOTIFY* notify,
                            uint32_t listen, signed char) override {
        return CreateSession2(link, type, app, notify, listen);
    }
    uint32_t ParseAndSortAddrLink(const char*, uint32_t, uint32_t, void*, SESSIONSRVADDRITEM**) override {
        return 0;
    }
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM*) override { return S_OK; }

private:
    std::mutex m_;
    std::set<uint16_t> taken_;
    bool failCreate_ = false;
    bool tcpSessions_ = false;
    std::map<uint16_t, SessionRecord> sessions_;
    // Kept apart from the sessions, so events can wait under an id that has no record.
    std::map<uint16_t, std::deque<SESSION_EVENT*>> queues_;
    std::vector<Sent> sent_;
    std::vector<std::pair<uint32_t, uint16_t>> listenCalls_;
    std::map<uint32_t, uint16_t> listens_;
    std::vector<uint16_t> closedIds_;
    uint16_t nextSession_ = 0x100;
    // Starts at 1 because AddUdpListen2 uses 0 for a refusal.
    uint32_t nextListen_ = 1;
    size_t createCalls_ = 0;
    size_t freed_ = 0;
    size_t raised_ = 0;
};

}  // namespace mavtest
