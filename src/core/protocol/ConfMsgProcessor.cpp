/*
 * Builds the XML commands a meeting client sends, packs and sends them over a session, and turns
 * received bytes back into calls on a callback. A Write method fills a local "cmd" element and
 * hands it to Send, which packs it and either sends the bytes or keeps them while the session is
 * blocked. OnSessionWritable later drains what was kept, and DiscardPending or Release drops it.
 * In the other direction ProcessMsg unpacks and parses one message, and Dispatch picks the reader
 * by command id. The packer, the kept messages and their byte count share the packer's lock. Init
 * hands the packer the session manager that sending goes through, so it comes before the first
 * message.
 */
#include "core/protocol/ConfMsgProcessor.h"

#include <tinyxml.h>

#include <cwchar>

#include "core/MeetingCoreLog.h"
#include "core/config/ConfigRecords.h"
#include "core/protocol/ConfXmlFields.h"
#include "core/protocol/FrontMsgReader.h"
#include "core/protocol/IConfMsgReadCallback.h"
#include "core/protocol/PeerDataFields.h"
#include "core/protocol/PeerDataIds.h"
#include "core/protocol/PeerDataMsgReader.h"
#include "core/protocol/RoomMsgReader.h"
#include "keystone/baselib/WXmlParser.h"
#include "keystone/sessionmanager/ISessionManager2.h"

using namespace ConfXml;

namespace {

using namespace PeerDataIds;

// Command ids in three groups: the 30000s for the front server, the 6500s for the room, and one id
// for messages between users. The underlying type matches the id parameter of Begin.
enum : uint16_t {
    kFrontUserLoginReq = 30000,
    kFrontRoomListReq = 30002,
    kFrontRoomLoginReq = 30004,
    kFrontRoomLoginOutReq = 30008,
    kFrontUserLogoutReq = 30010,
    kTransferRoomIDReq = 30012,

    kLoginReq = 6501,
    kReqOfflines = 6503,
    kAllowKnock = 6504,
    kLogoutReq = 6505,
    kKickUser = 6506,
    kCloseRoom = 6507,
    kUserAvInfo = 6508,
    kUserState = 6509,
    kRoomSetting = 6510,
    kReqChairRight = 6511,
    kChatMsg = 6512,
    kWndState = 6513,
    kCmdSilent = 6514,
    kCmdMeetingChar = 6515,
    kSendFileInfo = 6516,
    kInitComplete = 6517,
    kDataItem = 6519,
    kAVMixParamReq = 6520,
    kSetAVMixParam = 6521,
    kSetOSDParam = 6522,
    kCreateGroupRoom = 6523,
    kEnterGroupRoomReq = 6524,
    kCloseGroupRoom = 6525,
    kEnterMainRoomReq = 6526,
    kModifyMeetingName = 6527,

    // One outer id serves every message between users; the real kind is the id of the nested "msg"
    // element, taken from PeerDataIds. A new peer message therefore needs a new sub id and no new
    // entry here.
    kPeerData = 6700,
};

// The front-server requests and the enter-room request name the protocol version.
constexpr const char* kVersion = "1.2";
// Byte limits of texts written as attributes.
constexpr size_t kMaxFaceNameBytes = 95;
constexpr size_t kMaxTimerBytes = 63;

// A "cmd" element with its id (and the version where the message carries one).
void Begin(TiXmlElement& command, uint16_t id, bool withVersion = false) {
    WXmlParser_SetCommand(&command, id);
    if (withVersion) WXmlParser_SetVersion(&command, kVersion);
}

// The returned element is part of the command's tree, so it must not be deleted by the caller and
// must not be used once the command is gone.
TiXmlElement* AddSubCommand(TiXmlElement& command, uint16_t subId) {
    TiXmlElement* msg = AddGroup(&command, "msg");
    msg->SetAttribute("id", subId);
    return msg;
}

// The envelope of a peer-data message to one user (or 0); answers its "msg" element.
TiXmlElement* BeginPeer(TiXmlElement& command, uint32_t src, uint32_t dst, uint16_t subId) {
    // Sender and receiver go on the command itself, while the caller's fields go into "msg". The
    // reading side can thus take the addresses without knowing the sub id.
    Begin(command, kPeerData);
    AddU32(&command, "SrcUserID", src);
    AddU32(&command, "DstUserID", dst);
    return AddSubCommand(command, subId);
}

// The envelope of a peer-data message to a list of users.
TiXmlElement* BeginPeerList(TiXmlElement& command, uint32_t src, const std::list<uint32_t>& users,
                            uint16_t subId) {
    // Same envelope as BeginPeer, except that a DstUserList group replaces the single DstUserID.
    // An empty list still writes the group, with no user in it.
    Begin(command, kPeerData);
    AddU32(&command, "SrcUserID", src);
    TiXmlElement* list = AddGroup(&command, "DstUserList");
    for (uint32_t user : users) AddU32(list, "UserID", user);
    return AddSubCommand(command, subId);
}

}  // namespace

CConfMsgProcessor::CConfMsgProcessor() = default;
CConfMsgProcessor::~CConfMsgProcessor() = default;

// The packer gets the same channel as this class. The readers are built with m_log for each
// message, so a changed channel reaches them with the next message received.
void CConfMsgProcessor::SetLog(Plenova::ILogMgr* logMgr, int64_t loggerId) {
    m_log = ConfLogChannel{logMgr, loggerId};
    m_pack.SetLog(logMgr, loggerId);
}

