// One document-server payload (format byte, then the XML text or its zlib stream) through
// CFileMgrMsgProcessor::ProcessMsg, with a reader that touches every text it is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "core/RecordingSessionManager.h"
#include "file/filemanager/FileMgrMsgProcessor.h"

namespace {

// Reads every text to its terminator, so a field left unterminated or written past shows.
class Reader final : public IFileMgrMsgReader {
public:
    // Keeps growing across runs, because the one reader is static. Nothing here checks the total;
    // the scans that feed it are what matter, and unsigned wrap-around is well defined.
    size_t sum = 0;
    // Takes the five texts as present and scans each without a null check, unlike the link and
    // name pointers below, which may be null and are tested first.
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
    // These objects are built on the first run and reused, so any state the processor keeps from
    // one payload is still there for the next.
    static kvtest::RecordingSessionManager sessions;
    static Reader reader;
    static CFileMgrMsgProcessor processor;
    static const bool ready = processor.Init(&sessions, &reader);
    // A failed Init is remembered too, and every input is then skipped. Empty input is not
    // filtered out: it reaches ProcessMsg with length 0. The upper bound also keeps the cast to
    // uint32_t lossless.
    if (!ready || size > 70000) return 0;
    processor.ProcessMsg(data, uint32_t(size));
    return 0;
}
