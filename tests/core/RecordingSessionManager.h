// A session manager that keeps the exact bytes of every payload it is asked to send, and
// answers Send with results a test queues. Every other operation does nothing. Shared by the
// tests of the conference protocol and of the processors built on it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "keystone/sessionmanager/ISessionManager2.h"

namespace kvtest {

struct SentPayload {
    uint16_t session;
    std::vector<uint8_t> bytes;
};

class RecordingSessionManager : public ISessionManager2 {
public:
    // Every payload Send took (answered 0), in order.
    std::vector<SentPayload> sent;
    // Send calls that were answered with a failure.
    std::vector<SentPayload> refused;
    // Answers of the next Send calls; 0 once they are used up.
    std::deque<HRESULT> answers;

    // The payload of sent[i] as text after its flag byte (for plain payloads).
    std::string text(size_t i) const {
        const std::vector<uint8_t>& b = sent.at(i).bytes;
        return b.empty() ? std::string() : std::string(b.begin() + 1, b.end());
    }

    HRESULT Send(uint16_t sessionId, char* data, uint32_t length) override {
        HRESULT hr = S_OK;
        if (!answers.empty()) {
            hr = answers.front();
            answers.pop_front();
        }
        SentPayload p{sessionId, std::vector<uint8_t>(data, data + length)};
        (hr == S_OK ? sent : refused).push_back(std::move(p));
        return hr;
    }

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = (iid == IID_ISessionManager2) ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen2(uint32_t, uint16_t, signed char) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_NOTIMPL; }
    uint32_t AddTcpListen2(uint32_t, uint16_t, signed char) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetAddrLink(char*, uint32_t*, signed char, signed char) override { return E_NOTIMPL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_NOTIMPL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_NOTIMPL; }
    uint32_t RegisterRawApplication(SESSIONRAWAPP*, WBASE_NOTIFY*) override { return 0; }
    HRESULT UnRegisterRawApplication(uint32_t) override { return E_NOTIMPL; }
    WNET_EVENT* GetRawEvent(uint32_t) override { return nullptr; }
    HRESULT FreeRawEvent(uint32_t, WNET_EVENT*) override { return S_OK; }
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*) override { return 0; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_FAIL; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return E_FAIL; }
    SESSION_EVENT* GetEvent(uint16_t) override { return nullptr; }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT*) override { return S_OK; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_FAIL; }
    HRESULT SetSessionParam(uint16_t, int, const char*, int) override { return E_FAIL; }
    HRESULT GetSessionParam(uint16_t, int, char*, int*) override { return E_FAIL; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
    HRESULT SetPreferAddr(uint32_t) override { return S_OK; }
    uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override {
        return 0;
    }
    uint16_t CreateSession3(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t,
                            signed char) override {
        return 0;
    }
    uint32_t ParseAndSortAddrLink(const char*, uint32_t, uint32_t, void*, SESSIONSRVADDRITEM**) override {
        return 0;
    }
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM*) override { return S_OK; }
};

}  // namespace kvtest