// The session manager is held by the packer, not here; Send and OnSessionWritable ask the packer
// for it each time. The result is the packer's own.
bool CConfMsgProcessor::Init(ISessionManager2* sessionManager) {
    return m_pack.Init(sessionManager, 1);
}

// Holding the lock keeps a concurrent Send or OnSessionWritable from meeting a half-released
// packer. Messages still waiting are dropped unsent, and the byte count is reset with the list
// because the limit in Keep relies on the two agreeing.
void CConfMsgProcessor::Release() {
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    m_pack.Release();
    m_pending.clear();
    m_pendingBytes = 0;
}

// Messages already kept are not moved to the new session: each one carries the session id it was
// written for.
void CConfMsgProcessor::SetSessionID(uint16_t sessionId) {
    m_sessionId = sessionId;
}

// --- Sending -----------------------------------------------------------------------------

void CConfMsgProcessor::Send(TiXmlElement& command, uint16_t sessionId) {
    // Held from packing until the bytes are sent or copied, because the packer hands out a pointer
    // to data that is not freed here. It also makes the check for waiting messages and the send
    // one step, so two threads cannot swap the order of their messages.
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    unsigned char* data = nullptr;
    unsigned int length = 0;
    // A message that cannot be packed is dropped here; it is neither kept nor reported to the
    // caller, as Send returns nothing.
    if (!m_pack.Pack(command, data, length)) return;
    // Behind a blocked message of the same session, so the server sees them in order.
    if (HasPending(sessionId)) {
        // OnSessionWritable sends it later. Messages for other sessions are not held up, since
        // HasPending compares the session id.
        Keep(sessionId, data, length);
        return;
    }
    const HRESULT hr = m_pack.GetSessionManager()->Send(sessionId, reinterpret_cast<char*>(data), length);
    // A blocked session is the one failure worth a retry, so just this result keeps the message.
    // After another failure the message is logged and dropped, and later messages are still tried
    // directly.
    if (hr == SESSION_E_WOULDBLOCK) {
        Keep(sessionId, data, length);
    } else if (FAILED(hr)) {
        CONF_LOG(m_log, Plenova::LEVEL_WARNING, "Send: command %s on session %u failed (0x%08x)",
                 command.Attribute("id"), sessionId, static_cast<uint32_t>(hr));
    }
}

// The list mixes sessions in the order of writing, so the whole list may have to be searched. The
// caller must hold the packer's lock, as for Keep.
bool CConfMsgProcessor::HasPending(uint16_t sessionId) const {
    for (const PendingMessage& m : m_pending)
        if (m.sessionId == sessionId) return true;
    return false;
}

void CConfMsgProcessor::Keep(uint16_t sessionId, const uint8_t* data, uint32_t length) {
    // The limit covers the waiting bytes of all sessions together, and a message that fills it
    // exactly is still accepted. When it would be passed, the new message is lost and the older
    // ones stay, so their order is untouched.
    if (m_pendingBytes + length > kMaxPendingBytes) {
        CONF_LOG(m_log, Plenova::LEVEL_ERROR,
                 "Send: session %u blocked with %zu bytes waiting, a message of %u bytes is lost", sessionId,
                 m_pendingBytes, length);
        return;
    }
    // The bytes are copied because the message must outlive the packer's data, which is valid for
    // the caller only while Send holds the lock. The count must grow by exactly the stored size,
    // since OnSessionWritable and DiscardPending subtract that size again.
    m_pending.push_back(PendingMessage{sessionId, std::vector<uint8_t>(data, data + length)});
    m_pendingBytes += length;
}

// Sends the waiting messages of one session in their original order and steps over those of
// others. With messages waiting for sessions 7, 9 and 7, a call for 7 tries the first and the
// third; if the third blocks, the list is left as 9, 7 and the next call goes on from there.
void CConfMsgProcessor::OnSessionWritable(uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    ISessionManager2* sessionManager = m_pack.GetSessionManager();
    // Without a session manager there is nothing to send through, and the waiting messages stay as
    // they are.
    if (!sessionManager) return;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->sessionId != sessionId) {
            ++it;
            continue;
        }
        const uint32_t length = static_cast<uint32_t>(it->bytes.size());
        const HRESULT hr = sessionManager->Send(sessionId, reinterpret_cast<char*>(it->bytes.data()), length);
        // Stops at the first message that blocks again and leaves it in place. Going on to a later
        // one of the same session could let it overtake this one. The count is already right, as
        // each message sent so far was subtracted when it was removed.
        if (hr == SESSION_E_WOULDBLOCK) return;
        // Another failure is logged, and the message is then removed just like a sent one. Keeping
        // it would hold back everything behind it, since Send queues new messages as long as one
        // is waiting for the session.
        if (FAILED(hr))
            CONF_LOG(m_log, Plenova::LEVEL_WARNING,
                     "Send: kept message of %u bytes on session %u failed (0x%08x)", length, sessionId,
                     static_cast<uint32_t>(hr));
        m_pendingBytes -= length;
        it = m_pending.erase(it);
    }
}

