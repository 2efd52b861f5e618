/*
 * Turns a front server reply into a record and hands it to the callback before Read returns. Read
 * picks a helper by message id; the two logout replies go straight to their callbacks because no
 * field of theirs is read. Each helper reads Result first and takes the other fields only when it
 * is 0, so a failure is reported with a record left at its defaults. Defaults are set before the
 * matching read, since a reader leaves its output alone when the field is missing.
 */
#include "core/protocol/FrontMsgReader.h"

#include <tinyxml.h>

#include <list>

#include "core/protocol/ConfXmlFields.h"
#include "core/protocol/IConfMsgReadCallback.h"

using namespace ConfXml;

namespace {

constexpr uint16_t kUserLoginRep = 30001;
constexpr uint16_t kRoomListRep = 30003;
constexpr uint16_t kRoomLoginRep = 30005;
constexpr uint16_t kRoomLoginOutRep = 30009;
constexpr uint16_t kUserLoginOutRep = 30011;
constexpr uint16_t kTransferRoomIDRep = 30013;

// Room and server names are kept to what the records show.
constexpr size_t kMaxNameChars = 511;
// Marks an ID the reply did not give. A field holding -1 ends up as the same value, because
// ReadNum casts the signed number to 32 unsigned bits.
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

}  // namespace

// Lists the same ids as the switch in Read. An id added to only one of them is either refused here
// or accepted and then dropped without a call.
bool CFrontMsgReader::Handles(uint16_t id) {
    switch (id) {
        case kUserLoginRep:
        case kRoomListRep:
        case kRoomLoginRep:
        case kRoomLoginOutRep:
        case kUserLoginOutRep:
        case kTransferRoomIDRep:
            return true;
        default:
            return false;
    }
}

void CFrontMsgReader::Read(uint16_t id, TiXmlElement& command, IConfMsgReadCallback& callback) const {
    switch (id) {
        case kUserLoginRep:
            ReadUserLogin(command, callback);
            break;
        case kRoomListRep:
            ReadRoomList(command, callback);
            break;
        case kRoomLoginRep:
            ReadRoomLogin(command, callback);
            break;
        case kRoomLoginOutRep:
            callback.OnFrontRoomLoginOutRep();
            break;
        case kUserLoginOutRep:
            callback.OnFrontUserLoginOutRep();
            break;
        case kTransferRoomIDRep:
            ReadTransferRoomID(command, callback);
            break;
        default:
            break;
    }
}

void CFrontMsgReader::ReadUserLogin(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    // Starts as a failure, so a reply without Result is reported as -1 and not taken for a
    // success.
    int result = -1;
    ReadInt(&command, "Result", result);
    LocalDoMainInfo info;
    if (result == 0) {
        // The node ID is required only on success; without it the callback is not called at all,
        // so the receiver sees neither success nor failure.
        if (!ReadBytes(&command, "LocalNodeID", info.LocalNodeID)) {
            CONF_LOG(m_log, Plenova::LEVEL_WARNING, "user login reply 30001 without LocalNodeID, ignored");
            return;
        }
        info.LocalUserID = kAllOnes;
        ReadNum(&command, "LocalUserID", info.LocalUserID);
    }
    callback.OnFrontUserLoginRep(result, info);
}

void CFrontMsgReader::ReadRoomList(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    int result = -1;
    ReadInt(&command, "Result", result);
    std::list<RoomInfo> rooms;
    if (result == 0) {
        // The node ID and the top-node flag stand once in the reply, outside the RoomInfo groups,
        // and are copied into every room of the list.
        std::string nodeId;
        if (!ReadBytes(&command, "RoomNodeID", nodeId)) {
            CONF_LOG(m_log, Plenova::LEVEL_WARNING, "room list reply 30003 without RoomNodeID, ignored");
            return;
        }
        uint8_t isTopNode = 1;
        ReadNum(&command, "IsTopNode", isTopNode);
        for (TiXmlElement* e = command.FirstChildElement("RoomInfo"); e;
             e = e->NextSiblingElement("RoomInfo")) {
            RoomInfo room;
            room.RoomUserID = 0;
            room.RoomNodeID = nodeId;
            room.IsTopNode = isTopNode;
            // The answers are not checked: a room lacking some of these fields is still listed,
            // with the values a new RoomInfo holds.
            ReadText(e, "Name", room.RoomName, kMaxNameChars);
            ReadNum(e, "RoomAppID", room.RoomAppID);
            ReadNum(e, "MaxUserCount", room.MaxUserCount);
            ReadNum(e, "CurUserCount", room.CurUserCount);
            ReadNum(e, "RoomID", room.RoomID);
            rooms.push_back(std::move(room));
        }
    }
    // A successful reply without RoomInfo groups arrives here as result 0 with an empty list.
    callback.OnFrontRoomListRep(result, rooms);
}

void CFrontMsgReader::ReadRoomLogin(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    RoomInfo room;
    room.IsTopNode = 1;
    int result = -1;
    ReadInt(&command, "Result", result);
    if (result == 0) {
        // Unlike in the room list, a missing RoomNodeID does not stop the reply; the login is
        // still reported.
        ReadBytes(&command, "RoomNodeID", room.RoomNodeID);
        room.RoomID = kAllOnes;
        ReadNum(&command, "RoomID", room.RoomID);
        ReadNum(&command, "UserRight", room.UserRight);
        room.RoomVerifyMode = 1;
        ReadNum(&command, "RoomVerifyMode", room.RoomVerifyMode);
        ReadNum(&command, "RoomUserID", room.RoomUserID);
        ReadBytes(&command, "RoomSrvNodeID", room.RoomSrvNodeID);
        ReadBytes(&command, "Token", room.Token);
        for (TiXmlElement* e = command.FirstChildElement("Server"); e; e = e->NextSiblingElement("Server")) {
            RoomServiceInfo server;
            // A server needs both fields. One that lacks either is left out, and the loop goes on
            // with the next, so SrvList may end up shorter than the reply's list or empty.
            if (!ReadBytes(e, "SrvAddr", server.SrvAddr) ||
                !ReadText(e, "SrvName", server.SrvName, kMaxNameChars)) {
                CONF_LOG(m_log, Plenova::LEVEL_WARNING,
                         "room login reply 30005: server without SrvAddr or SrvName skipped");
                continue;
            }
            room.SrvList.push_back(std::move(server));
        }
    }
    callback.OnFrontRoomLoginRep(result, room);
}

void CFrontMsgReader::ReadTransferRoomID(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    int result = -1;
    ReadInt(&command, "Result", result);
    uint32_t roomId = kAllOnes;
    // The field is spelled RoomId here but RoomID in the other replies. On failure, or when it is
    // missing, the callback gets 0xFFFFFFFF.
    if (result == 0) ReadNum(&command, "RoomId", roomId);
    callback.OnTransferRoomIDRep(result, roomId);
}
