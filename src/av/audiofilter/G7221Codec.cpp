// The wrappers of ids 4-7 over a G.722.1 backend's frame functions (built only with
// KV_G7221_BACKEND).
#include "av/audiofilter/G7221Codec.h"

#include <new>

#include "av/audiofilter/G7221Fixed.h"

namespace WAUDIOFILTER {
namespace {

// Owns one backend state between Open and Close; each Encode call handles a single 640-byte frame,
// which at 24000 bit/s becomes 24000 / 400 = 60 bytes.
class CG7221FixedEncoder final : public IAudioEncoder {
public:
    ~CG7221FixedEncoder() override { Close(); }
    bool Open(const AudioCodecInfo& info) override {
        // Reopening first frees the earlier state, which the assignment below would otherwise
        // leak.
        Close();
        m_pState = G7221Fixed_CreateEncoder(int(info.BitRate));
        return m_pState != nullptr;
    }
    bool Encode(AudioStreamPacket& packet) override {
        if (!m_pState || !packet.pInData || !packet.pOutData) return false;
        const int n = G7221Fixed_Encode(m_pState, reinterpret_cast<int16_t*>(packet.pInData),
                                        int(packet.dwInLen), packet.pOutData);
        // The backend answers 0 for an input that is not exactly one frame; dwOutLen is then left
        // untouched.
        if (n == 0) return false;
        packet.dwOutLen = uint32_t(n);
        return true;
    }
    void Close() override {
        if (m_pState) G7221Fixed_DestroyEncoder(m_pState);
        // Clearing the pointer makes a repeated Close harmless, such as the destructor's after an
        // explicit one.
        m_pState = nullptr;
    }

private:
    G7221FixedEncoderState* m_pState = nullptr;
};

class CG7221FixedDecoder final : public IAudioDecoder {
public:
    ~CG7221FixedDecoder() override { Close(); }
    bool Open(const AudioCodecInfo& info) override {
        Close();
        m_pState = G7221Fixed_CreateDecoder(int(info.BitRate));
        return m_pState != nullptr;
    }
    bool Decode(AudioStreamPacket& packet, int) override {
        if (!m_pState || !packet.pInData || !packet.pOutData) return false;
        // One decoded frame is 320 samples of 2 bytes, 640 bytes. A dwOutSize of 0 skips this
        // check, so the caller must then provide that room itself.
        if (packet.dwOutSize != 0 && packet.dwOutSize < 640) return false;
        if (G7221Fixed_Decode(m_pState, packet.pInData, int(packet.dwInLen),
                              reinterpret_cast<int16_t*>(packet.pOutData)) == 0)
            return false;
        packet.dwOutLen = 640;
        return true;
    }
    void Close() override {
        if (m_pState) G7221Fixed_DestroyDecoder(m_pState);
        m_pState = nullptr;
    }

private:
    // Null while closed or after a failed Open, and Decode then refuses each packet.
    G7221FixedDecoderState* m_pState = nullptr;
};

}  // namespace

bool G7221Available() {
    return true;
}
IAudioEncoder* NewG7221Encoder() {
    // The backend's init runs before the wrapper exists, so it precedes any state that Open
    // creates.
    G7221Fixed_init();
    return new (std::nothrow) CG7221FixedEncoder;
}
IAudioDecoder* NewG7221Decoder() {
    G7221Fixed_init();
    return new (std::nothrow) CG7221FixedDecoder;
}

}  // namespace WAUDIOFILTER