// Waiting messages are matched by session number alone. If they were left after a session ended, a
// later session given the same number would queue its own messages behind them and then send the
// old ones first.
void CConfMsgProcessor::DiscardPending(uint16_t sessionId) {
    WBASELIB::WAutoLock guard(&m_pack.GetLock());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->sessionId == sessionId) {
            m_pendingBytes -= it->bytes.size();
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Receiving ---------------------------------------------------------------------------

int CConfMsgProcessor::ProcessMsg(uint8_t* data, uint32_t length, IConfMsgReadCallback* callback) {
    // Zero is returned on each path, so the result does not tell whether the message was
    // understood. A null callback returns before the stored one is replaced.
    if (!callback) return 0;
    m_callback = callback;
    TiXmlElement command("cmd");
    {
        // Covers unpacking and parsing, because the text belongs to the packer until the element
        // has been loaded from it. The lock is released before Dispatch, so a callback that writes
        // a message or waits for another thread does not do so while holding up every sender.
        WBASELIB::WAutoLock guard(&m_pack.GetLock());
        const char* text = nullptr;
        uint32_t textLength = 0;
        if (!m_pack.Unpack(data, length, text, textLength)) return 0;
        if (!WXmlParser_LoadCommand(command, text, static_cast<int>(textLength))) {
            CONF_LOG(m_log, Plenova::LEVEL_WARNING, "ProcessMsg: %u bytes of text are no command, dropped",
                     textLength);
            return 0;
        }
    }
    unsigned short id = 0;
    if (!WXmlParser_GetCommand(&command, id)) {
        CONF_LOG(m_log, Plenova::LEVEL_WARNING, "ProcessMsg: command without id, dropped");
        return 0;
    }
    // The callback runs on the calling thread before this method returns. The command is a local
    // variable, so anything that points into it is gone afterwards and must be copied by a
    // callback that wants to keep it.
    Dispatch(id, command, *callback);
    return 0;
}

// The tests run in order and the first match takes the message. An id that none of the three
// accepts is ignored without a log entry. The peer reader gets no id, because the envelope has
// just one and the kind of message is found inside it. Readers are temporaries, so they carry
// nothing from one message to the next.
void CConfMsgProcessor::Dispatch(uint16_t id, TiXmlElement& command, IConfMsgReadCallback& callback) {
    if (CFrontMsgReader::Handles(id))
        CFrontMsgReader(m_log).Read(id, command, callback);
    else if (CRoomMsgReader::Handles(id))
        CRoomMsgReader(m_log).Read(id, command, callback);
    else if (id == CPeerDataMsgReader::kPeerData)
        CPeerDataMsgReader(m_log).Read(command, callback);
}

// --- Front server ------------------------------------------------------------------------

void CConfMsgProcessor::WriteFrontUserLoginReq(ClientConfig& client, LoginParam& login) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kFrontUserLoginReq, true);
    AddInt(&cmd, "ClientType", client.ClientType);
    AddInt(&cmd, "TerminalType", client.TerminalType);
    // The flag is inverted on the way out: UnRegister 0 is sent as UserType 1, and a nonzero
    // UnRegister as 0.
    AddInt(&cmd, "UserType", login.UnRegister == 0 ? 1 : 0);
    AddInt(&cmd, "AppType", client.RoomAppID);
    AddInt(&cmd, "UserLoginType", login.UserLoginType);
    AddText(&cmd, "UserName", login.LastUserName.c_str());
    AddText(&cmd, "ProductName", client.ProductName.c_str());
    // Narrow strings are written with AddBytes and wide ones with AddText, here and in the other
    // writers. The type of the source string decides which of the two a new field needs.
    AddBytes(&cmd, "UserPassword", login.UserPwd.c_str());
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontUserLogoutReq() {
    TiXmlElement cmd("cmd");
    // Unlike the other front-server requests written here, this one carries no version and no
    // fields.
    Begin(cmd, kFrontUserLogoutReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontRoomListReq(MCUROOMLISTTYPE type) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kFrontRoomListReq, true);
    AddInt(&cmd, "IsGetAllList", type);
    // Fixed at 0 whatever list type is asked for; the type affects IsGetAllList alone.
    AddInt(&cmd, "IsGetRoomDesc", 0);
    Send(cmd);
}

void CConfMsgProcessor::WriteFrontRoomLoginReq(const char* roomNodeId, uint32_t roomId, int roomAppId) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kFrontRoomLoginReq, true);
    AddU32(&cmd, "RoomID", roomId);
    AddBytes(&cmd, "RoomNodeID", roomNodeId);
    AddInt(&cmd, "RoomAppID", roomAppId);
    Send(cmd);
}

// Names the room by the same RoomID and RoomNodeID pair as WriteFrontRoomLoginReq, but without the
// application id.
void CConfMsgProcessor::WriteFrontRoomLoginOutReq(const char* roomNodeId, uint32_t roomId) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kFrontRoomLoginOutReq, true);
    AddU32(&cmd, "RoomID", roomId);
    AddBytes(&cmd, "RoomNodeID", roomNodeId);
    Send(cmd);
}

void CConfMsgProcessor::WriteTransferRoomIDReq(int loginRoomId) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kTransferRoomIDReq, true);
    AddInt(&cmd, "LoginRoomId", loginRoomId);
    Send(cmd);
}

// --- Room --------------------------------------------------------------------------------

