/*
 * Takes a peer-data message apart in two steps and hands the result to the callback. Read checks
 * the envelope, logging and dropping a message without both user ids or a sub-command id, then
 * passes the "msg" element to ReadSubCommand. That switch reads the fields into fresh local
 * records and makes at most one callback per message. For some sub-commands a missing field
 * cancels the call, for others a default set before the read stands in. No state is kept between
 * messages.
 */
#include "core/protocol/PeerDataMsgReader.h"

#include <tinyxml.h>

#include <list>
#include <string>

#include "core/protocol/ConfXmlFields.h"
#include "core/protocol/IConfMsgReadCallback.h"
#include "core/protocol/PeerDataFields.h"
#include "core/protocol/PeerDataIds.h"

using namespace ConfXml;

namespace {

using namespace PeerDataIds;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// Device and input names are kept to what the records show.
constexpr size_t kMaxDeviceName = 1023;
// Narrower limit for a capture device's own name in the video reply. The names collected by
// ReadNames, its video inputs included, use kMaxDeviceName.
constexpr size_t kMaxCaptureName = 255;
constexpr uint32_t kDefaultRollCallSeconds = 15;

// Each element `name` of `parent` whose "val" converts adds one name.
void ReadNames(TiXmlElement* parent, const char* name, std::list<std::wstring>& out) {
    // An element without a usable "val" is skipped, and the names that follow it are still taken
    // in document order.
    for (TiXmlElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) {
        std::wstring text;
        if (AttrText(e, "val", text, kMaxDeviceName)) out.push_back(std::move(text));
    }
}

}  // namespace

void CPeerDataMsgReader::Read(TiXmlElement& command, IConfMsgReadCallback& callback) const {
    uint32_t src = kAllOnes, dst = kAllOnes;
    // Both ids must be present, so the all-ones starting values never reach a callback.
    if (!ReadNum(&command, "SrcUserID", src) || !ReadNum(&command, "DstUserID", dst)) {
        CONF_LOG(m_log, Plenova::LEVEL_WARNING, "peer data 6700 without SrcUserID or DstUserID, ignored");
        return;
    }
    TiXmlElement* msg = command.FirstChildElement("msg");
    // The attribute is fetched only when there is a "msg" element, so one null check below covers
    // both a missing element and a missing id.
    const char* id = msg ? msg->Attribute("id") : nullptr;
    if (!id) {
        CONF_LOG(m_log, Plenova::LEVEL_WARNING, "peer data 6700 from %u without a sub-command, ignored", src);
        return;
    }
    ReadSubCommand(ToU16(id), src, dst, *msg, callback);
}

