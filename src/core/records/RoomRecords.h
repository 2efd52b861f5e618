// Value records of the conference: participants, rooms, room servers, room settings, the
// user tree and group rooms. Each owns its texts and containers and copies deeply; a new
// record has all numbers 0 and all texts and lists empty (the message readers apply the
// defaults of fields a message leaves out).
// Wide texts are 32-bit characters; narrow texts are bytes (node ids, tokens, addresses).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/records/VideoChannelManager.h"
#include "keystone/baselib/WGuid.h"

// The audio channel of a participant.
struct AudioChannel {
    uint32_t DevIndex = 0;  // local capture device (local user only); not sent
    int Operation = 0;      // operation carried by the AV-info messages
    uint8_t ID = 0;
    uint8_t State = 0;
    uint8_t Present = 0;        // 1 = the participant has this audio channel
    uint32_t PlaySourceID = 0;  // play source of the audio device for this participant; not sent
    std::wstring Name;          // device name
};

// One participant of a room, the local user included.
struct RoomUserInfo {
    uint32_t UserID = 0;
    uint32_t SeatList = 0;           // seat number, 0 = none
    uint32_t PrivateTalkUserID = 0;  // peer of a private talk
    uint32_t TerminalType = 0;
    uint8_t Offline = 0;  // 1 = a member of the room who is not online
    uint8_t UserType = 0;
    uint8_t Right = 0;  // 3 = host
    uint8_t UserLevel = 0;
    uint8_t Sex = 0;
    uint8_t DataState = 0;  // 2 = presenter, 1 = applying, 0 = none
    uint8_t VNCState = 0;
    uint8_t PrivateTalkState = 0;
    uint8_t AudioShareID = 0;
    uint8_t VideoShareID = 0;
    uint8_t AudioOutMute = 0;
    uint8_t GroupState = 0;  // not 0 while in a group room
    uint8_t EnableChat = 0;
    uint8_t WBMarkState = 0;  // 2 = may annotate the whiteboard
    CVideoChannelManager VideoChannels;
    AudioChannel Audio;
    std::string UserIP;
    std::wstring DeptID;
    std::wstring UserNodeID;
    std::wstring Name;  // account name
    std::wstring DisplayName;
    std::wstring Tel;
    std::wstring Mobile;
    std::wstring EMail;
    std::wstring FirstName;  // part of a "first/last" display name before the last "/"
    std::wstring LastName;   // the part after it
};

// One server of a room.
struct RoomServiceInfo {
    std::string SrvAddr;  // address list "proto:host:port;..."
    std::wstring SrvName;
};

// One meeting room, from the front server, the enter-room reply or the web meeting list.
struct RoomInfo {
    uint32_t RoomID = 0;
    uint16_t RoomAppID = 0;
    uint32_t RoomUserID = 0;  // the user's id in this room
    uint32_t MaxUserCount = 0;
    uint32_t CurUserCount = 0;
    std::wstring RoomName;
    std::wstring SearchName;  // second form of the name for the room search
    uint32_t RoomVerifyMode = 0;
    uint8_t IsTopNode = 0;
    std::vector<RoomServiceInfo> SrvList;  // in the order received
    std::string RoomNodeID;
    std::string RoomSrvNodeID;
    std::string Token;
    uint8_t Mode = 0;
    uint8_t Lock = 0;
    uint8_t EnableRecord = 0;
    uint8_t EnableChat = 0;
    uint8_t EnableP2PChat = 0;
    uint8_t EnablePubChat = 0;
    uint8_t EnableSendFile = 0;
    uint8_t UseSetting = 0;  // 1 = the room prescribes the video settings
    uint8_t UserRight = 0;
    int AllowAllWBMark = 0;
    uint32_t LoginRoomNo = 0;  // the meeting number users type
    uint32_t RoomType = 0;
    uint32_t Status = 0;
    uint32_t AttendeeCount = 0;
    int64_t PlanStartTime = 0;
    int64_t PlanEndTime = 0;
    int64_t ActualStartTime = 0;
    int64_t ActualEndTime = 0;
    std::wstring AttendUrl;
};

// The servers the enter-room reply assigns to the user.
struct RoomSrvInfo {
    std::string Version;  // the reply's "ver" attribute

    uint16_t AVSrvAppID = 0;
    uint32_t AVSrvCheckCode = 0;
    std::string AVSrvAddrLink;
    _GUID AVSrvGuid{};

    uint16_t VNCSrvAppID = 0;
    uint32_t VNCSrvCheckCode = 0;
    std::string VNCSrvAddrLink;
    _GUID VNCSrvGuid{};

    uint16_t WBSrvAppID = 0;
    uint32_t WBSrvCheckCode = 0;
    _GUID WBSrvGuid{};
    std::string WBSrvAddrLink;

    uint16_t WebDocSrvAppID = 0;
    uint32_t WebDocSrvCheckCode = 0;
    _GUID WebDocSrvGuid{};
    std::string WebDocSrvAddrLink;

    uint16_t FileSrvAppID = 0;
    std::string FileSrvAddrLink;
};

// The room's feature switches and limits.
struct RoomConfig {
    uint8_t EnableWB = 0;
    uint8_t EnableWeb = 0;
    uint8_t EnableApp = 0;
    uint8_t EnableMedia = 0;
    uint8_t EnableChat = 0;
    uint8_t EnableFile = 0;
    uint8_t EnableVote = 0;
    uint8_t EnableAudio = 0;
    uint8_t EnableVideo = 0;
    uint8_t EnableMultiVideo = 0;
    uint8_t EnableDualDisp = 0;
    uint8_t EnableAVMix = 0;
    uint8_t WndMode = 0;
    uint32_t AudioBrdCount = 0;
    uint32_t VideoBrdCount = 0;
    uint32_t VideoRcvCountChair = 0;
    uint32_t VideoRcvCountAttender = 0;
    uint32_t VideoWidth = 0;
    uint32_t VideoHeight = 0;
    uint32_t VideoBitrate = 0;
    uint32_t VideoFrameRate = 0;
    uint32_t VideoBitrate2 = 0;  // second bit rate; the readers give it VideoBitrate's value
};

// Result of the front-server user login.
struct LocalDoMainInfo {
    uint32_t LocalUserID = 0;
    std::string LocalNodeID;
};

// One entry of the room's user tree.
struct DeptNodeInfo {
    static constexpr int kNode = 1;
    static constexpr int kDept = 2;

    int Kind = 0;  // kNode or kDept
    std::wstring ID;
    std::wstring Name;
    std::wstring ParentID;
    int Level = 0;  // depth in the tree, computed by the participant list
};

// One member of a group room.
struct GroupRoomUser {
    uint8_t Right = 0;
};

// One group (breakout) room.
struct GroupRoomInfo {
    uint32_t RoomID = 0;
    uint32_t Creator = 0;
    uint32_t RecvTime = 0;  // local tick count (ms) when the create notice arrived
    uint32_t Duration = 0;
    uint32_t MaxUserCount = 0;
    uint8_t EnableJoin = 0;
    uint8_t EnableLeave = 0;
    std::wstring Theme;
    std::string RoomSrvNodeID;
    std::string SrvAddr;
    std::string Token;
    std::map<uint32_t, GroupRoomUser> Users;  // by user id
};
