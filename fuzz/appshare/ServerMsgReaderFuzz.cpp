// The host's reader of the viewer's messages over a sequence of chunks. Bit 0 of byte 0: the
// first chunk starts with ClientInit. The first failure ends the connection.
#include "FuzzChunks.h"
#include "appshare/host/VNCHostMsgReader.h"
#include "appshare/rdr/Exception.h"
#include "appshare/rfb/connection/SMsgHandler.h"
#include "appshare/vncmp/VNCHostInStream.h"

namespace {

// Touches everything it is handed, so that a text or list shorter than claimed is caught.
class TouchingHandler : public rfb::SMsgHandler {
public:
    void clientCutText(const char* text, int length) override { sum += unsigned(text[length]); }
    void setEncodings(int n, rdr::U32* encodings) override {
        for (int i = 0; i < n; i++) sum += encodings[i];
        rfb::SMsgHandler::setEncodings(n, encodings);
    }
    void framebufferUpdateRequest(const rfb::Rect& r, bool) override {
        sum += unsigned(r.br.x) + unsigned(r.br.y);
    }
    unsigned sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool clientInitFirst = (data[0] & 1) != 0;
    TouchingHandler handler;
    VNCHOST::CVNCHostInStream in;
    VNCHOST::CVNCHostMsgReader reader(&handler, &in);
    bool first = true;
    try {
        kvfuzz::forEachChunk(data + 1, size - 1, [&](uint8_t* chunk, uint32_t n) {
            in.SetData(chunk, n);
            if (first && clientInitFirst && in.HasData()) reader.readClientInit();
            first = false;
            for (int i = 0; i < 100000 && in.HasData(); i++) reader.readMsg();
            return true;
        });
    } catch (const rdr::Exception&) {
    }
    return 0;
}
