// Reads the peer-data message 6700: the envelope (source and destination user) and the
// sub-command in its "msg" element, then calls the sub-command's callback. A message that
// fails the envelope or its sub-command's field rules produces no call.
#pragma once

#include <cstdint>

#include "core/ConfLog.h"

class IConfMsgReadCallback;
class TiXmlElement;

class CPeerDataMsgReader {
public:
    static constexpr uint16_t kPeerData = 6700;

    explicit CPeerDataMsgReader(const ConfLogChannel& log) : m_log(log) {}

    void Read(TiXmlElement& command, IConfMsgReadCallback& callback) const;

private:
    void ReadSubCommand(uint16_t id, uint32_t src, uint32_t dst, TiXmlElement& msg,
                        IConfMsgReadCallback& callback) const;

    const ConfLogChannel& m_log;
};
