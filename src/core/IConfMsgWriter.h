// The one writer of conference messages. Each write builds one command and sends it on the
// processor's current session; none reports a result.
// Only the writes in use so far are declared here; the others join in their slot order as the
// message processor that implements them arrives.
#pragma once

#include <cstdint>

class IConfMsgWriter {
public:
    // 6509: the state of one of the user's video channels.
    virtual void WriteUserVideoState(uint32_t user, uint8_t channelId, uint8_t state) = 0;

    virtual ~IConfMsgWriter() = default;
};
