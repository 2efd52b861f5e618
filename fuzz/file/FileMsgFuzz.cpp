// Runs of file-transfer payloads (each a u16 length, little-endian, and its bytes) through
// CFileMsgProcessor::ProcessMsg; every name a RecvRep carries goes through the name check, and
// every chunk is read whole.
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "file/filemp/FileMsgProcessor.h"
#include "file/filemp/FilePaths.h"
#include "keystone/sessionmanager/ISessionManager.h"

namespace {

// A session manager that takes nothing: the processor only needs one to read.
class NoSessions final : public ISessionManager {
public:
    HRESULT QueryInterface(const _GUID&, void**) override { return E_NOINTERFACE; }
    // Constant counts are enough because the object is static and is never freed through Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    uint32_t AddUdpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveUdpListen(uint32_t) override { return E_FAIL; }
    uint32_t AddTcpListen(uint32_t, uint16_t) override { return 0; }
    HRESULT RemoveTcpListen(uint32_t) override { return E_FAIL; }
    HRESULT GetAddrLink(char*, uint32_t*, signed char, signed char) override { return E_FAIL; }
    HRESULT RegisterApplication(uint16_t, WBASE_NOTIFY*, uint8_t) override { return E_FAIL; }
    HRESULT UnRegisterApplication(uint16_t) override { return E_FAIL; }
    uint16_t CreateSession(const char*, SESSIONTYPE, uint16_t, WBASE_NOTIFY*) override { return 0; }
    // Reports success but drops the bytes, so anything the processor sends goes nowhere.
    HRESULT Send(uint16_t, char*, uint32_t) override { return S_OK; }
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO*) override { return E_FAIL; }
    HRESULT SetSessionNotify(uint16_t, WBASE_NOTIFY*) override { return E_FAIL; }
    HRESULT SetUserData(uint16_t, uint64_t, uint64_t) override { return E_FAIL; }
    SESSION_EVENT* GetEvent(uint16_t) override { return nullptr; }
    HRESULT FreeEvent(uint16_t, SESSION_EVENT*) override { return S_OK; }
    HRESULT SetSessionTimeout(uint16_t, uint32_t) override { return E_FAIL; }
    HRESULT CloseSession(uint16_t) override { return S_OK; }
};

// One object serves as both the control and the data reader, so both kinds of callback feed the
// same sum.
class Reader final : public CFileControlMsgReader, public CFileDataMsgReader {
public:
    uint32_t sum = 0;
    int8_t OnSendLoginRep(uint32_t, uint32_t, uint16_t, wchar_t* url, uint16_t) override {
        sum += uint32_t(std::wcslen(url));
        return 1;
    }
    int8_t OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, wchar_t* url, uint16_t) override {
        sum += uint32_t(std::wcslen(url));
        return 1;
    }
    int8_t OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, SubFileItem& item, uint16_t, uint16_t) override {
        // Either verdict is accepted: an unsafe name is only not counted. The point is to run the
        // check on whatever name was decoded.
        sum += IsSafeSubFileName(item.wszFileName) ? 1 : 0;
        return 1;
    }
    int8_t OnFileData(uint32_t, uint32_t, uint8_t* data, uint32_t length, uint16_t) override {
        // Relies on the length the processor reports, so one larger than the chunk makes this loop
        // read past the end.
        for (uint32_t i = 0; i < length; ++i) sum += data[i];
        return 1;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoSessions sessions;
    // Reader and processor are new for each input, so a result depends on that input alone, while
    // state can still carry from one payload to the next within it. The reader is declared first
    // and so outlives the processor.
    Reader reader;
    CFileMsgProcessor processor;
    processor.Init(&sessions, &reader, &reader);
    size_t at = 0;
    while (at + 2 <= size) {
        // Low byte first: bytes 05 01 give 5 + 256 = 261.
        const size_t n = data[at] | size_t(data[at + 1]) << 8;
        at += 2;
        // Since at never exceeds size here, the subtraction cannot wrap. A payload cut short is
        // not delivered: with size 5 and a length of 4, only 3 bytes remain and the loop ends.
        if (n > size - at) break;
        // Each payload in a buffer of its own, so a read past its end is caught.
        uint8_t* payload = new uint8_t[n ? n : 1];
        for (size_t i = 0; i < n; ++i) payload[i] = data[at + i];
        processor.ProcessMsg(1, 2, payload, uint32_t(n), 7);
        // Freed straight after the call, so a pointer the processor kept would show as a use after
        // free under AddressSanitizer.
        delete[] payload;
        at += n;
    }
    // Using sum in the result keeps the compiler from dropping the reads that produce it.
    return reader.sum == 0xFFFFFFFFu;
}
