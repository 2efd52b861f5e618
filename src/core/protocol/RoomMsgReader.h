// Reads the room server's replies and notices (6504, 6601 to 6620, 6622 to 6627) into their
// records and calls the matching callbacks. A field a message leaves out takes its default;
// a message without a field it needs produces no call (the participant lists end at the
// first entry that lacks one).
#pragma once

#include <cstdint>

#include "core/ConfLog.h"

class IConfMsgReadCallback;
class TiXmlElement;

class CRoomMsgReader {
public:
    explicit CRoomMsgReader(const ConfLogChannel& log) : m_log(log) {}

    // True when `id` is a reply or notice this reader reads.
    static bool Handles(uint16_t id);
    void Read(uint16_t id, TiXmlElement& command, IConfMsgReadCallback& callback) const;

private:
    void ReadEnterRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadUsers(TiXmlElement& command, IConfMsgReadCallback& callback, bool offline) const;
    void ReadKnock(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadUserLeave(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadUserAVInfo(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadUserState(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadRoomSettings(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadChat(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadWndState(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadCaption(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadSendFile(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadSysMsg(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadDataItems(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadAVMix(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadOSD(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadCreateGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadEnterGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadCloseGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const;
    void ReadMeetingName(TiXmlElement& command, IConfMsgReadCallback& callback) const;

    const ConfLogChannel& m_log;
};
