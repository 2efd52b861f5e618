// A session manager double for the screen-sharing framing: it keeps every payload Send is
// given, answers Send with results a test queues (0x8000000A for a full session, or any
// failure), and reports a session information record a test sets. Every other operation
// does nothing. Send may be called from several threads at once.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "keystone/sessionmanager/ISessionManager.h"

namespace kvtest {

class RecordingSessionManager : public ISessionManager {
public:
    struct Call {
        uint16_t session;
        std::vector<uint8_t> bytes;
        HRESULT answer;
    };

    // Answers of the next Send calls, in order; 0 once they are used up.
    void queueAnswers(std::initializer_list<HRESULT> answers) {
        std::lock_guard<std::mutex> g(m_);
        answers_.insert(answers_.end(), answers);
    }
    // Every Send call, taken or refused, in order.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> g(m_);
        return calls_;
    }
    // The payloads of the calls answered 0, in order.
    std::vector<std::vector<uint8_t>> taken() {
        std::lock_guard<std::mutex> g(m_);
        std::vector<std::vector<uint8_t>> out;
        for (const Call& c : calls_)
            if (c.answer == S_OK) out.push_back(c.bytes);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> g(m_);
        calls_.clear();
        answers_.clear();
    }
    // What GetSessionInfo reports; without one it answers 0x80004005.
    void setSessionInfo(const SESSIONINFO& info) {
        info_ = info;
        hasInfo_ = true;
    }

    HRESULT Send(uint16_t sessionId, char* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(m_);
        HRESULT hr = S_OK;
        if (!answers_.empty()) {
            hr = answers_.front();
            answers_.pop_front();
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(data);
        calls_.push_back({sessionId, std::vector<uint8_t>(p, p + length), hr});
        return hr;
    }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        if (!info) return E_POINTER;
        if (!hasInfo_) return E_FAIL;
        *info = info_;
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
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*) override { return 0; }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_FAIL; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return E_FAIL; }
    SESSION_EVENT* GetEvent(uint16_t) override { return nullptr; }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT*) override { return S_OK; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_FAIL; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }

private:
    std::mutex m_;
    std::deque<HRESULT> answers_;
    std::vector<Call> calls_;
    SESSIONINFO info_{};
    bool hasInfo_ = false;
};

}  // namespace kvtest
