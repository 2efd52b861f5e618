/*
 * Decodes the room messages, one id at a time, and reports each through the callback interface.
 * Handles tells which ids belong here, and Read switches on the id, either decoding a small
 * message in place or passing it to a private method. Those methods fill local records, set
 * defaults before reading optional fields, and return without a call when a required field is
 * missing. Some messages make several calls, so the order of reads and reports matters. The reader
 * changes no state of its own, and texts passed as pointers belong to locals that end with the
 * method.
 */
#include "core/protocol/RoomMsgReader.h"

#include <tinyxml.h>

#include <ctime>
#include <cwchar>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/MeetingCoreLog.h"
#include "core/config/ConfigRecords.h"
#include "core/protocol/ConfXmlFields.h"
#include "core/protocol/IConfMsgReadCallback.h"
#include "keystone/baselib/WTime.h"
#include "keystone/baselib/WXmlParser.h"

using namespace ConfXml;

namespace {

// Message ids this reader decodes. They are not contiguous: 6504 stands apart and 6621 is not
// among them, which is why Handles tests several ranges. A new id needs an entry here, a case in
// Read and a place in Handles.
enum : uint16_t {
    kAllowKnock = 6504,
    kEnterRoomRep = 6601,
    kUserEnter = 6602,
    kOfflineUsers = 6603,
    kKnock = 6604,
    kUserLeave = 6605,
    kUserKicked = 6606,
    kCloseRoom = 6607,
    kUserAVInfo = 6608,
    kUserState = 6609,
    kRoomSettings = 6610,
    kChairRightRep = 6611,
    kChat = 6612,
    kWndState = 6613,
    kSilent = 6614,
    kCaption = 6615,
    kSendFile = 6616,
    kRoomLocked = 6617,
    kSysMsg = 6618,
    kDataItems = 6619,
    kAVMix = 6620,
    kOSD = 6622,
    kCreateGroupRoom = 6623,
    kEnterGroupRoomRep = 6624,
    kCloseGroupRoom = 6625,
    kEnterMainRoomRep = 6626,
    kMeetingName = 6627,
};

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// Text limits of the records these messages fill.
constexpr size_t kMaxText = 511;
// Tighter limit used for knock names, updated user details and group room themes. Participant
// lists and the enter-room reply allow kMaxText for the same kind of text.
constexpr size_t kMaxShortText = 255;
constexpr size_t kMaxTimerChars = 63;
// One less than the face name array, so a copy of this many characters leaves its last element
// untouched.
constexpr size_t kMaxFaceChars = tagLOGFONTW::kFaceSize - 1;
// A meeting name of this many bytes or more is not taken.
constexpr size_t kMaxMeetingNameBytes = 512;
// Point size reported for a chat message that has no "Font" element or no "pointsize" in it.
constexpr int kDefaultPointSize = 12;

// Width and height of the room's prescribed video size code.
void ApplyVideoSize(int code, VideoParam& video) {
    struct Size {
        uint32_t w, h;
    };
    static constexpr Size kSizes[] = {{160, 120}, {176, 144}, {320, 240},  {352, 288},  {640, 480},
                                      {704, 576}, {720, 576}, {1280, 720}, {1920, 1080}};
    // A code outside 0 to 8 falls back to entry 4, which is 640x480. Code 7 gives 1280x720, and
    // the caller's starting value of -1 gives 640x480. The upper bound 8 is tied to the nine
    // entries above.
    const Size size = code >= 0 && code <= 8 ? kSizes[code] : kSizes[4];
    video.VideoWidth = size.w;
    video.VideoHeight = size.h;
}

// Serves both the node list and the department list: the caller supplies the entry and field
// names, and `kind` marks which sort each record is. A null `list` means the message had no such
// group and leaves `out` as it was.
void ReadDeptNodes(TiXmlElement* list, const char* entry, int kind, const char* idName, const char* nameName,
                   const char* parentName, std::list<DeptNodeInfo>& out) {
    if (!list) return;
    for (TiXmlElement* e = list->FirstChildElement(entry); e; e = e->NextSiblingElement(entry)) {
        DeptNodeInfo node;
        node.Kind = kind;
        // None of the three texts is required, so an entry without an id or parent still adds a
        // record.
        ReadText(e, idName, node.ID, kMaxText);
        ReadText(e, nameName, node.Name, kMaxText);
        ReadText(e, parentName, node.ParentID, kMaxText);
        out.push_back(std::move(node));
    }
}

// Fills in every default first and then lets the fields present overwrite them. With a null `e`
// the configuration is therefore complete and consists of defaults only.
void ReadRoomConfig(TiXmlElement* e, RoomConfig& config) {
    config.EnableWB = 1;
    config.EnableWeb = 1;
    config.EnableApp = 1;
    config.EnableMedia = 1;
    config.EnableChat = 1;
    config.EnableFile = 1;
    config.EnableVote = 1;
    config.EnableAudio = 1;
    config.EnableVideo = 1;
    config.EnableMultiVideo = 0;
    config.EnableDualDisp = 0;
    config.EnableAVMix = 0;
    config.WndMode = 0;
    config.AudioBrdCount = 16;
    config.VideoBrdCount = 16;
    config.VideoRcvCountChair = 16;
    config.VideoRcvCountAttender = 16;
    config.VideoWidth = 720;
    config.VideoHeight = 576;
    config.VideoBitrate = 1000;
    config.VideoFrameRate = 30;
    if (e) {
        ReadNum(e, "EnableWB", config.EnableWB);
        ReadNum(e, "EnableWeb", config.EnableWeb);
        ReadNum(e, "EnableApp", config.EnableApp);
        ReadNum(e, "EnableMedia", config.EnableMedia);
        ReadNum(e, "EnableChat", config.EnableChat);
        ReadNum(e, "EnableFile", config.EnableFile);
        ReadNum(e, "EnableVote", config.EnableVote);
        ReadNum(e, "EnableAudio", config.EnableAudio);
        ReadNum(e, "EnableVideo", config.EnableVideo);
        ReadNum(e, "EnableMultiVideo", config.EnableMultiVideo);
        ReadNum(e, "EnableDualDisp", config.EnableDualDisp);
        ReadNum(e, "EnableAVMix", config.EnableAVMix);
        ReadNum(e, "WndMode", config.WndMode);
        ReadNum(e, "AudioBrdCount", config.AudioBrdCount);
        ReadNum(e, "VideoBrdCount", config.VideoBrdCount);
        ReadNum(e, "VideoRcvCountChair", config.VideoRcvCountChair);
        ReadNum(e, "VideoRcvCountAttender", config.VideoRcvCountAttender);
        ReadNum(e, "VideoWidth", config.VideoWidth);
        ReadNum(e, "VideoHeight", config.VideoHeight);
        ReadNum(e, "VideoBitrate", config.VideoBitrate);
        ReadNum(e, "VideoFrameRate", config.VideoFrameRate);
    }
    // Must stay after the reads so that it copies the final bitrate: 2000 in the message gives
    // 2000 in both fields, and no "VideoBitrate" gives 1000 in both.
    config.VideoBitrate2 = config.VideoBitrate;
}

// One server group of the enter-room reply.
template <typename Id, typename Check>
void ReadServer(TiXmlElement* e, Id& appId, Check& checkCode, std::string& addr, _GUID& guid) {
    // A missing server group leaves the caller's fields at their initial values. The template lets
    // each server's own types for the application id and check code be filled directly.
    if (!e) return;
    ReadNum(e, "AppID", appId);
    ReadNum(e, "CheckCode", checkCode);
    ReadBytes(e, "Addr", addr);
    ReadGuid(e, "Guid", guid);
}

// One "User" element of a participant list; false when it lacks a required field.
bool ReadUser(TiXmlElement* u, RoomUserInfo& r, bool offline) {
    // Fills `r` as it goes, so after a false return the record is partly set and the caller has to
    // discard it.
    if (!ReadNum(u, "UserID", r.UserID) || !ReadNum(u, "Right", r.Right) ||
        !ReadNum(u, "UserLevel", r.UserLevel))
        return false;
    ReadNum(u, "SeatList", r.SeatList);
    // Both names are required, for offline users as well. The contact details after them are
    // optional.
    if (!ReadText(u, "Name", r.Name, kMaxText) || !ReadText(u, "DisplayName", r.DisplayName, kMaxText))
        return false;
    ReadText(u, "UserNodeID", r.UserNodeID, kMaxText);
    ReadText(u, "DeptID", r.DeptID, kMaxText);
    ReadBytes(u, "UserIP", r.UserIP);
    ReadNum(u, "Sex", r.Sex);
    ReadText(u, "Tel", r.Tel, kMaxText);
    ReadText(u, "Mobile", r.Mobile, kMaxText);
    ReadText(u, "EMail", r.EMail, kMaxText);
    // Set before the offline return so that offline users get these values too. For the others
    // they are defaults that the reads at the end may replace.
    r.TerminalType = 1;
    r.EnableChat = 1;
    // Offline entries stop here, so they are not rejected for lacking the data and VNC states
    // required of the others.
    if (offline) {
        r.Offline = 1;
        r.UserType = 1;
        return true;
    }
    if (!ReadNum(u, "DataState", r.DataState) || !ReadNum(u, "VNCState", r.VNCState)) return false;
    ReadNum(u, "GroupState", r.GroupState);
    ReadNum(u, "WBMarkState", r.WBMarkState);
    ReadNum(u, "UserType", r.UserType);
    // Each complete audio group replaces the channel; the first incomplete one ends the walk
    // with what it had set.
    for (TiXmlElement* a = u->FirstChildElement("Audio"); a; a = a->NextSiblingElement("Audio")) {
        if (!ReadNum(a, "ID", r.Audio.ID)) break;
        if (!ReadText(a, "Name", r.Audio.Name, kMaxText)) break;
        if (!ReadNum(a, "State", r.Audio.State)) break;
        r.Audio.Present = 1;
    }
    // Each channel is built in a local and added only when complete. The first incomplete one ends
    // the walk, but the channels before it and the user are kept.
    for (TiXmlElement* v = u->FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        if (!ReadNum(v, "ID", channel.ID) || !ReadText(v, "Name", channel.Name, kMaxText) ||
            !ReadNum(v, "State", channel.State))
            break;
        r.VideoChannels.AddChannel(channel);
    }
    // Private talk may be absent, but if the element is there it must be complete. Otherwise the
    // whole user is refused, which also ends the list in ReadUsers.
    if (TiXmlElement* talk = Child(u, "PrivateTalk")) {
        if (!ReadNum(talk, "DstUserID", r.PrivateTalkUserID) || !ReadNum(talk, "State", r.PrivateTalkState))
            return false;
    }
    ReadNum(u, "AudioShareID", r.AudioShareID);
    ReadNum(u, "VideoShareID", r.VideoShareID);
    ReadNum(u, "AudioOutMute", r.AudioOutMute);
    ReadNum(u, "TerminalType", r.TerminalType);
    ReadNum(u, "EnableChat", r.EnableChat);
    return true;
}

// Mixing parameters start from 640x480 at frame rate 10 and bitrate 250. The defaults come before
// the null check, so a message without a "Video" element still yields a full set.
void ReadVideoParamOfMix(TiXmlElement* e, VideoMixParam& video) {
    video.Width = 640;
    video.Height = 480;
    video.FrameRate = 10;
    video.EncoderID = 3;
    video.EncoderMode = 1;
    video.Bitrate = 250;
    video.VBRQuality = 80;
    video.KeyFrameInterval = 10;
    if (!e) return;
    ReadInt(e, "Width", video.Width);
    ReadInt(e, "Height", video.Height);
    ReadInt(e, "FrameRate", video.FrameRate);
    ReadInt(e, "EncoderID", video.EncoderID);
    ReadInt(e, "EncoderMode", video.EncoderMode);
    ReadInt(e, "Bitrate", video.Bitrate);
    ReadInt(e, "VBRQuality", video.VBRQuality);
    ReadInt(e, "KeyFrameInterval", video.KeyFrameInterval);
}

}  // namespace