void CConfMsgProcessor::WriteSendFileInfo(std::list<uint32_t>& users, const _GUID& file, const wchar_t* name,
                                          uint32_t size, uint32_t checkCode, uint16_t srvAppId,
                                          const char* srvAddrLink) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kSendFileInfo);
    // The receivers stand in a DstUser group, as this is a room command and not a peer envelope
    // with its DstUserList. The file's content is not part of the message: it carries the id,
    // name, size and check code, and the server application and address link.
    TiXmlElement* dst = AddGroup(&cmd, "DstUser");
    for (uint32_t user : users) AddU32(dst, "UserID", user);
    TiXmlElement* info = AddGroup(&cmd, "FileInfo");
    AddGuid(info, "Guid", file);
    AddText(info, "Name", name);
    AddU32(info, "Size", size);
    AddU32(info, "CheckCode", checkCode);
    AddInt(info, "SrvAppID", srvAppId);
    AddBytes(info, "SrvAddrLink", srvAddrLink);
    Send(cmd);
}

void CConfMsgProcessor::WriteCmdMeetingChar(uint32_t duration, const wchar_t* content, int rollTime,
                                            uint32_t fontColor) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kCmdMeetingChar);
    AddU32(&cmd, "Duration", duration);
    // The text and its appearance go into the Data group, while Duration stays on the command
    // itself.
    TiXmlElement* data = AddGroup(&cmd, "Data");
    AddText(data, "Content", content);
    AddInt(data, "RollTime", rollTime);
    AddU32(data, "FontColor", fontColor);
    Send(cmd);
}

void CConfMsgProcessor::WriteCmdSilent() {
    TiXmlElement cmd("cmd");
    Begin(cmd, kCmdSilent);
    Send(cmd);
}

void CConfMsgProcessor::WriteAllowKnockNotify(uint32_t user, int8_t allow) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kAllowKnock);
    AddU32(&cmd, "UserID", user);
    // AddInt takes the small integer as a number. The 8-bit fields go through it throughout, so a
    // 1 is written as the digit and not as a character code.
    AddInt(&cmd, "Allow", allow);
    Send(cmd);
}

void CConfMsgProcessor::WriteWndState(const RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                                      int8_t validFullMode) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kWndState);
    AddInt(&cmd, "Mode", state.Mode);
    AddInt(&cmd, "Full", state.Full);
    AddInt(&cmd, "DataActive", state.DataActive);
    AddInt(&cmd, "VideoRelayID", state.VideoRelayID);
    AddU32(&cmd, "FullVideoID", state.FullVideoID);
    AddInt(&cmd, "FullVideoMediaID", state.FullVideoMediaID);
    AddInt(&cmd, "ValidFullMode", validFullMode);
    // One Video group for each placed video, in the order of the list. An empty list writes no
    // group, and the message then holds just the window state.
    for (const RECORD_VIDEOITEMPOS& pos : videos) {
        TiXmlElement* v = AddGroup(&cmd, "Video");
        AddU32(v, "UserID", pos.UserID);
        AddInt(v, "MediaID", pos.MediaID);
        AddInt(v, "Pos", pos.Pos);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text,
                                     const tagLOGFONTW& font, int pointSize) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kChatMsg);
    AddU32(&cmd, "SrcUserID", src);
    AddU32(&cmd, "DstUserID", dst);
    AddU32(&cmd, "Color", color);
    AddText(&cmd, "Text", text);
    TiXmlElement* f = AddGroup(&cmd, "Font");
    // The face name need not be terminated within its array.
    const std::wstring face(font.lfFaceName, wcsnlen(font.lfFaceName, tagLOGFONTW::kFaceSize));
    // The limit counts UTF-8 bytes and not characters: 32 characters of three bytes each would
    // make 96, one more than the 95 allowed.
    f->SetAttribute("Name", Utf8Prefix(face.c_str(), kMaxFaceNameBytes).c_str());
    f->SetAttribute("Width", font.lfWidth);
    f->SetAttribute("Height", font.lfHeight);
    f->SetAttribute("Weight", font.lfWeight);
    f->SetAttribute("Underline", font.lfUnderline);
    f->SetAttribute("StrikeOut", font.lfStrikeOut);
    f->SetAttribute("CharSet", font.lfCharSet);
    f->SetAttribute("Italic", font.lfItalic);
    // The point size comes from the caller and is not worked out from lfHeight, which is in
    // logical units. The two are sent side by side, so a caller has to keep them in step.
    f->SetAttribute("pointsize", pointSize);
    Send(cmd);
}

namespace {

// One room setting of 6510.
void BuildRoomSetting(TiXmlElement& cmd, const char* field, uint8_t value) {
    // Each message changes one setting and does not mention the others. WriteRoomLock(1) yields
    // command 6510 with Lock 1 and nothing else, so changing two settings takes two messages.
    Begin(cmd, kRoomSetting);
    AddInt(&cmd, field, value);
}

// 6509 with the user id first.
void BuildUserState(TiXmlElement& cmd, uint32_t user) {
    // Starts the message and leaves the changed field to the caller. WriteUserDataState(5, 2)
    // yields command 6509 with UserID 5 and DataState 2; the user's other states are not
    // mentioned.
    Begin(cmd, kUserState);
    AddU32(&cmd, "UserID", user);
}

}  // namespace

void CConfMsgProcessor::WriteRoomLock(uint8_t lock) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "Lock", lock);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomMode(uint8_t mode) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "Mode", mode);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomRecord(uint8_t record) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "EnableRecord", record);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomEnableChat(uint8_t enable) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "EnableChat", enable);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomEnableP2PChat(uint8_t enable) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "EnableP2PChat", enable);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomEnablePubChat(uint8_t enable) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "EnablePubChat", enable);
    Send(cmd);
}

