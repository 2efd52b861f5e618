/*
 * Turns the video, audio, camera and vote records into XML child elements and back, one Write/Read
 * pair per record. The Read side looks fields up by the same element names the Write side emits,
 * so a name changed in one half must be changed in the other. Video, audio and camera are flat
 * lists of values. A vote is nested: its items are "Item" groups, and each of those holds its
 * options as "Opt" groups.
 */
#include "core/protocol/PeerDataFields.h"

#include <tinyxml.h>

#include "core/protocol/ConfXmlFields.h"
#include "core/records/ConfParams.h"
#include "core/records/PeerDataRecords.h"
#include "core/records/VoteInfo.h"

using namespace ConfXml;

namespace PeerDataFields {

namespace {

// Texts of cameras and votes are kept to what the records show.
constexpr size_t kMaxCameraName = 255;
// Limit passed for each text that ReadVote takes: the vote's name and description, an item's
// content and an option's text.
constexpr size_t kMaxVoteText = 1023;

}  // namespace

void WriteVideoParam(TiXmlElement* parent, const VideoParam& p) {
    AddInt(parent, "EncoderID", p.VideoEncoder);
    AddInt(parent, "EncoderMode", p.EncoderMode);
    AddInt(parent, "FrameRate", p.FrameRate);
    AddInt(parent, "VBRQuality", p.VBRQuality);
    AddInt(parent, "Bitrate", p.Bitrate);
    AddInt(parent, "KeyFrameInterval", p.KeyFrameInterval);
    AddInt(parent, "CapDevId", p.VideoCapture);
    AddU32(parent, "Width", p.VideoWidth);
    // "Heigth" here and "VideoStandand" below are the spellings ReadVideoParam looks for.
    // Correcting one side alone would make the field count as missing on the other.
    AddU32(parent, "Heigth", p.VideoHeight);
    AddInt(parent, "VideoInput", p.VideoInput);
    AddInt(parent, "VideoStandand", p.VideoStandand);
    AddInt(parent, "AutoAdjust", p.AutoAdjust);
    AddInt(parent, "Denoise", p.Denoise);
    AddInt(parent, "VSlip", p.VSlip);
    AddInt(parent, "ShowSysTime", p.ShowSysTime);
    AddInt(parent, "ShowUserName", p.ShowUserName);
}

// Reports nothing about which fields were found, so a caller that needs a default must set it in
// the record before the call.
void ReadVideoParam(TiXmlElement* parent, VideoParam& p) {
    ReadNum(parent, "EncoderID", p.VideoEncoder);
    ReadNum(parent, "EncoderMode", p.EncoderMode);
    ReadNum(parent, "FrameRate", p.FrameRate);
    ReadNum(parent, "VBRQuality", p.VBRQuality);
    ReadNum(parent, "Bitrate", p.Bitrate);
    ReadNum(parent, "KeyFrameInterval", p.KeyFrameInterval);
    ReadNum(parent, "CapDevId", p.VideoCapture);
    ReadNum(parent, "Width", p.VideoWidth);
    ReadNum(parent, "Heigth", p.VideoHeight);
    ReadNum(parent, "VideoInput", p.VideoInput);
    ReadNum(parent, "VideoStandand", p.VideoStandand);
    ReadNum(parent, "AutoAdjust", p.AutoAdjust);
    ReadNum(parent, "Denoise", p.Denoise);
    ReadNum(parent, "VSlip", p.VSlip);
    ReadNum(parent, "ShowSysTime", p.ShowSysTime);
    ReadNum(parent, "ShowUserName", p.ShowUserName);
}

// "CapDevId", "EncoderID" and "AutoAdjust" are also names of video fields. The two groups
// therefore cannot share one parent element, or a reader would find the other group's value under
// the same name.
void WriteAudioParam(TiXmlElement* parent, const AudioParam& p) {
    AddInt(parent, "CapDevId", p.AudioCapture);
    AddInt(parent, "PlayDevId", p.AudioPlayer);
    AddInt(parent, "CapInput", p.AudioInput);
    AddInt(parent, "CapVolume", p.CaptureVolume);
    AddInt(parent, "PlayVolume", p.PlayerVolume);
    AddInt(parent, "CapVolumeAutoAdjust", p.CapVolumeAutoAdjust);
    AddInt(parent, "EncoderID", p.AudioEncoder);
    AddInt(parent, "AEC", p.AEC);
    AddInt(parent, "ANS", p.ANS);
    AddInt(parent, "FEC", p.FEC);
    AddInt(parent, "AGC", p.AGC);
    AddInt(parent, "VAD", p.VAD);
    AddInt(parent, "AutoAdjust", p.AutoAdjust);
    AddInt(parent, "AudioEngine", p.AudioEngine);
}

// Fills the record in place like ReadVideoParam. The audio reply relies on this: it sets
// AudioEngine to 1 first, and that value stays unless the element is there.
void ReadAudioParam(TiXmlElement* parent, AudioParam& p) {
    ReadNum(parent, "CapDevId", p.AudioCapture);
    ReadNum(parent, "PlayDevId", p.AudioPlayer);
    ReadNum(parent, "CapInput", p.AudioInput);
    ReadNum(parent, "CapVolume", p.CaptureVolume);
    ReadNum(parent, "PlayVolume", p.PlayerVolume);
    ReadNum(parent, "CapVolumeAutoAdjust", p.CapVolumeAutoAdjust);
    ReadNum(parent, "EncoderID", p.AudioEncoder);
    ReadNum(parent, "AEC", p.AEC);
    ReadNum(parent, "ANS", p.ANS);
    ReadNum(parent, "FEC", p.FEC);
    ReadNum(parent, "AGC", p.AGC);
    ReadNum(parent, "VAD", p.VAD);
    ReadNum(parent, "AutoAdjust", p.AutoAdjust);
    ReadNum(parent, "AudioEngine", p.AudioEngine);
}

void WriteCamera(TiXmlElement* parent, const RemoteCameraParam& p) {
    AddText(parent, "Name", p.Name.c_str());
    AddU32(parent, "MediaID", p.MediaID);
    AddInt(parent, "DevIndex", p.DevIndex);
    AddInt(parent, "Type", p.Type);
    AddInt(parent, "Port", p.Port);
    AddInt(parent, "BaudRate", p.BaudRate);
    AddInt(parent, "AddrCode", p.AddrCode);
}

// Does not tell the caller whether anything was found. An element with none of these fields still
// leaves a usable call with the record's initial values.
void ReadCamera(TiXmlElement* parent, RemoteCameraParam& p) {
    ReadText(parent, "Name", p.Name, kMaxCameraName);
    ReadNum(parent, "MediaID", p.MediaID);
    ReadNum(parent, "DevIndex", p.DevIndex);
    ReadNum(parent, "Type", p.Type);
    ReadNum(parent, "Port", p.Port);
    ReadNum(parent, "BaudRate", p.BaudRate);
    ReadNum(parent, "AddrCode", p.AddrCode);
}

// Writes the vote's own fields first, then one "Item" group per item with its "Opt" groups inside.
// Items and options carry no index of their own, so their place in the XML is what keeps their
// order.
void WriteVote(TiXmlElement* parent, const CVoteInfo& vote, bool withCounts) {
    AddU32(parent, "ID", vote.m_dwVoteID);
    AddU32(parent, "Creator", vote.m_dwCreator);
    AddText(parent, "Name", vote.m_strName.c_str());
    AddText(parent, "Desc", vote.m_strDesc.c_str());
    AddU32(parent, "Dura", vote.m_dwDuration);
    AddInt(parent, "Remem", vote.m_byRemember);
    // Without counts these two elements are left out altogether rather than written as 0.
    if (withCounts) {
        AddU32(parent, "Voted", vote.GetVotedUserCount());
        AddU32(parent, "Giveup", vote.GetGiveupUserCount());
    }
    for (const VoteItem& item : vote.m_vecItems) {
        TiXmlElement* e = AddGroup(parent, "Item");
        AddInt(e, "Type", item.Type);
        AddText(e, "Cont", item.Content.c_str());
        for (const VoteOption& option : item.Options) {
            TiXmlElement* o = AddGroup(e, "Opt");
            AddText(o, "Text", option.Text.c_str());
            if (withCounts) AddInt(o, "Count", option.Count);
        }
    }
}

// Appends to m_vecItems without clearing it, so the vote passed in should be a fresh one. None of
// the vote's own fields is required, and the call gives no sign when one is missing.
void ReadVote(TiXmlElement* parent, CVoteInfo& vote) {
    ReadNum(parent, "ID", vote.m_dwVoteID);
    ReadNum(parent, "Creator", vote.m_dwCreator);
    ReadText(parent, "Name", vote.m_strName, kMaxVoteText);
    ReadText(parent, "Desc", vote.m_strDesc, kMaxVoteText);
    ReadNum(parent, "Dura", vote.m_dwDuration);
    ReadNum(parent, "Remem", vote.m_byRemember);
    // The count fields are tried in both forms of the message. A vote written without counts
    // simply lacks them, and the members keep their initial values.
    ReadNum(parent, "Voted", vote.m_dwVotedUserCount);
    ReadNum(parent, "Giveup", vote.m_dwGiveupUserCount);
    for (TiXmlElement* e = parent->FirstChildElement("Item"); e; e = e->NextSiblingElement("Item")) {
        VoteItem item;
        // An item needs both its type and its content. If either cannot be read, the item is
        // skipped with all its options and the walk goes on with the next one.
        if (!ReadNum(e, "Type", item.Type) || !ReadText(e, "Cont", item.Content, kMaxVoteText)) continue;
        for (TiXmlElement* o = e->FirstChildElement("Opt"); o; o = o->NextSiblingElement("Opt")) {
            VoteOption option;
            // Only the text is required. For example, three "Opt" groups of which one has no
            // "Text" give an item with two options.
            if (!ReadText(o, "Text", option.Text, kMaxVoteText)) continue;
            ReadNum(o, "Count", option.Count);
            item.Options.push_back(std::move(option));
        }
        // An item left with no options is dropped, although WriteVote would write one.
        if (!item.Options.empty()) vote.m_vecItems.push_back(std::move(item));
    }
}

}  // namespace PeerDataFields
