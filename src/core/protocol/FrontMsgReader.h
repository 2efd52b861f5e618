// Reads the front server's replies (30001, 30003, 30005, 30009, 30011, 30013) into their
// records and calls the matching callback. A field a reply leaves out takes its default; a
// reply without a field it needs produces no call.
#pragma once

#include <cstdint>

#include "core/ConfLog.h"

class IConfMsgReadCallback;
class TiXmlElement;

class CFrontMsgReader {
public:
    explicit CFrontMsgReader(const ConfLogChannel& log) : m_log(log) {}

    // True when `id` is a reply this reader reads.
    static bool Handles(uint16_t id);
    void Read(uint16_t id, TiXmlElement& command, IConfMsgReadCallback& callback) const;

private:
    void ReadUserLogin(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadRoomList(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadRoomLogin(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadTransferRoomID(TiXmlElement& command, IConfMsgReadCallback& callback) const;

    const ConfLogChannel& m_log;
};