// Accepts exactly the ids that have a case in Read. For example, 6620 and 6622 are accepted, while
// 6621 falls between the two ranges and is refused.
bool CRoomMsgReader::Handles(uint16_t id) {
    return id == kAllowKnock || (id >= kEnterRoomRep && id <= kAVMix) || (id >= kOSD && id <= kMeetingName);
}

// Dispatches on the id alone and relies on the caller to pass the matching element. An id that
// Handles refuses ends in the default case without a call.
void CRoomMsgReader::Read(uint16_t id, TiXmlElement& command, IConfMsgReadCallback& callback) const {
    switch (id) {
        case kAllowKnock: {
            // Neither field is required here: a reply without "UserID" reports all ones, and one
            // without "Allow" reports 0.
            uint32_t user = kAllOnes;
            int8_t allow = 0;
            ReadNum(&command, "UserID", user);
            ReadNum(&command, "Allow", allow);
            callback.OnAllowKnockUserNotify(user, allow);
            break;
        }
        case kEnterRoomRep:
            ReadEnterRoom(command, callback);
            break;
        case kUserEnter:
            ReadUsers(command, callback, false);
            break;
        case kOfflineUsers:
            ReadUsers(command, callback, true);
            break;
        case kKnock:
            ReadKnock(command, callback);
            break;
        case kUserLeave:
            ReadUserLeave(command, callback);
            break;
        case kUserKicked: {
            uint32_t kickId = 0, user = 0;
            ReadNum(&command, "KickID", kickId);
            ReadNum(&command, "UserID", user);
            // Missing ids stay 0, so this one test covers both an absent field and an explicit 0.
            if (kickId != 0 && user != 0) callback.OnUserKicked(kickId, user);
            break;
        }
        case kCloseRoom: {
            int reason = 0;
            ReadInt(&command, "Reason", reason);
            callback.OnCloseRoom(reason);
            break;
        }
        case kUserAVInfo:
            ReadUserAVInfo(command, callback);
            break;
        case kUserState:
            ReadUserState(command, callback);
            break;
        case kRoomSettings:
            ReadRoomSettings(command, callback);
            break;
        case kChairRightRep: {
            // The starting values 255 and -1 show in the callback when a field is missing. The
            // call itself is always made.
            uint8_t chairRight = 255;
            int result = -1;
            ReadNum(&command, "ChairRight", chairRight);
            ReadInt(&command, "Result", result);
            callback.OnReqChairRightRet(chairRight, result);
            break;
        }
        case kChat:
            ReadChat(command, callback);
            break;
        case kWndState:
            ReadWndState(command, callback);
            break;
        case kSilent:
            // This notice and the room-locked one below have no fields to read, so the id alone is
            // the message.
            callback.OnSilentNotify();
            break;
        case kCaption:
            ReadCaption(command, callback);
            break;
        case kSendFile:
            ReadSendFile(command, callback);
            break;
        case kRoomLocked:
            callback.OnRoomLockedWaiting();
            break;
        case kSysMsg:
            ReadSysMsg(command, callback);
            break;
        case kDataItems:
            ReadDataItems(command, callback);
            break;
        case kAVMix:
            ReadAVMix(command, callback);
            break;
        case kOSD:
            ReadOSD(command, callback);
            break;
        case kCreateGroupRoom:
            ReadCreateGroupRoom(command, callback);
            break;
        case kEnterGroupRoomRep:
            ReadEnterGroupRoom(command, callback);
            break;
        case kCloseGroupRoom:
            ReadCloseGroupRoom(command, callback);
            break;
        case kEnterMainRoomRep: {
            uint32_t src = 0;
            ReadNum(&command, "SrcUserID", src);
            callback.OnUserEnterMainRoomRep(src);
            break;
        }
        case kMeetingName:
            ReadMeetingName(command, callback);
            break;
        default:
            break;
    }
}