void CConfMsgProcessor::WriteRoomEnableSendFile(uint8_t enable) {
    TiXmlElement cmd("cmd");
    BuildRoomSetting(cmd, "EnableSendFile", enable);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserDataState(uint32_t user, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "DataState", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserVNCState(uint32_t user, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "VNCState", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserMediaShare(uint32_t user, uint8_t audioShareId, uint8_t videoShareId) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    // Both share ids travel in one message, so a caller that changes one must also pass the
    // current value of the other.
    AddInt(&cmd, "AudioShareID", audioShareId);
    AddInt(&cmd, "VideoShareID", videoShareId);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAudioOutMute(uint32_t user, uint8_t mute) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "AudioOutMute", mute);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserPrivateTalkState(uint32_t user, uint32_t dstUser, uint8_t state) {
    // Logged before sending, so the entry appears even if the message is then kept or dropped. The
    // ids are cast for %d, so 4294967295 shows as -1 in the log, while the message itself carries
    // the unsigned value.
    MeetingCoreLog(
        L"<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=%d, dwDstUserID=%d, bState=%d \r\n",
        static_cast<int>(user), static_cast<int>(dstUser), int(state));
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    TiXmlElement* talk = AddGroup(&cmd, "PrivateTalk");
    AddU32(talk, "DstUserID", dstUser);
    AddInt(talk, "State", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserVideoState(uint32_t user, uint8_t channelId, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    // The channel and its state are grouped, so one message reports one channel of the user.
    // Several channels need several calls.
    TiXmlElement* video = AddGroup(&cmd, "Video");
    AddInt(video, "ID", channelId);
    AddInt(video, "State", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAudioState(uint32_t user, uint8_t channelId, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    TiXmlElement* audio = AddGroup(&cmd, "Audio");
    AddInt(audio, "ID", channelId);
    AddInt(audio, "State", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserAvInfo(uint32_t user, AudioChannel& audio,
                                        std::map<uint32_t, VideoChannel>& videos) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kUserAvInfo);
    AddU32(&cmd, "UserID", user);
    // Without an audio channel the group is left out completely, instead of being sent with empty
    // values.
    if (audio.Present) {
        TiXmlElement* a = AddGroup(&cmd, "Audio");
        AddInt(a, "Operation", audio.Operation);
        AddInt(a, "ID", audio.ID);
        AddText(a, "Name", audio.Name.c_str());
    }
    // The channel number is taken from the entry's own ID field. The map key is not sent, so it
    // sets just the order of the groups.
    for (const auto& entry : videos) {
        TiXmlElement* v = AddGroup(&cmd, "Video");
        AddInt(v, "Operation", entry.second.Operation);
        AddInt(v, "ID", entry.second.ID);
        AddText(v, "Name", entry.second.Name.c_str());
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteUserUpdateInfo(const RoomUserInfo& info) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, info.UserID);
    // Sends the personal details of the record and nothing else from it, so passing a complete
    // RoomUserInfo does not publish any state held there.
    TiXmlElement* i = AddGroup(&cmd, "Info");
    AddInt(i, "Sex", info.Sex);
    AddText(i, "DisplayName", info.DisplayName.c_str());
    AddText(i, "Tel", info.Tel.c_str());
    AddText(i, "Mobile", info.Mobile.c_str());
    AddText(i, "EMail", info.EMail.c_str());
    Send(cmd);
}

void CConfMsgProcessor::WriteUserWBMarkState(uint32_t user, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "WBMarkState", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserEnableChat(uint32_t user, uint8_t enable) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "EnableChat", enable);
    Send(cmd);
}

void CConfMsgProcessor::WriteUserGroupState(uint32_t user, uint8_t state) {
    TiXmlElement cmd("cmd");
    BuildUserState(cmd, user);
    AddInt(&cmd, "GroupState", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteAllowAllWBMarkState(int allow) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kDataItem);
    // Room-wide data is nested in two steps: a DataItem that holds an ItemID and a RoomData group
    // with the actual value.
    TiXmlElement* item = AddGroup(&cmd, "DataItem");
    AddInt(item, "ItemID", 0);
    AddInt(AddGroup(item, "RoomData"), "AllowAllWBMark", allow);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseShareMediaPage() {
    TiXmlElement cmd("cmd");
    Begin(cmd, kDataItem);
    TiXmlElement* item = AddGroup(&cmd, "DataItem");
    // This message uses item 1, whereas the marking permission and the play information use item
    // 0.
    AddInt(item, "ItemID", 1);
    AddInt(AddGroup(item, "RoomData"), "ShareMedia", 0);
    Send(cmd);
}

void CConfMsgProcessor::WriteShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kDataItem);
    TiXmlElement* item = AddGroup(&cmd, "DataItem");
    AddInt(item, "ItemID", 0);
    TiXmlElement* data = AddGroup(item, "RoomData");
    // The two times are texts and are cut to the byte limit separately, so a long one does not
    // shorten the other. These fields are attributes of RoomData, set directly and not through the
    // Add helpers.
    data->SetAttribute("currTimer", Utf8Prefix(currTimer, kMaxTimerBytes).c_str());
    data->SetAttribute("totalTimer", Utf8Prefix(totalTimer, kMaxTimerBytes).c_str());
    data->SetAttribute("PlayState", playState);
    Send(cmd);
}

// The first argument is ignored and the user to remove is the second: WriteKickUser(3, 8) sends
// UserID 8.
void CConfMsgProcessor::WriteKickUser(uint32_t /*unused*/, uint32_t user) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kKickUser);
    AddU32(&cmd, "UserID", user);
    Send(cmd);
}

void CConfMsgProcessor::WriteReqOfflines() {
    TiXmlElement cmd("cmd");
    Begin(cmd, kReqOfflines);
    Send(cmd);
}

void CConfMsgProcessor::WriteLoginReq(CLIENTTYPE clientType, TERMINALTYPE terminalType,
                                      const char* roomSrvNodeId, uint32_t roomId, uint32_t userId,
                                      const wchar_t* userName, uint8_t userType, const char* token,
                                      int verifyMode, std::string roomPassword, ClientCapability& capability,
                                      int lanCode, const std::string& productId,
                                      const std::string& clientVersion, const std::string& userEmail) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kLoginReq, true);
    AddInt(&cmd, "ClientType", clientType);
    AddInt(&cmd, "TerminalType", terminalType);
    AddBytes(&cmd, "RoomSrvNodeID", roomSrvNodeId);
    AddU32(&cmd, "RoomID", roomId);
    AddU32(&cmd, "UserID", userId);
    AddText(&cmd, "UserName", userName);
    AddInt(&cmd, "UserType", userType);
    AddBytes(&cmd, "Token", token);
    AddInt(&cmd, "VerifyMode", verifyMode);
    AddBytes(&cmd, "RoomPassword", roomPassword.c_str());
    AddInt(&cmd, "LanCode", lanCode);
    AddBytes(&cmd, "ProductID", productId.c_str());
    AddBytes(&cmd, "ClientVersion", clientVersion.c_str());
    AddBytes(&cmd, "UserEmail", userEmail.c_str());
    // The client's capabilities sit in a group of their own, which keeps this Mode apart from the
    // fields on the command.
    TiXmlElement* cap = AddGroup(&cmd, "Capability");
    AddInt(cap, "Mode", capability.Mode);
    AddInt(cap, "DownBitrate", capability.DownBitrate);
    Send(cmd);
}

