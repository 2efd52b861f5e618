// The field groups that several peer-data sub-commands share: video settings, audio
// settings, a camera and a vote. Written and read in one place so both sides keep the same
// names and order.
#pragma once

class TiXmlElement;
class CVoteInfo;
struct AudioParam;
struct RemoteCameraParam;
struct VideoParam;

namespace PeerDataFields {

// A missing field leaves its member as it is.
void WriteVideoParam(TiXmlElement* parent, const VideoParam& param);
void ReadVideoParam(TiXmlElement* parent, VideoParam& param);
void WriteAudioParam(TiXmlElement* parent, const AudioParam& param);
void ReadAudioParam(TiXmlElement* parent, AudioParam& param);
void WriteCamera(TiXmlElement* parent, const RemoteCameraParam& param);
void ReadCamera(TiXmlElement* parent, RemoteCameraParam& param);

// `withCounts`: the result form, with the voted and given-up counts and each option's count.
void WriteVote(TiXmlElement* parent, const CVoteInfo& vote, bool withCounts);
void ReadVote(TiXmlElement* parent, CVoteInfo& vote);

}  // namespace PeerDataFields
