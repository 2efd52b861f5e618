// Sub-command ids carried in the "msg" element of peer-data message 6700: the processor
// writes them and the peer-data reader dispatches on them, so both take them from here.
#pragma once

#include <cstdint>

namespace PeerDataIds {

enum : uint16_t {
    kVNCControlState = 6701,
    kControlCamera = 6702,
    kSetVideoParam = 6705,
    kTransDataReceiveInfo = 6706,
    kSetVVDev = 6707,
    kCameraParamReq = 6708,
    kCameraParamRep = 6709,
    kSetCameraParam = 6710,
    kAudioParamReq = 6718,
    kAudioParamRep = 6719,
    kVideoParamRep = 6720,
    kStartQuickRollCall = 6721,
    kStopQuickRollCall = 6722,
    kAckQuickRollCall = 6723,
    kSetAudioParam = 6735,
    kVideoParamReq = 6737,
    kVideoPollPreNotify = 6738,
    kStartVote = 6739,
    kStopVote = 6740,
    kCloseVote = 6741,
    kBrdVoteResult = 6742,
    kVoteResult = 6743,
};

}  // namespace PeerDataIds