// The reply is always reported, whatever its result. Only a result of 0 fills the records, and the
// callback otherwise gets them as constructed, apart from the version.
void CRoomMsgReader::ReadEnterRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    std::list<DeptNodeInfo> nodes, depts;
    RoomInfo room;
    RoomConfig config;
    RoomUserInfo self;
    VideoParam video;
    RoomSrvInfo servers;
    // Read before the result is looked at, so the version is passed on for a refused entry as
    // well.
    if (const char* version = WXmlParser_GetVersion(&command)) servers.Version = version;
    // A reply without "Result" counts as a failure, because -1 skips the block below.
    int result = -1;
    ReadInt(&command, "Result", result);
    if (result == 0) {
        ReadDeptNodes(Child(&command, "NodeInfo"), "Node", DeptNodeInfo::kNode, "NodeID", "NodeName",
                      "ParentNodeID", nodes);
        ReadDeptNodes(Child(&command, "DeptInfo"), "Dept", DeptNodeInfo::kDept, "DeptID", "DeptName",
                      "ParentDeptID", depts);
        if (TiXmlElement* info = Child(&command, "RoomInfo")) {
            ReadText(info, "Name", room.RoomName, kMaxText);
            ReadNum(info, "Mode", room.Mode);
            ReadNum(info, "Lock", room.Lock);
            ReadNum(info, "EnableRecord", room.EnableRecord);
            // Chat and file sending are allowed unless the room says otherwise. The assignment has
            // to precede the reads, which only touch fields that are present.
            room.EnableChat = room.EnableP2PChat = room.EnablePubChat = room.EnableSendFile = 1;
            ReadNum(info, "EnableChat", room.EnableChat);
            ReadNum(info, "EnableP2PChat", room.EnableP2PChat);
            ReadNum(info, "EnablePubChat", room.EnablePubChat);
            ReadNum(info, "EnableSendFile", room.EnableSendFile);
            // The server's clock may differ from ours: only the time since the start counts.
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            int startTime = 0, curTime = 0;
            const bool haveStart = ReadInt(info, "StartTime", startTime);
            const bool haveCur = ReadInt(info, "CurTime", curTime);
            // With a start of 1000, a server time of 1600 and a local clock of 5000, the room
            // started 600 seconds ago, at local time 4400. If either server time is missing, the
            // room counts as started now. Beginning the sum with the 64-bit `now` keeps the whole
            // calculation in 64 bits.
            room.ActualStartTime = haveStart && haveCur ? now + startTime - curTime : now;
            ReadText(info, "AttendUrl", room.AttendUrl, kMaxText);
            // Called even when "RoomConfig" is absent, so that the defaults are applied. Without a
            // "RoomInfo" element it is not reached and `config` stays as constructed.
            ReadRoomConfig(Child(info, "RoomConfig"), config);
        }
        if (TiXmlElement* av = Child(&command, "AVSetting")) {
            ReadNum(av, "UseSetting", room.UseSetting);
            // The video settings are read only when the room imposes them. Otherwise `video` goes
            // to the callback untouched.
            if (room.UseSetting != 0) {
                ReadInt(av, "VideoCodec", video.VideoEncoder);
                // An absent size stays -1, which ApplyVideoSize turns into 640x480 rather than
                // leaving the size unset.
                int sizeCode = -1;
                ReadInt(av, "VideoSize", sizeCode);
                ApplyVideoSize(sizeCode, video);
                ReadInt(av, "VideoEncoderMode", video.EncoderMode);
                ReadInt(av, "VideoQuality", video.VBRQuality);
                ReadInt(av, "VideoBitrate", video.Bitrate);
            }
        }
        if (TiXmlElement* user = Child(&command, "UserInfo")) {
            ReadNum(user, "Right", self.Right);
            ReadNum(user, "UserLevel", self.UserLevel);
            ReadNum(user, "Sex", self.Sex);
            ReadNum(user, "SeatList", self.SeatList);
            ReadText(user, "DisplayName", self.DisplayName, kMaxText);
            ReadText(user, "UserNodeID", self.UserNodeID, kMaxText);
            ReadText(user, "DeptID", self.DeptID, kMaxText);
            ReadText(user, "Tel", self.Tel, kMaxText);
            ReadText(user, "Mobile", self.Mobile, kMaxText);
            ReadText(user, "EMail", self.EMail, kMaxText);
            ReadBytes(user, "UserIP", self.UserIP);
        }
        // Not taken from the reply: the user's own record gets the same fixed values that ReadUser
        // uses as defaults.
        self.TerminalType = 1;
        self.EnableChat = 1;
        ReadServer(Child(&command, "AVServer"), servers.AVSrvAppID, servers.AVSrvCheckCode,
                   servers.AVSrvAddrLink, servers.AVSrvGuid);
        ReadServer(Child(&command, "VNCServer"), servers.VNCSrvAppID, servers.VNCSrvCheckCode,
                   servers.VNCSrvAddrLink, servers.VNCSrvGuid);
        ReadServer(Child(&command, "WBDoc"), servers.WBSrvAppID, servers.WBSrvCheckCode,
                   servers.WBSrvAddrLink, servers.WBSrvGuid);
        ReadServer(Child(&command, "WebDoc"), servers.WebDocSrvAppID, servers.WebDocSrvCheckCode,
                   servers.WebDocSrvAddrLink, servers.WebDocSrvGuid);
        // Read by hand instead of through ReadServer because only the application id and address
        // are taken for this server.
        if (TiXmlElement* files = Child(&command, "FilesServer")) {
            ReadNum(files, "AppID", servers.FileSrvAppID);
            ReadBytes(files, "Addr", servers.FileSrvAddrLink);
        }
    }
    callback.OnEnterRoomRep(result, nodes, depts, room, config, self, video, servers);
}

