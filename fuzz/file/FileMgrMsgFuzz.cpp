// One document-server payload (format byte, then the XML text or its zlib stream) through
// CFileMgrMsgProcessor::ProcessMsg, with a reader that touches every text it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "file/filemanager/FileMgrMsgProcessor.h"
#include "keystone/sessionmanager/ISessionManager2.h"

namespace {

class NoSessions final : public ISessionManager2 {
public:
    HRESULT QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen2(uint32_t, uint16_t, signed char) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_FAIL; }
    uint32_t AddTcpListen2(uint32_t, uint16_t, signed char) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_FAIL; }
    HRESULT GetAddrLink(char*, uint32_t*, signed char, signed char) override { return E_FAIL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_FAIL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_FAIL; }
    uint32_t RegisterRawApplication(SESSIONRAWAPP*, WBASE_NOTIFY*) override { return 0; }
    HRESULT UnRegisterRawApplication(uint32_t) override { return E_FAIL; }
    WNET_EVENT* GetRawEvent(uint32_t) override { return nullptr; }
    HRESULT FreeRawEvent(uint32_t, WNET_EVENT*) override { return S_OK; }
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*) override { return 0; }
    HRESULT Send(uint16_t, char*, uint32_t) override { return S_OK; }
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
    uint16_t CreateSession2(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t) override { return 0; }
    uint16_t CreateSession3(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*, uint32_t, signed char) override {
        return 0;
    }
    uint32_t ParseAndSortAddrLink(const char*, uint32_t, uint32_t, void*, SESSIONSRVADDRITEM**) override {
        return 0;
    }
    HRESULT FreeSrvAddrItem(SESSIONSRVADDRITEM*) override { return S_OK; }
};

// Reads every text to its terminator, so a field left unterminated or written past shows.
class Reader final : public IFileMgrMsgReader {
public:
    size_t sum = 0;
    void Item(const WFILELISTITEM& i) {
        sum += std::wcslen(i.FileDisplayName) + std::wcslen(i.FileName) + std::wcslen(i.FileExName) +
               std::wcslen(i.FileUrl) + std::strlen(i.ServerAddrLink);
    }
    bool OnLoginRep(uint32_t, uint16_t, uint8_t, int8_t) override { return true; }
    bool OnSendFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char* l) override {
        if (l) sum += std::strlen(l);
        return true;
    }
    bool OnAddFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnAddFile(const WFILELISTITEM& i) override {
        Item(i);
        return true;
    }
    bool OnDelFileRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelFile(const _GUID&) override { return true; }
    bool OnAddDir(const WFILELISTITEM& i) override {
        Item(i);
        return true;
    }
    bool OnDelDir(const _GUID&) override { return true; }
    bool OnAddDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnDelDirRep(const _GUID&, uint16_t) override { return true; }
    bool OnRenameRep(const _GUID&, const wchar_t* n, uint16_t) override {
        if (n) sum += std::wcslen(n);
        return true;
    }
    bool OnMoveFileRep(const _GUID&, const _GUID&, uint16_t) override { return true; }
    bool OnRecvFileRep(const _GUID&, uint16_t, uint32_t, uint16_t, const char* l) override {
        if (l) sum += std::strlen(l);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoSessions sessions;
    static Reader reader;
    static CFileMgrMsgProcessor processor;
    static const bool ready = processor.Init(&sessions, &reader);
    if (!ready || size > 70000) return 0;
    processor.ProcessMsg(data, uint32_t(size));
    return 0;
}
