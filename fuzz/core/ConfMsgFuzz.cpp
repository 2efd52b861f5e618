// Conference payloads arrive from the room server and from other participants: whatever the
// bytes, decoding and dispatching one must stay inside the buffer (libFuzzer hands an
// exact-size buffer with no terminator), and a payload that is no command (unknown flag, no
// zlib stream, no XML, root other than "cmd", no id) must not reach the callback.
#include <tinyxml.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/RecordingReadCallback.h"
#include "core/RecordingSessionManager.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "keystone/baselib/WXmlParser.h"

namespace {

// Whether the payload holds a command the processor may act on, judged with zlib and the
// XML helpers directly.
bool IsCommand(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return false;
    std::vector<char> text;
    if (data[0] == 0) {
        text.assign(data + 1, data + size);
    } else if (data[0] == 1) {
        text.resize(65536);
        uLongf n = text.size();
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &n, data + 1, static_cast<uLong>(size - 1)) !=
                Z_OK ||
            n > 65535)
            return false;
        text.resize(n);
    } else {
        return false;
    }
    TiXmlElement command("cmd");
    if (!WXmlParser_LoadCommand(command, text.data(), static_cast<int>(text.size()))) return false;
    unsigned short id = 0;
    return WXmlParser_GetCommand(&command, id) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kvtest::RecordingSessionManager session;
    static CConfMsgProcessor* processor = [] {
        auto* p = new CConfMsgProcessor();
        p->Init(&session);
        return p;
    }();
    if (size > 0xFFFFFFFFu) return 0;
    // Describes every argument it gets, so a bad record shows up under the sanitizers.
    kvtest::RecordingReadCallback callback;
    std::vector<uint8_t> exact(data, data + size);
    processor->ProcessMsg(exact.data(), static_cast<uint32_t>(exact.size()), &callback);
    if (!callback.calls.empty() && !IsCommand(data, size)) std::abort();
    return 0;
}