// Used for both participant lists. The callback is the same for the two, and offline entries are
// told apart by the Offline flag that ReadUser sets.
void CRoomMsgReader::ReadUsers(TiXmlElement& command, IConfMsgReadCallback& callback, bool offline) const {
    std::vector<RoomUserInfo> users;
    for (TiXmlElement* u = command.FirstChildElement("User"); u; u = u->NextSiblingElement("User")) {
        RoomUserInfo user;
        // A faulty entry ends the list but keeps the users before it. If the third of five entries
        // fails, the log names entry 3 and two users are reported.
        if (!ReadUser(u, user, offline)) {
            CONF_LOG(m_log, Plenova::LEVEL_WARNING,
                     "participant list %d: entry %zu lacks a required field, list ends",
                     offline ? kOfflineUsers : kUserEnter, users.size() + 1);
            break;
        }
        users.push_back(std::move(user));
    }
    // Called even when no user was read, in which case the list is empty.
    callback.OnUserEnter(users);
}

void CRoomMsgReader::ReadKnock(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t user = kAllOnes;
    std::wstring name;
    int8_t online = 0;
    ReadNum(&command, "UserID", user);
    // The display name is the one required field. A knock without "UserID" is still reported, with
    // all ones as the user.
    if (!ReadText(&command, "DisplayName", name, kMaxShortText)) return;
    ReadNum(&command, "Online", online);
    callback.OnKnockUserNotify(user, name.c_str(), online);
}