// Takes the user before the room, the reverse of WriteLoginReq. Both ids are uint32_t, so the
// compiler does not notice when they are swapped.
void CConfMsgProcessor::WriteLogoutReq(uint32_t userId, uint32_t roomId, const char* roomSrvNodeId) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kLogoutReq);
    AddU32(&cmd, "UserID", userId);
    AddU32(&cmd, "RoomID", roomId);
    AddBytes(&cmd, "RoomSrvNodeID", roomSrvNodeId);
    Send(cmd);
}

void CConfMsgProcessor::WriteInitComplete() {
    TiXmlElement cmd("cmd");
    Begin(cmd, kInitComplete);
    Send(cmd);
}

void CConfMsgProcessor::WriteAVMixParamReq() {
    TiXmlElement cmd("cmd");
    Begin(cmd, kAVMixParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAVMixParam(int8_t enableDefault, const AudioMixParam& audio,
                                           const VideoMixParam& video) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kSetAVMixParam);
    AddInt(&cmd, "EnableDefault", enableDefault);
    // The audio and video groups are written whatever EnableDefault says, so the caller must fill
    // in both structures in either case.
    TiXmlElement* a = AddGroup(&cmd, "Audio");
    AddInt(a, "FecType", audio.FecType);
    AddInt(a, "EncoderID", audio.EncoderID);
    TiXmlElement* v = AddGroup(&cmd, "Video");
    AddInt(v, "Width", video.Width);
    AddInt(v, "Height", video.Height);
    AddInt(v, "FrameRate", video.FrameRate);
    AddInt(v, "EncoderID", video.EncoderID);
    AddInt(v, "EncoderMode", video.EncoderMode);
    AddInt(v, "Bitrate", video.Bitrate);
    AddInt(v, "VBRQuality", video.VBRQuality);
    AddInt(v, "KeyFrameInterval", video.KeyFrameInterval);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetOSDParam(const VideoOSDParam& param) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kSetOSDParam);
    // Date and time and the user name use the same three field names; the group around them tells
    // them apart.
    TiXmlElement* d = AddGroup(&cmd, "DateTime");
    AddInt(d, "Pos", param.DateTimePos);
    AddInt(d, "Size", param.DateTimeSize);
    AddInt(d, "Color", param.DateTimeColor);
    TiXmlElement* u = AddGroup(&cmd, "UserName");
    AddInt(u, "Pos", param.UserNamePos);
    AddInt(u, "Size", param.UserNameSize);
    AddInt(u, "Color", param.UserNameColor);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseRoom(int reason, const char* description) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kCloseRoom);
    AddInt(&cmd, "Reason", reason);
    AddBytes(&cmd, "Description", description);
    Send(cmd);
}

void CConfMsgProcessor::WriteReqChairRight(uint8_t chairRight, const wchar_t* chairPassword) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kReqChairRight);
    AddInt(&cmd, "ChairRight", chairRight);
    AddText(&cmd, "ChairPwd", chairPassword);
    Send(cmd);
}

