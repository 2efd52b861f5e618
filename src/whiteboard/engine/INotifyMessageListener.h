// Receives the notify messages posted on a board (types in IWhiteBoard.h).
#pragma once

#include <cstdint>

namespace korvani {

class INotifyMessageListener {
public:
    // True when the listener has consumed the message, so that nobody after it sees it.
    virtual bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) = 0;

protected:
    // Never destroyed through this interface.
    ~INotifyMessageListener() = default;
};

}  // namespace korvani