void CRoomMsgReader::ReadUserLeave(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t user = 0;
    // Without a user id the message is neither logged nor reported.
    if (!ReadNum(&command, "UserID", user)) return;
    // The component log, whatever its level: a leave must be traceable in the meeting's log.
    MeetingCoreLog(L"%ls recive userleave msg msgid=%d, userid=%u \r\n", L"_CConfMsgProcessor::ProcessMsg",
                   int(kUserLeave), user);
    callback.OnUserLeave(user);
}

// Reports a user's audio and video channels in a single call at the end. Because of that, a
// channel without a name drops the whole message, including the channels already read.
void CRoomMsgReader::ReadUserAVInfo(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t user = kAllOnes;
    if (!ReadNum(&command, "UserID", user)) return;
    int8_t hasAudio = 0, hasVideo = 0;
    AudioChannel audio;
    std::map<uint32_t, VideoChannel> videos;
    if (TiXmlElement* a = Child(&command, "Audio")) {
        ReadInt(a, "Operation", audio.Operation);
        ReadNum(a, "ID", audio.ID);
        if (!ReadText(a, "Name", audio.Name, kMaxText)) return;
        // No state is read from this message, so the channel starts at 0. State changes are
        // handled by ReadUserState.
        audio.State = 0;
        audio.Present = 1;
        hasAudio = 1;
    }
    for (TiXmlElement* v = command.FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        ReadInt(v, "Operation", channel.Operation);
        ReadNum(v, "ID", channel.ID);
        if (!ReadText(v, "Name", channel.Name, kMaxText)) return;
        // Keyed by channel id, so a second "Video" element with the same id replaces the first.
        videos[channel.ID] = channel;
        hasVideo = 1;
    }
    callback.OnUserAVInfoState(user, hasAudio, hasVideo, audio, videos);
}