void CConfMsgProcessor::WriteCreateGroupRoom(std::list<GroupRoomInfo>& rooms) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kCreateGroupRoom);
    // A RoomInfo carries no room id, just the theme, the limits and the members. The map key is
    // the member's user id, and the right comes from the value.
    for (const GroupRoomInfo& room : rooms) {
        TiXmlElement* r = AddGroup(&cmd, "RoomInfo");
        AddText(r, "Theme", room.Theme.c_str());
        AddU32(r, "MaxUserCount", room.MaxUserCount);
        AddInt(r, "EnableJoin", room.EnableJoin);
        AddInt(r, "EnableLeave", room.EnableLeave);
        for (const auto& member : room.Users) {
            TiXmlElement* u = AddGroup(r, "User");
            AddU32(u, "ID", member.first);
            AddInt(u, "Right", member.second.Right);
        }
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteEnterGroupRoomReq(uint32_t roomId,
                                               const std::map<uint32_t, GroupRoomUser>& users) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kEnterGroupRoomReq);
    AddU32(&cmd, "RoomID", roomId);
    // Members are written in the same form as in WriteCreateGroupRoom, but directly on the
    // command, next to the id of the room they enter.
    for (const auto& member : users) {
        TiXmlElement* u = AddGroup(&cmd, "User");
        AddU32(u, "ID", member.first);
        AddInt(u, "Right", member.second.Right);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteEnterMainRoomReq(const std::list<uint32_t>& users) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kEnterMainRoomReq);
    // No room is named, and the ids stand on the command itself without a group or a right.
    for (uint32_t user : users) AddU32(&cmd, "UserID", user);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseGroupRoom(std::list<uint32_t>& roomIds, uint16_t sessionId) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kCloseGroupRoom);
    for (uint32_t room : roomIds) AddU32(&cmd, "RoomID", room);
    // The one writer that lets its caller choose the session. Order is kept for each session
    // separately, so this message can overtake one that is blocked on another session.
    Send(cmd, sessionId);
}

void CConfMsgProcessor::WriteModifyMeetingName(const char* utf8Name) {
    TiXmlElement cmd("cmd");
    Begin(cmd, kModifyMeetingName);
    AddBytes(&cmd, "Name", utf8Name);
    Send(cmd);
}

// --- Peer data ---------------------------------------------------------------------------

void CConfMsgProcessor::WriteTransDataReceiveInfo(uint32_t src, uint32_t dst, const _GUID& file,
                                                  uint8_t recvState) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kTransDataReceiveInfo);
    AddGuid(msg, "Guid", file);
    AddInt(msg, "RecvState", recvState);
    Send(cmd);
}

void CConfMsgProcessor::WriteVNCControlState(uint32_t src, uint32_t dst, uint8_t state) {
    TiXmlElement cmd("cmd");
    // BeginPeer returns the inner "msg" element, so the state lands there and not among the
    // addresses of the envelope.
    AddInt(BeginPeer(cmd, src, dst, kVNCControlState), "state", state);
    Send(cmd);
}

void CConfMsgProcessor::WriteControlCamera(uint32_t src, uint32_t dst, uint8_t cmdCode, uint8_t id) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kControlCamera);
    // This "cmd" is a field with the camera command inside "msg"; it has nothing to do with the
    // outer element of the same name.
    AddInt(msg, "cmd", cmdCode);
    AddInt(msg, "ID", id);
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamReq(uint32_t src, uint32_t dst) {
    TiXmlElement cmd("cmd");
    // The sub id is the whole request, so the returned "msg" element is left empty.
    BeginPeer(cmd, src, dst, kAudioParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& param) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kAudioParamRep);
    for (const std::wstring& name : param.PlayDevices) AddText(msg, "PlayDevice", name.c_str());
    for (const std::wstring& name : param.CapDevices) AddText(msg, "CapDevice", name.c_str());
    // WriteSetAudioParam uses the same helper, so a field added there changes both messages.
    PeerDataFields::WriteAudioParam(msg, param.Param);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetAudioParam(uint32_t src, uint32_t dst, AudioParam& param) {
    TiXmlElement cmd("cmd");
    PeerDataFields::WriteAudioParam(BeginPeer(cmd, src, dst, kSetAudioParam), param);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamReq(uint32_t src, uint32_t dst) {
    TiXmlElement cmd("cmd");
    BeginPeer(cmd, src, dst, kVideoParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& param) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kVideoParamRep);
    AddInt(msg, "MaxVideoWidth", param.MaxVideoWidth);
    AddInt(msg, "MaxVideoHeight", param.MaxVideoHeight);
    AddInt(msg, "MaxQulity", param.MaxQulity);
    AddInt(msg, "MaxBitRate", param.MaxBitRate);
    AddInt(msg, "MaxFrameRate", param.MaxFrameRate);
    AddInt(msg, "IndexCur", param.IndexCur);
    AddInt(msg, "EnableQos", param.EnableQos);
    // Each device gets a group with its name, its own list of inputs and its current parameters.
    // The groups follow the order of the list.
    for (const RemoteVideoParamItem& item : param.Items) {
        TiXmlElement* e = AddGroup(msg, "paramitem");
        AddText(e, "CapDevice", item.CapDevice.c_str());
        TiXmlElement* inputs = AddGroup(e, "VideoInputList");
        for (const std::wstring& input : item.VideoInputs) AddText(inputs, "Input", input.c_str());
        // Here the parameters go into the device's group, while WriteSetVideoParam has the same
        // helper write them straight into "msg".
        PeerDataFields::WriteVideoParam(e, item.Param);
    }
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVideoParam(uint32_t src, uint32_t dst, VideoParam& param, int8_t enableQos) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kSetVideoParam);
    PeerDataFields::WriteVideoParam(msg, param);
    AddInt(msg, "EnableQos", enableQos);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetVVDev(uint32_t src, uint32_t dst, int vvDev) {
    TiXmlElement cmd("cmd");
    AddInt(BeginPeer(cmd, src, dst, kSetVVDev), "VVDev", vvDev);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamReq(uint32_t src, uint32_t dst) {
    TiXmlElement cmd("cmd");
    BeginPeer(cmd, src, dst, kCameraParamReq);
    Send(cmd);
}

void CConfMsgProcessor::WriteCameraParamRep(uint32_t src, uint32_t dst,
                                            std::list<RemoteCameraParam>& params) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kCameraParamRep);
    // The group is spelled "ParamItem" here but "paramitem" in the video reply. XML names are
    // case-sensitive, so the two must not be unified on one side alone.
    for (const RemoteCameraParam& param : params)
        PeerDataFields::WriteCamera(AddGroup(msg, "ParamItem"), param);
    Send(cmd);
}

