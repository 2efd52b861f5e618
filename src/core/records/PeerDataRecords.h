// Records carried by the peer-data messages between participants and by a few room
// messages: remote device settings, the room's window layout, mixer settings, vote answers,
// the client's receive capability and the font of a chat message. Plain values, copied deeply.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/records/ConfParams.h"

// A remote user's audio settings and device names.
struct RemoteAudioParam {
    AudioParam Param;
    std::list<std::wstring> PlayDevices;
    std::list<std::wstring> CapDevices;
};

// The settings of one of a remote user's capture devices.
struct RemoteVideoParamItem {
    VideoParam Param;
    std::wstring CapDevice;
    std::list<std::wstring> VideoInputs;
};

// A remote user's video limits and capture devices.
struct RemoteVideoParam {
    int MaxVideoWidth = 0;
    int MaxVideoHeight = 0;
    int MaxQulity = 0;
    int MaxBitRate = 0;
    int MaxFrameRate = 0;
    int IndexCur = 0;
    int8_t EnableQos = 0;
    std::list<RemoteVideoParamItem> Items;
};

// A camera with its pan-tilt control line.
struct RemoteCameraParam {
    uint32_t MediaID = 0;
    std::wstring Name;
    int DevIndex = 0;
    int Type = 0;
    int Port = 0;
    int BaudRate = 0;
    int AddrCode = 0;
};

// The room's window layout; packed because it travels as a block.
#pragma pack(push, 1)
struct RoomWndState {
    uint8_t Mode = 0;
    uint8_t Full = 0;
    uint8_t DataActive = 0;
    uint8_t VideoRelayID = 0;
    uint32_t FullVideoID = 0;
    uint8_t FullVideoMediaID = 0;
};
#pragma pack(pop)
static_assert(sizeof(RoomWndState) == 9, "RoomWndState is packed without gaps");

// One video placed in the layout.
struct RECORD_VIDEOITEMPOS {
    uint32_t UserID = 0;
    uint8_t MediaID = 0;
    uint8_t Pos = 0;
};

struct AudioMixParam {
    int EncoderID = 0;
    int FecType = 0;
};

struct VideoMixParam {
    int Width = 0;
    int Height = 0;
    int FrameRate = 0;
    int EncoderID = 0;
    int EncoderMode = 0;
    int Bitrate = 0;
    int VBRQuality = 0;
    int KeyFrameInterval = 0;
};

// One voter's answer to one vote item.
struct VoteItemResult {
    int Item = 0;            // index of the item
    std::list<int> Options;  // numbers of the selected options
};

// Sent with the enter-room request.
struct ClientCapability {
    int DownBitrate = 0;  // receive bandwidth
    int Mode = 0;
};

// The font of a chat message.
struct tagLOGFONTW {
    static constexpr int kFaceSize = 32;

    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    wchar_t lfFaceName[kFaceSize] = {};
};