// One message may carry any mix of state changes, and each one found becomes its own callback.
// Audio, video, data, VNC, whiteboard mark and private talk states need a "UserID". The calls
// after them depend only on their own fields.
void CRoomMsgReader::ReadUserState(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t user = kAllOnes;
    const bool haveUser = ReadNum(&command, "UserID", user);

    uint8_t audioId = 0, audioState = 0;
    bool haveAudio = false;
    if (TiXmlElement* a = Child(&command, "Audio")) {
        ReadNum(a, "ID", audioId);
        // The state decides whether audio is reported. A missing audio id is passed on as 0.
        haveAudio = ReadNum(a, "State", audioState);
    }
    std::map<uint32_t, VideoChannel> videos;
    for (TiXmlElement* v = command.FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        VideoChannel channel;
        // Here the id is required and the state is not, because the id is the key of the map. A
        // channel without one is skipped and the rest are still read.
        if (!ReadNum(v, "ID", channel.ID)) continue;
        ReadNum(v, "State", channel.State);
        videos[channel.ID] = channel;
    }
    uint8_t dataState = 0, vncState = 0, wbMarkState = 0;
    const bool haveData = ReadNum(&command, "DataState", dataState);
    const bool haveVnc = ReadNum(&command, "VNCState", vncState);
    const bool haveWbMark = ReadNum(&command, "WBMarkState", wbMarkState);
    // The calls go out in a fixed order: audio, video, data, VNC, then whiteboard mark.
    if (haveUser) {
        if (haveAudio) callback.OnUserAudioState(user, audioId, audioState);
        if (!videos.empty()) callback.OnUserVideoState(user, videos);
        if (haveData) callback.OnUserDataState(user, dataState);
        if (haveVnc) callback.OnUserVNCState(user, vncState);
        if (haveWbMark) callback.OnUserWBMarkState(user, wbMarkState);
    }

    if (TiXmlElement* talk = Child(&command, "PrivateTalk")) {
        uint32_t optUser = 0, dstUser = 0;
        uint8_t state = 0;
        // All three fields of the private talk must be there, along with the user. The callback
        // takes the operating user first, ahead of the user the message is about.
        if (haveUser && ReadNum(talk, "OptUserID", optUser) && ReadNum(talk, "DstUserID", dstUser) &&
            ReadNum(talk, "State", state))
            callback.OnUserPrivateTalkState(optUser, user, dstUser, state);
    }
    uint8_t audioShare = 0, videoShare = 0;
    // The two share ids are reported as a pair, so a message with only one of them makes no call.
    if (ReadNum(&command, "AudioShareID", audioShare) && ReadNum(&command, "VideoShareID", videoShare))
        callback.OnUserMediaShare(user, audioShare, videoShare);
    // Reused for several fields below. That works because it is passed on only right after a
    // successful read.
    uint8_t value = 0;
    if (ReadNum(&command, "AudioOutMute", value)) callback.OnUserAudioOutMute(user, value);
    if (ReadNum(&command, "Right", value)) callback.OnUserRight(user, value);
    int8_t enableChat = 0;
    if (ReadNum(&command, "EnableChat", enableChat)) callback.OnUserEnableChat(user, enableChat);
    if (ReadNum(&command, "GroupState", value)) callback.OnUserGroupStateMsg(user, value);
    if (TiXmlElement* info = Child(&command, "Info")) {
        // A fresh record that holds just the user id and the details in "Info". Fields that are
        // absent keep their constructed values, and the record says nothing about the user's
        // channels or rights.
        RoomUserInfo record;
        record.UserID = user;
        ReadNum(info, "Sex", record.Sex);
        ReadText(info, "DisplayName", record.DisplayName, kMaxShortText);
        ReadText(info, "Tel", record.Tel, kMaxShortText);
        ReadText(info, "Mobile", record.Mobile, kMaxShortText);
        ReadText(info, "EMail", record.EMail, kMaxShortText);
        callback.OnUserUpdateInfo(record);
    }
}

// Makes one call for each setting present, so a message that only changes the lock touches nothing
// else. Several settings in one message are reported in the order below, not in the order of the
// XML.
void CRoomMsgReader::ReadRoomSettings(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint8_t value = 0;
    if (ReadNum(&command, "Mode", value)) callback.OnSetRoomMode(value);
    if (ReadNum(&command, "Lock", value)) callback.OnSetRoomLock(value);
    if (ReadNum(&command, "EnableRecord", value)) callback.OnSetRoomRecord(value);
    int8_t flag = 0;
    if (ReadNum(&command, "EnableChat", flag)) callback.OnRoomEnableChat(flag);
    if (ReadNum(&command, "EnableP2PChat", flag)) callback.OnRoomEnableP2PChat(flag);
    if (ReadNum(&command, "EnablePubChat", flag)) callback.OnRoomEnablePubChat(flag);
    if (ReadNum(&command, "EnableSendFile", flag)) callback.OnRoomEnableSendFile(flag);
}

void CRoomMsgReader::ReadChat(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t src = 0, dst = 0, color = kAllOnes;
    // Both users are required, and so is the text further down. The color is optional and defaults
    // to all ones.
    if (!ReadNum(&command, "SrcUserID", src) || !ReadNum(&command, "DstUserID", dst)) return;
    ReadNum(&command, "Color", color);
    std::wstring text;
    if (!ReadText(&command, "Text", text, 0)) return;
    tagLOGFONTW font;
    // Stays null when the message has no "Font" element, which tells the callback that no font was
    // sent. Otherwise it points to the local `font` and is valid only during the call.
    tagLOGFONTW* fontArg = nullptr;
    int pointSize = kDefaultPointSize;
    if (TiXmlElement* f = Child(&command, "Font")) {
        std::wstring face;
        if (AttrText(f, "Name", face, kMaxFaceChars)) wcsncpy(font.lfFaceName, face.c_str(), kMaxFaceChars);
        // Scratch value for the attributes below. Each one is copied only if it was read, so a
        // missing attribute leaves that part of `font` as constructed.
        int value = 0;
        if (AttrInt(f, "Width", value)) font.lfWidth = value;
        if (AttrInt(f, "Height", value)) font.lfHeight = value;
        if (AttrInt(f, "Weight", value)) font.lfWeight = value;
        // The cast keeps the low 8 bits, so 1 stays 1 while 256 would become 0. The same holds for
        // the three casts below.
        if (AttrInt(f, "Underline", value)) font.lfUnderline = static_cast<uint8_t>(value);
        if (AttrInt(f, "StrikeOut", value)) font.lfStrikeOut = static_cast<uint8_t>(value);
        if (AttrInt(f, "CharSet", value)) font.lfCharSet = static_cast<uint8_t>(value);
        if (AttrInt(f, "Italic", value)) font.lfItalic = static_cast<uint8_t>(value);
        AttrInt(f, "pointsize", pointSize);
        fontArg = &font;
    }
    callback.OnChatMsg(src, dst, color, text.c_str(), fontArg, pointSize);
}