void CConfMsgProcessor::WriteSetCameraParam(uint32_t src, uint32_t dst, RemoteCameraParam& param) {
    TiXmlElement cmd("cmd");
    PeerDataFields::WriteCamera(BeginPeer(cmd, src, dst, kSetCameraParam), param);
    Send(cmd);
}

void CConfMsgProcessor::WriteStartQuickRollCall(uint32_t src, const std::list<uint32_t>& users,
                                                const _GUID& rollCall, uint32_t duration) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeerList(cmd, src, users, kStartQuickRollCall);
    // The GUID identifies the roll call: the stop and acknowledge messages carry it under the same
    // field name. Start and stop go to a list of users, an acknowledgement to a single one.
    AddGuid(msg, "GUID", rollCall);
    AddU32(msg, "Duration", duration);
    Send(cmd);
}

void CConfMsgProcessor::WriteStopQuickRollCall(uint32_t src, const std::list<uint32_t>& users,
                                               const _GUID& rollCall) {
    TiXmlElement cmd("cmd");
    AddGuid(BeginPeerList(cmd, src, users, kStopQuickRollCall), "GUID", rollCall);
    Send(cmd);
}

void CConfMsgProcessor::WriteAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) {
    TiXmlElement cmd("cmd");
    AddGuid(BeginPeer(cmd, src, dst, kAckQuickRollCall), "GUID", rollCall);
    Send(cmd);
}

void CConfMsgProcessor::WriteVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId,
                                                uint32_t remainTime) {
    TiXmlElement cmd("cmd");
    // The envelope is addressed to 0, and the user concerned is named inside "msg" together with
    // the media id.
    TiXmlElement* msg = BeginPeer(cmd, src, 0, kVideoPollPreNotify);
    AddU32(msg, "UserID", user);
    AddInt(msg, "MediaID", mediaId);
    AddU32(msg, "RemainTime", remainTime);
    Send(cmd);
}

void CConfMsgProcessor::WriteStartVote(uint32_t src, std::list<uint32_t>& users, const CVoteInfo& vote) {
    TiXmlElement cmd("cmd");
    // The same helper writes the vote here and in WriteBrdVoteResult. Apart from the sub id, the
    // two messages differ just in its last argument, false here and true there.
    PeerDataFields::WriteVote(BeginPeerList(cmd, src, users, kStartVote), vote, false);
    Send(cmd);
}

void CConfMsgProcessor::WriteStopVote(uint32_t src, uint32_t voteId) {
    TiXmlElement cmd("cmd");
    // Addressed to 0 and not to a list, unlike the start of a vote, so the vote id alone says
    // which vote is meant. WriteCloseVote has the same form with another sub id.
    AddU32(BeginPeer(cmd, src, 0, kStopVote), "ID", voteId);
    Send(cmd);
}

void CConfMsgProcessor::WriteCloseVote(uint32_t src, uint32_t voteId) {
    TiXmlElement cmd("cmd");
    AddU32(BeginPeer(cmd, src, 0, kCloseVote), "ID", voteId);
    Send(cmd);
}

void CConfMsgProcessor::WriteBrdVoteResult(uint32_t src, std::list<uint32_t>& users, const CVoteInfo& vote) {
    TiXmlElement cmd("cmd");
    PeerDataFields::WriteVote(BeginPeerList(cmd, src, users, kBrdVoteResult), vote, true);
    Send(cmd);
}

void CConfMsgProcessor::WriteVoteResult(uint32_t src, uint32_t dst, uint32_t voteId, int8_t giveUp,
                                        const std::list<VoteItemResult>& results) {
    TiXmlElement cmd("cmd");
    TiXmlElement* msg = BeginPeer(cmd, src, dst, kVoteResult);
    AddU32(msg, "ID", voteId);
    AddInt(msg, "Giveup", giveUp);
    // For a vote given up, the results are left out even if the list is not empty. Otherwise each
    // answered item gets a Ret group: item 2 with options 1 and 3 is written as Item 2, Sel 1 and
    // Sel 3.
    if (giveUp == 0) {
        for (const VoteItemResult& result : results) {
            TiXmlElement* r = AddGroup(msg, "Ret");
            AddInt(r, "Item", result.Item);
            for (int option : result.Options) AddInt(r, "Sel", option);
        }
    }
    Send(cmd);
}
