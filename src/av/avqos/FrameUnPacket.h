// Sample framing, receiving side: joins the segments of the frames that FEC hands out back
// into samples (FramePacker.h gives the layout). After any loss inside a sample it drops
// everything up to the next key frame, and at the start it waits for the first key frame.
//
// Used by one thread at a time (the receiver client's lock); samples go out during WriteFrame.
#pragma once

#include <cstdint>
#include <vector>

namespace AVQOS_TRANSFER {

class IFrameUnPackCallback {
public:
    // One whole sample; valid during the call only.
    virtual void OnSample(int8_t keyFrame, uint8_t* sample, uint32_t length) = 0;

protected:
    ~IFrameUnPackCallback() = default;
};

class CFrameUnPacket {
public:
    static constexpr uint32_t kInitialCapacity = 65792;

    explicit CFrameUnPacket(IFrameUnPackCallback* callback = nullptr);
    void SetCallback(IFrameUnPackCallback* callback) { callback_ = callback; }
    // Takes one frame of any length; malformed segments end the frame (logged).
    void WriteFrame(const uint8_t* frame, uint32_t length);

    bool Broken() const { return broken_ != 0; }
    uint32_t Capacity() const { return uint32_t(buffer_.size()); }

private:
    bool checkBuffer(uint32_t total);

    IFrameUnPackCallback* callback_;
    std::vector<uint8_t> buffer_;
    int8_t broken_ = 1;
    uint32_t expected_ = 0;
    uint32_t received_ = 0;
    uint8_t firstType_ = 0;
    uint8_t lastIndex_ = 0;
};

}  // namespace AVQOS_TRANSFER