void CRoomMsgReader::ReadWndState(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    RoomWndState state;
    // The window mode is the only required field. The remaining ones keep the record's initial
    // values when absent.
    if (!ReadNum(&command, "Mode", state.Mode)) return;
    ReadNum(&command, "Full", state.Full);
    ReadNum(&command, "DataActive", state.DataActive);
    ReadNum(&command, "VideoRelayID", state.VideoRelayID);
    uint32_t fullVideoId = 0;
    ReadNum(&command, "FullVideoID", fullVideoId);
    state.FullVideoID = fullVideoId;
    ReadNum(&command, "FullVideoMediaID", state.FullVideoMediaID);
    // The full mode counts as valid unless the message says otherwise.
    int8_t validFullMode = 1;
    ReadNum(&command, "ValidFullMode", validFullMode);
    std::list<RECORD_VIDEOITEMPOS> videos;
    for (TiXmlElement* v = command.FirstChildElement("Video"); v; v = v->NextSiblingElement("Video")) {
        RECORD_VIDEOITEMPOS pos;
        ReadNum(v, "UserID", pos.UserID);
        ReadNum(v, "MediaID", pos.MediaID);
        ReadNum(v, "Pos", pos.Pos);
        // Positions without a user are left out, so the list holds only places that are taken.
        if (pos.UserID != 0) videos.push_back(pos);
    }
    callback.OnWndState(state, videos, validFullMode);
}

void CRoomMsgReader::ReadCaption(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    TiXmlElement* data = Child(&command, "Data");
    // A caption needs the "Data" element and its "Content". Roll time and color are optional and
    // are reported as -1 and all ones when absent.
    if (!data) return;
    std::wstring content;
    if (!ReadText(data, "Content", content, kMaxText)) return;
    int rollTime = -1;
    uint32_t fontColor = kAllOnes;
    ReadInt(data, "RollTime", rollTime);
    ReadNum(data, "FontColor", fontColor);
    callback.OnMeetingCharNotify(content, rollTime, fontColor);
}

void CRoomMsgReader::ReadSendFile(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t src = kAllOnes;
    ReadNum(&command, "SrcUserID", src);
    TiXmlElement* info = Child(&command, "FileInfo");
    if (!info) return;
    _GUID file{};
    std::wstring name;
    ReadGuid(info, "Guid", file);
    // The file's name is required, as is the "FileInfo" element around it. The other fields are
    // optional: a missing size is reported as 0 and a missing check code as all ones.
    if (!ReadText(info, "Name", name, kMaxText)) return;
    uint32_t size = 0, checkCode = kAllOnes;
    uint16_t srvAppId = 0;
    std::string srvAddrLink;
    ReadNum(info, "Size", size);
    ReadNum(info, "CheckCode", checkCode);
    ReadNum(info, "SrvAppID", srvAppId);
    ReadBytes(info, "SrvAddrLink", srvAddrLink);
    callback.OnSendFileNotify(src, file, name, size, checkCode, srvAppId, srvAddrLink);
}

void CRoomMsgReader::ReadSysMsg(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    // A message without "Type" is reported as type 1, but one without "Msg" is not reported at
    // all.
    int type = 1;
    ReadInt(&command, "Type", type);
    std::wstring text;
    if (!ReadText(&command, "Msg", text, 0)) return;
    callback.OnSysMsg(type, text.c_str());
}

void CRoomMsgReader::ReadDataItems(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    TiXmlElement* first = command.FirstChildElement("DataItem");
    int itemId = -1;
    // Looks at the first item ahead of the main loop, and only if its id is 0. The whiteboard
    // permission is therefore reported before any media call, and also when a later item makes the
    // loop return early.
    if (first && ReadInt(first, "ItemID", itemId) && itemId == 0) {
        int allow = 0;
        if (ReadInt(Child(first, "RoomData"), "AllowAllWBMark", allow)) callback.OnAllowAllWBMarkState(allow);
    }
    std::wstring currTimer, totalTimer;
    int playState = 0;
    for (TiXmlElement* item = first; item; item = item->NextSiblingElement("DataItem")) {
        TiXmlElement* data = Child(item, "RoomData");
        // An item without an id or "RoomData" ends the method, so the play information collected
        // so far is not reported. Calls already made for earlier items stand.
        if (!ReadInt(item, "ItemID", itemId) || !data) return;
        switch (itemId) {
            // Item 0 carries both timers and the play state together as attributes. Items 2, 3 and
            // 4 each carry one of them as a child element. Whichever comes last in the message
            // wins.
            case 0:
                AttrText(data, "currTimer", currTimer, kMaxTimerChars);
                AttrText(data, "totalTimer", totalTimer, kMaxTimerChars);
                AttrInt(data, "PlayState", playState);
                break;
            case 1:
                callback.OnCloseShareMediaPage();
                break;
            case 2:
                ReadText(data, "currTimer", currTimer, kMaxTimerChars);
                break;
            case 3:
                ReadText(data, "totalTimer", totalTimer, kMaxTimerChars);
                break;
            case 4:
                ReadInt(data, "PlayState", playState);
                break;
            default:
                break;
        }
    }
    // The callback takes writable texts of the timers' width.
    wchar_t curr[kMaxTimerChars + 1] = {};
    // Zero-filled and one longer than the copy limit, so the last element stays 0 and the text is
    // terminated even when wcsncpy copies all 63 characters.
    wchar_t total[kMaxTimerChars + 1] = {};
    wcsncpy(curr, currTimer.c_str(), kMaxTimerChars);
    wcsncpy(total, totalTimer.c_str(), kMaxTimerChars);
    // Reached once per message, also when it has no items or only a close request. The timers are
    // then empty and the play state is 0.
    callback.OnSyncShareMediaPlayInfo(curr, total, playState);
}

