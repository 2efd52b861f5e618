// A conference message writer that records each write instead of sending it, and a data
// container that hands it out. Shared by the tests of the conference core.
#pragma once

#include <cstdint>
#include <vector>

#include "core/IConfDataContainer.h"
#include "core/IConfMsgWriter.h"

namespace kvtest {

struct VideoStateWrite {
    uint32_t user;
    uint8_t channel;
    uint8_t state;
    bool operator==(const VideoStateWrite& o) const {
        return user == o.user && channel == o.channel && state == o.state;
    }
};

class RecordingMsgWriter : public IConfMsgWriter {
public:
    void WriteUserVideoState(uint32_t user, uint8_t channelId, uint8_t state) override {
        videoStates.push_back({user, channelId, state});
    }
    std::vector<VideoStateWrite> videoStates;  // 6509 video-state writes, in order
};

class RecordingContainer : public IConfDataContainer {
public:
    IConfMsgWriter* GetMsgWriter() override { return &writer; }
    RecordingMsgWriter writer;
};

}  // namespace kvtest