void CPeerDataMsgReader::ReadSubCommand(uint16_t id, uint32_t src, uint32_t dst, TiXmlElement& msg,
                                        IConfMsgReadCallback& callback) const {
    // Defaults are assigned before the optional reads, because a missing field leaves its variable
    // alone. Moving a default below its read would overwrite what the message said.
    switch (id) {
        case kVNCControlState: {
            uint8_t state = 0;
            if (ReadNum(&msg, "state", state)) callback.OnVNCControlState(src, dst, state);
            break;
        }
        case kControlCamera: {
            uint8_t cmd = 0, camera = 0;
            // The command is required, while a missing camera "ID" is reported as 0.
            if (!ReadNum(&msg, "cmd", cmd)) break;
            ReadNum(&msg, "ID", camera);
            callback.OnControlCamera(src, dst, cmd, camera);
            break;
        }
        case kSetVideoParam: {
            VideoParam param;
            PeerDataFields::ReadVideoParam(&msg, param);
            // QoS counts as enabled unless the message says otherwise.
            int8_t enableQos = 1;
            ReadNum(&msg, "EnableQos", enableQos);
            callback.OnSetVideoParam(src, dst, enableQos, param);
            break;
        }
        case kTransDataReceiveInfo: {
            _GUID file{};
            // Reported as 255 when "RecvState" is missing. The call is made even then, and a
            // missing "Guid" goes out as the zeroed one.
            uint8_t state = 255;
            ReadGuid(&msg, "Guid", file);
            ReadNum(&msg, "RecvState", state);
            callback.OnTransDataFileStatus(src, dst, file, state);
            break;
        }
        case kSetVVDev: {
            int vvDev = 0;
            if (ReadInt(&msg, "VVDev", vvDev)) callback.OnSetVVDev(src, dst, vvDev);
            break;
        }
        case kCameraParamReq:
            callback.OnCameraParamReq(src, dst);
            break;
        case kCameraParamRep: {
            std::list<RemoteCameraParam> params;
            // TinyXML matches element names by exact case: the camera reply uses "ParamItem" and
            // the video reply below uses "paramitem". Without any item the callback gets an empty
            // list.
            for (TiXmlElement* e = msg.FirstChildElement("ParamItem"); e;
                 e = e->NextSiblingElement("ParamItem")) {
                RemoteCameraParam param;
                PeerDataFields::ReadCamera(e, param);
                params.push_back(std::move(param));
            }
            callback.OnCameraParamRep(src, dst, params);
            break;
        }
        case kSetCameraParam: {
            RemoteCameraParam param;
            PeerDataFields::ReadCamera(&msg, param);
            callback.OnSetCameraParam(src, dst, param);
            break;
        }
        case kAudioParamReq:
            callback.OnAudioParamReq(src, dst);
            break;
        case kAudioParamRep: {
            RemoteAudioParam param;
            ReadNames(&msg, "PlayDevice", param.PlayDevices);
            ReadNames(&msg, "CapDevice", param.CapDevices);
            // Default for a reply without "AudioEngine". It has to come before ReadAudioParam,
            // which overwrites it when the field is present.
            param.Param.AudioEngine = 1;
            PeerDataFields::ReadAudioParam(&msg, param.Param);
            callback.OnAudioParamRep(src, dst, param);
            break;
        }
        case kVideoParamRep: {
            RemoteVideoParam param;
            // Of the limits read here only the width gets a default in this place, so a reply
            // without it reports -1.
            param.MaxVideoWidth = -1;
            ReadInt(&msg, "MaxVideoWidth", param.MaxVideoWidth);
            ReadInt(&msg, "MaxVideoHeight", param.MaxVideoHeight);
            ReadInt(&msg, "MaxQulity", param.MaxQulity);
            ReadInt(&msg, "MaxBitRate", param.MaxBitRate);
            ReadInt(&msg, "MaxFrameRate", param.MaxFrameRate);
            ReadInt(&msg, "IndexCur", param.IndexCur);
            ReadNum(&msg, "EnableQos", param.EnableQos);
            for (TiXmlElement* e = msg.FirstChildElement("paramitem"); e;
                 e = e->NextSiblingElement("paramitem")) {
                RemoteVideoParamItem item;
                // An entry without a device name is left out, but the other devices are still
                // reported.
                if (!ReadText(e, "CapDevice", item.CapDevice, kMaxCaptureName)) continue;
                if (TiXmlElement* inputs = Child(e, "VideoInputList"))
                    ReadNames(inputs, "Input", item.VideoInputs);
                PeerDataFields::ReadVideoParam(e, item.Param);
                param.Items.push_back(std::move(item));
            }
            callback.OnVideoParamRep(src, dst, param);
            break;
        }
        case kStartQuickRollCall: {
            _GUID rollCall{};
            if (!ReadGuid(&msg, "GUID", rollCall)) break;
            // A start without "Duration" runs with 15, but one without a "GUID" is dropped, since
            // stop and acknowledgement refer to the roll call by that id.
            uint32_t duration = kDefaultRollCallSeconds;
            ReadNum(&msg, "Duration", duration);
            callback.OnStartQuickRollCall(src, rollCall, duration);
            break;
        }
        case kStopQuickRollCall: {
            _GUID rollCall{};
            if (ReadGuid(&msg, "GUID", rollCall)) callback.OnStopQuickRollCall(src, rollCall);
            break;
        }
        case kAckQuickRollCall: {
            _GUID rollCall{};
            if (ReadGuid(&msg, "GUID", rollCall)) callback.OnAckQuickRollCall(src, dst, rollCall);
            break;
        }
        case kSetAudioParam: {
            AudioParam param;
            PeerDataFields::ReadAudioParam(&msg, param);
            callback.OnSetAudioParam(src, dst, param);
            break;
        }
        case kVideoParamReq:
            callback.OnVideoParamReq(src, dst);
            break;
        case kVideoPollPreNotify: {
            uint32_t user = 0, remain = 0;
            uint8_t media = 0;
            // The user and the remaining time must be present and not 0. The media id only has to
            // be present, so 0 is accepted there: user 7, media 0, remaining 5 is reported, but
            // remaining 0 is not.
            if (ReadNum(&msg, "UserID", user) && user != 0 && ReadNum(&msg, "MediaID", media) &&
                ReadNum(&msg, "RemainTime", remain) && remain != 0)
                callback.OnVideoPollPreNotify(src, user, media, remain);
            break;
        }
        case kStartVote:
        case kBrdVoteResult: {
            CVoteInfo vote;
            // Start and result share one layout and differ only in the callback. A start without
            // counts leaves the count members at their initial values.
            PeerDataFields::ReadVote(&msg, vote);
            if (id == kStartVote)
                callback.OnStartVote(src, vote);
            else
                callback.OnBrdVoteResult(src, vote);
            break;
        }
        case kStopVote:
        case kCloseVote: {
            uint32_t vote = 0;
            // Stopping or closing needs the vote's id, so there is no call without it.
            if (!ReadNum(&msg, "ID", vote)) break;
            if (id == kStopVote)
                callback.OnStopVote(src, vote);
            else
                callback.OnCloseVote(src, vote);
            break;
        }
        case kVoteResult: {
            uint32_t vote = 0;
            int8_t giveUp = 0;
            ReadNum(&msg, "ID", vote);
            ReadNum(&msg, "Giveup", giveUp);
            std::list<VoteItemResult> results;
            // A voter who gave up has no choices to report. Any "Ret" elements are then ignored
            // and the callback gets an empty list.
            if (giveUp == 0) {
                for (TiXmlElement* e = msg.FirstChildElement("Ret"); e; e = e->NextSiblingElement("Ret")) {
                    VoteItemResult result;
                    if (!ReadInt(e, "Item", result.Item)) continue;
                    for (TiXmlElement* s = e->FirstChildElement("Sel"); s; s = s->NextSiblingElement("Sel")) {
                        int option = 0;
                        if (AttrInt(s, "val", option)) result.Options.push_back(option);
                    }
                    // Answers without a readable selection are left out. A "Ret" for item 2 with
                    // "Sel" values 0 and 3 gives one result with options 0 and 3, and a "Ret"
                    // without any "Sel" gives none.
                    if (!result.Options.empty()) results.push_back(std::move(result));
                }
            }
            callback.OnVoteResult(src, vote, giveUp, results);
            break;
        }
        // An unknown sub-command is ignored without a log entry.
        default:
            break;
    }
}