void CRoomMsgReader::ReadAVMix(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    AudioMixParam audio;
    // Defaults for a message without an "Audio" element or with only one of its fields. Together
    // with the video defaults they let the callback always receive both parameter sets.
    audio.FecType = 0;
    audio.EncoderID = 8;
    if (TiXmlElement* a = Child(&command, "Audio")) {
        ReadInt(a, "FecType", audio.FecType);
        ReadInt(a, "EncoderID", audio.EncoderID);
    }
    VideoMixParam video;
    ReadVideoParamOfMix(Child(&command, "Video"), video);
    callback.OnAVMixParamRep(audio, video);
}

void CRoomMsgReader::ReadOSD(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    TiXmlElement* dateTime = Child(&command, "DateTime");
    TiXmlElement* userName = Child(&command, "UserName");
    // Both groups must be there, and a message with only one changes nothing. The fields inside
    // them are optional.
    if (!dateTime || !userName) return;
    VideoOSDParam param;
    param.DateTimePos = param.DateTimeSize = 0;
    // The two colors have different defaults: -1 for the date and time, 0 for the user name.
    param.DateTimeColor = -1;
    param.UserNamePos = param.UserNameSize = param.UserNameColor = 0;
    ReadInt(dateTime, "Pos", param.DateTimePos);
    ReadInt(dateTime, "Size", param.DateTimeSize);
    ReadInt(dateTime, "Color", param.DateTimeColor);
    ReadInt(userName, "Pos", param.UserNamePos);
    ReadInt(userName, "Size", param.UserNameSize);
    ReadInt(userName, "Color", param.UserNameColor);
    callback.OnOSDParamNoitfy(param);
}

void CRoomMsgReader::ReadCreateGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    std::list<GroupRoomInfo> rooms;
    // Taken once before the loop so that all rooms of one message share the same receive time.
    const uint32_t now = WBASELIB::GetTickCount();
    for (TiXmlElement* e = command.FirstChildElement("RoomInfo"); e; e = e->NextSiblingElement("RoomInfo")) {
        GroupRoomInfo room;
        // A room without an id is skipped and the others are kept. If none remains, the callback
        // is not called.
        if (!ReadNum(e, "RoomID", room.RoomID)) continue;
        ReadText(e, "Theme", room.Theme, kMaxShortText);
        ReadNum(e, "Creator", room.Creator);
        ReadNum(e, "Duration", room.Duration);
        // Joining and leaving are allowed unless the message forbids them, and the user count
        // starts at all ones. These are set for each room before its reads.
        room.EnableJoin = room.EnableLeave = 1;
        ReadNum(e, "EnableJoin", room.EnableJoin);
        ReadNum(e, "EnableLeave", room.EnableLeave);
        room.MaxUserCount = kAllOnes;
        ReadNum(e, "MaxUserCount", room.MaxUserCount);
        room.RecvTime = now;
        rooms.push_back(std::move(room));
    }
    if (!rooms.empty()) callback.OnCreateGroupRoomMsg(rooms);
}

void CRoomMsgReader::ReadEnterGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    GroupRoomInfo room;
    if (!ReadNum(&command, "RoomID", room.RoomID)) return;
    uint32_t src = 0;
    // Reported as 255 when the message has no "Right".
    uint8_t right = 255;
    ReadNum(&command, "SrcUserID", src);
    ReadText(&command, "Theme", room.Theme, kMaxShortText);
    ReadNum(&command, "Creator", room.Creator);
    ReadNum(&command, "Right", right);
    // Fixed values here: unlike ReadCreateGroupRoom, this method does not read these fields from
    // the message.
    room.EnableJoin = room.EnableLeave = 1;
    room.MaxUserCount = kAllOnes;
    // Node id, token and address are all required. The first one missing stops the reads and the
    // reply is not reported.
    if (!ReadBytes(&command, "RoomSrvNodeID", room.RoomSrvNodeID) ||
        !ReadBytes(&command, "Token", room.Token) || !ReadBytes(&command, "SrvAddr", room.SrvAddr))
        return;
    callback.OnUserEnterGroupRoomRep(src, room, right);
}

void CRoomMsgReader::ReadCloseGroupRoom(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    std::list<uint32_t> rooms;
    for (TiXmlElement* e = command.FirstChildElement("RoomID"); e; e = e->NextSiblingElement("RoomID")) {
        int roomId = 0;
        // The id comes from the "val" attribute as an int and is stored unsigned, so an id above
        // 2147483647 that arrives as a negative int gets its unsigned value back: -1 becomes
        // 4294967295.
        if (AttrInt(e, "val", roomId)) rooms.push_back(static_cast<uint32_t>(roomId));
    }
    if (!rooms.empty()) callback.OnCloseGroupRoomMsg(rooms);
}

void CRoomMsgReader::ReadMeetingName(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    std::string name;
    ReadBytes(&command, "Name", name);
    // The limit counts bytes, not characters: 511 bytes pass and 512 do not. A name that is too
    // long is replaced by an empty one instead of being cut, which could split a multi-byte
    // character. The callback is still made, as it is for a message without a name.
    if (name.size() >= kMaxMeetingNameBytes) name.clear();
    callback.OnModifyMeetingName(name.c_str());
}
