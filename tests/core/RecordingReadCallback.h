// A conference read callback that records every call as one line of text: the callback's
// name and its arguments, records written as {Field=value ...} with only the fields that are
// not 0 or empty. Tests compare the lines with what a message must produce. Shared by the
// tests of the conference protocol and the actions built on it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/config/ConfigRecords.h"
#include "core/protocol/IConfMsgReadCallback.h"

namespace kvtest {

// ASCII as it is, every other character as \u{hex}.
inline std::string Narrow(const std::wstring& w) {
    // Text that is already printable ASCII comes back unchanged, and an empty string gives an
    // empty result. Callers add the quotes.
    std::string out;
    for (wchar_t c : w) {
        // The range covers the printable characters from space (0x20) to tilde (0x7E). Tabs, line
        // breaks and 0x7F are escaped too, so a recorded call stays on one line whatever wide text
        // it carries.
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

inline std::string GuidText(const _GUID& g) {
    // The text is 36 characters, 32 hex digits and four hyphens, plus the terminator, so 40 bytes
    // hold it.
    char buf[40];
    // The widths keep leading zeros, so a GUID always has the same length. The first two bytes of
    // Data4 form the fourth group and the other six the last one. Digits are lower case and there
    // are no braces; expected lines must be written the same way.
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    return buf;
}

// Builds "{A=1 B=x}" from the fields that are set.
class Fields {
public:
    // Each setter returns the object itself so that calls can be chained. Fields appear in the
    // order of the calls, which makes that order part of the text the tests compare: moving a call
    // in a Describe function changes its lines.
    template <typename T>
    Fields& num(const char* name, T value) {
        // Unary plus promotes the narrow integer types to int, so a uint8_t 65 is written as 65.
        // Negative values count as set: -1 gives Name=-1. A field that is 0 leaves no trace, so a
        // line cannot tell a field set to 0 from one that was not touched.
        if (value != 0) add(name, std::to_string(+value));
        return *this;
    }
    // Wide text goes through Narrow, so an expected line needs only ASCII. The quotes show where
    // the value ends when it contains spaces.
    Fields& text(const char* name, const std::wstring& value) {
        if (!value.empty()) add(name, "'" + Narrow(value) + "'");
        return *this;
    }
    // Narrow strings are copied byte for byte, without the escaping that text() applies, so bytes
    // outside ASCII appear in the line as they are.
    Fields& bytes(const char* name, const std::string& value) {
        if (!value.empty()) add(name, "'" + value + "'");
        return *this;
    }
    Fields& guid(const char* name, const _GUID& value) {
        // A _GUID has 16 bytes and no padding, so comparing its memory with a zero one is exact.
        // The static object is built once and only read.
        static const _GUID zero{};
        if (std::memcmp(&value, &zero, sizeof zero) != 0) add(name, GuidText(value));
        return *this;
    }
    // Adds the value without quotes and without a test for emptiness. It is meant for text already
    // formatted by Describe or ListOf; a caller that wants an empty list or record left out must
    // check before calling.
    Fields& raw(const char* name, const std::string& value) {
        add(name, value);
        return *this;
    }
    // With no field set the result is "{}". Describe for RoomUserInfo compares with exactly this
    // text to find an empty audio record.
    std::string str() const { return "{" + s_ + "}"; }

private:
    void add(const char* name, const std::string& value) {
        // The separator goes before a field and only when another one precedes it, so there is no
        // space after the opening brace or before the closing one.
        if (!s_.empty()) s_ += ' ';
        s_ += name;
        s_ += '=';
        s_ += value;
    }
    std::string s_;
};

// Works on anything a range-for can walk, with describe turning one element into text. Elements
// keep the container's order: insertion order for a list or vector, ascending keys for a map. An
// empty container gives "[]".
template <typename C, typename F>
std::string ListOf(const C& items, F describe) {
    std::string out = "[";
    for (const auto& item : items) {
        // The opening bracket alone has size 1, so a greater size means an element has been
        // written and a comma is due. For 1, 2 and 3 the result is "[1, 2, 3]".
        if (out.size() > 1) out += ", ";
        out += describe(item);
    }
    return out + "]";
}

// A channel whose fields are all 0 or empty gives "{}", which some callers print and the user
// description leaves out.
inline std::string Describe(const AudioChannel& a) {
    return Fields()
        .num("Operation", a.Operation)
        .num("ID", a.ID)
        .num("State", a.State)
        .num("Present", a.Present)
        .text("Name", a.Name)
        .str();
}

inline std::string Describe(const VideoChannel& v) {
    return Fields()
        .num("Operation", v.Operation)
        .num("ID", v.ID)
        .num("State", v.State)
        .num("RecvVideo", v.RecvVideo)
        .text("Name", v.Name)
        .str();
}

// The map key is written before the record, as in "3:{ID=3 State=1}". It is shown apart from the
// ID inside, so a channel stored under a different key is visible in the line. The pair type names
// the key as const to match the map's element type; without it, each element would be copied into
// a temporary.
inline std::string Describe(const std::map<uint32_t, VideoChannel>& m) {
    return ListOf(m, [](const std::pair<const uint32_t, VideoChannel>& e) {
        return std::to_string(e.first) + ":" + Describe(e.second);
    });
}

inline std::string Describe(const RoomUserInfo& u) {
    // The copy is not const, unlike u, so the channel getters can be called on it whether or not
    // they are const themselves.
    CVideoChannelManager channels = u.VideoChannels;
    Fields f;
    f.num("UserID", u.UserID)
        .num("SeatList", u.SeatList)
        .num("PrivateTalkUserID", u.PrivateTalkUserID)
        .num("TerminalType", u.TerminalType)
        .num("Offline", u.Offline)
        .num("UserType", u.UserType)
        .num("Right", u.Right)
        .num("UserLevel", u.UserLevel)
        .num("Sex", u.Sex)
        .num("DataState", u.DataState)
        .num("VNCState", u.VNCState)
        .num("PrivateTalkState", u.PrivateTalkState)
        .num("AudioShareID", u.AudioShareID)
        .num("VideoShareID", u.VideoShareID)
        .num("AudioOutMute", u.AudioOutMute)
        .num("GroupState", u.GroupState)
        .num("EnableChat", u.EnableChat)
        .num("WBMarkState", u.WBMarkState)
        .bytes("UserIP", u.UserIP)
        .text("DeptID", u.DeptID)
        .text("UserNodeID", u.UserNodeID)
        .text("Name", u.Name)
        .text("DisplayName", u.DisplayName)
        .text("Tel", u.Tel)
        .text("Mobile", u.Mobile)
        .text("EMail", u.EMail);
    // Audio and Video go last and only when there is something in them. A user with just an ID
    // therefore gives "{UserID=5}", with no "Audio={}" or "Video=[]" that expected lines would
    // have to repeat.
    const std::string audio = Describe(u.Audio);
    if (audio != "{}") f.raw("Audio", audio);
    if (channels.GetChannelCount() != 0) f.raw("Video", Describe(channels.GetChannelMap()));
    return f.str();
}

// ActualStartTime is not part of the text, because it depends on the clock and would make the line
// differ from run to run. OnEnterRoomRep stores it in enterRoomStart instead.
inline std::string Describe(const RoomInfo& r) {
    Fields f;
    f.num("RoomID", r.RoomID)
        .num("RoomAppID", r.RoomAppID)
        .num("RoomUserID", r.RoomUserID)
        .num("MaxUserCount", r.MaxUserCount)
        .num("CurUserCount", r.CurUserCount)
        .text("RoomName", r.RoomName)
        .num("RoomVerifyMode", r.RoomVerifyMode)
        .num("IsTopNode", r.IsTopNode)
        .bytes("RoomNodeID", r.RoomNodeID)
        .bytes("RoomSrvNodeID", r.RoomSrvNodeID)
        .bytes("Token", r.Token)
        .num("Mode", r.Mode)
        .num("Lock", r.Lock)
        .num("EnableRecord", r.EnableRecord)
        .num("EnableChat", r.EnableChat)
        .num("EnableP2PChat", r.EnableP2PChat)
        .num("EnablePubChat", r.EnablePubChat)
        .num("EnableSendFile", r.EnableSendFile)
        .num("UseSetting", r.UseSetting)
        .num("UserRight", r.UserRight)
        .text("AttendUrl", r.AttendUrl);
    // The list is added only when it has entries, since raw() would otherwise write "SrvList=[]".
    // An entry with both strings empty still shows as "{}", so the number of entries can be read
    // from the line.
    if (!r.SrvList.empty())
        f.raw("SrvList", ListOf(r.SrvList, [](const RoomServiceInfo& s) {
                  return Fields().bytes("SrvAddr", s.SrvAddr).text("SrvName", s.SrvName).str();
              }));
    return f.str();
}

// A switch that is off is 0 and so is absent: a configuration with only chat and audio at 1 gives
// "{EnableChat=1 EnableAudio=1}". To check that something is off, a test relies on its name not
// being in the line.
inline std::string Describe(const RoomConfig& c) {
    return Fields()
        .num("EnableWB", c.EnableWB)
        .num("EnableWeb", c.EnableWeb)
        .num("EnableApp", c.EnableApp)
        .num("EnableMedia", c.EnableMedia)
        .num("EnableChat", c.EnableChat)
        .num("EnableFile", c.EnableFile)
        .num("EnableVote", c.EnableVote)
        .num("EnableAudio", c.EnableAudio)
        .num("EnableVideo", c.EnableVideo)
        .num("EnableMultiVideo", c.EnableMultiVideo)
        .num("EnableDualDisp", c.EnableDualDisp)
        .num("EnableAVMix", c.EnableAVMix)
        .num("WndMode", c.WndMode)
        .num("AudioBrdCount", c.AudioBrdCount)
        .num("VideoBrdCount", c.VideoBrdCount)
        .num("VideoRcvCountChair", c.VideoRcvCountChair)
        .num("VideoRcvCountAttender", c.VideoRcvCountAttender)
        .num("VideoWidth", c.VideoWidth)
        .num("VideoHeight", c.VideoHeight)
        .num("VideoBitrate", c.VideoBitrate)
        .num("VideoFrameRate", c.VideoFrameRate)
        .num("VideoBitrate2", c.VideoBitrate2)
        .str();
}

// The labels repeat the spelling of the record's fields, VideoStandand included. They are part of
// the compared text, so correcting one here means changing the expected lines as well.
inline std::string Describe(const VideoParam& v) {
    return Fields()
        .num("VideoEncoder", v.VideoEncoder)
        .num("EncoderMode", v.EncoderMode)
        .num("FrameRate", v.FrameRate)
        .num("VBRQuality", v.VBRQuality)
        .num("Bitrate", v.Bitrate)
        .num("KeyFrameInterval", v.KeyFrameInterval)
        .num("VideoCapture", v.VideoCapture)
        .num("VideoWidth", v.VideoWidth)
        .num("VideoHeight", v.VideoHeight)
        .num("VideoInput", v.VideoInput)
        .num("VideoStandand", v.VideoStandand)
        .num("AutoAdjust", v.AutoAdjust)
        .num("Denoise", v.Denoise)
        .num("ShowSysTime", v.ShowSysTime)
        .num("ShowUserName", v.ShowUserName)
        .num("VSlip", v.VSlip)
        .str();
}

// Used for the parameters a remote side reports as well as for those being set. A volume of 0 is
// left out like any other 0.
inline std::string Describe(const AudioParam& a) {
    return Fields()
        .num("AudioCapture", a.AudioCapture)
        .num("AudioPlayer", a.AudioPlayer)
        .num("AudioInput", a.AudioInput)
        .num("CaptureVolume", a.CaptureVolume)
        .num("PlayerVolume", a.PlayerVolume)
        .num("CapVolumeAutoAdjust", a.CapVolumeAutoAdjust)
        .num("AudioEncoder", a.AudioEncoder)
        .num("AEC", a.AEC)
        .num("ANS", a.ANS)
        .num("FEC", a.FEC)
        .num("AGC", a.AGC)
        .num("VAD", a.VAD)
        .num("AutoAdjust", a.AutoAdjust)
        .num("AudioEngine", a.AudioEngine)
        .str();
}

// The order within a group differs: for AV and VNC the address link stands before the GUID, for WB
// and WebDoc after it. Expected lines must follow the order written here.
inline std::string Describe(const RoomSrvInfo& s) {
    return Fields()
        .bytes("Version", s.Version)
        .num("AVSrvAppID", s.AVSrvAppID)
        .num("AVSrvCheckCode", s.AVSrvCheckCode)
        .bytes("AVSrvAddrLink", s.AVSrvAddrLink)
        .guid("AVSrvGuid", s.AVSrvGuid)
        .num("VNCSrvAppID", s.VNCSrvAppID)
        .num("VNCSrvCheckCode", s.VNCSrvCheckCode)
        .bytes("VNCSrvAddrLink", s.VNCSrvAddrLink)
        .guid("VNCSrvGuid", s.VNCSrvGuid)
        .num("WBSrvAppID", s.WBSrvAppID)
        .num("WBSrvCheckCode", s.WBSrvCheckCode)
        .guid("WBSrvGuid", s.WBSrvGuid)
        .bytes("WBSrvAddrLink", s.WBSrvAddrLink)
        .num("WebDocSrvAppID", s.WebDocSrvAppID)
        .num("WebDocSrvCheckCode", s.WebDocSrvCheckCode)
        .guid("WebDocSrvGuid", s.WebDocSrvGuid)
        .bytes("WebDocSrvAddrLink", s.WebDocSrvAddrLink)
        .num("FileSrvAppID", s.FileSrvAppID)
        .bytes("FileSrvAddrLink", s.FileSrvAddrLink)
        .str();
}

// Serves both lists of OnEnterRoomRep, nodes and departments, which share this record type.
inline std::string Describe(const DeptNodeInfo& d) {
    return Fields()
        .num("Kind", d.Kind)
        .text("ID", d.ID)
        .text("Name", d.Name)
        .text("ParentID", d.ParentID)
        .num("Level", d.Level)
        .str();
}

// RecvTime is left out because it depends on the clock; OnCreateGroupRoomMsg keeps it separately.
inline std::string Describe(const GroupRoomInfo& g) {
    Fields f;
    f.num("RoomID", g.RoomID)
        .num("Creator", g.Creator)
        .num("Duration", g.Duration)
        .num("MaxUserCount", g.MaxUserCount)
        .num("EnableJoin", g.EnableJoin)
        .num("EnableLeave", g.EnableLeave)
        .text("Theme", g.Theme)
        .bytes("RoomSrvNodeID", g.RoomSrvNodeID)
        .bytes("SrvAddr", g.SrvAddr)
        .bytes("Token", g.Token);
    // Users are written as id:right in ascending order of id. The right is converted directly and
    // not through num(), so a 0 is kept: user 7 with right 0 and user 9 with right 2 give
    // "Users=[7:0, 9:2]".
    if (!g.Users.empty())
        f.raw("Users", ListOf(g.Users, [](const std::pair<const uint32_t, GroupRoomUser>& u) {
                  return std::to_string(u.first) + ":" + std::to_string(u.second.Right);
              }));
    return f.str();
}

inline std::string Describe(const RemoteCameraParam& c) {
    return Fields()
        .num("MediaID", c.MediaID)
        .text("Name", c.Name)
        .num("DevIndex", c.DevIndex)
        .num("Type", c.Type)
        .num("Port", c.Port)
        .num("BaudRate", c.BaudRate)
        .num("AddrCode", c.AddrCode)
        .str();
}

// Several labels are shorter than the members they come from, such as Dura, Remem, Cont and Opts,
// and expected lines must use these. Voted and Giveup are the counts returned by the vote's
// getters, not the users behind them.
inline std::string Describe(const CVoteInfo& v) {
    Fields f;
    f.num("ID", v.m_dwVoteID)
        .num("Creator", v.m_dwCreator)
        .text("Name", v.m_strName)
        .text("Desc", v.m_strDesc)
        .num("Dura", v.m_dwDuration)
        .num("Remem", v.m_byRemember)
        .num("Voted", v.GetVotedUserCount())
        .num("Giveup", v.GetGiveupUserCount());
    // Items is left out when there are none, but each item writes Opts even if it is empty. One
    // item of type 1 with options A (2 votes) and B (none) gives "Items=[{Type=1 Cont='Where'
    // Opts=[{Text='A' Count=2}, {Text='B'}]}]".
    if (!v.m_vecItems.empty())
        f.raw("Items", ListOf(v.m_vecItems, [](const VoteItem& item) {
                  return Fields()
                      .num("Type", item.Type)
                      .text("Cont", item.Content)
                      .raw("Opts",
                           ListOf(item.Options,
                                  [](const VoteOption& o) {
                                      return Fields().text("Text", o.Text).num("Count", o.Count).str();
                                  }))
                      .str();
              }));
    return f.str();
}

// Names are quoted here and not through Fields, so an empty name stays visible as '' and the list
// keeps its length.
inline std::string Describe(const std::list<std::wstring>& names) {
    return ListOf(names, [](const std::wstring& n) { return "'" + Narrow(n) + "'"; });
}

inline std::string Args() {
    return std::string();
}
// Arguments are identified by position, so unlike Fields::num this keeps 0. The overloads below
// take strings, pointers to text and GUIDs; the compiler prefers them to the template when both
// match equally well.
template <typename T>
std::string Arg(const T& v) {
    return std::to_string(+v);
}
inline std::string Arg(const std::string& v) {
    return "'" + v + "'";
}
inline std::string Arg(const std::wstring& v) {
    return "'" + Narrow(v) + "'";
}
// A null pointer is written as null without quotes, which keeps it apart from an empty string,
// written as '', and from the text 'null'.
inline std::string Arg(const wchar_t* v) {
    return v ? Arg(std::wstring(v)) : std::string("null");
}
inline std::string Arg(const char* v) {
    return v ? Arg(std::string(v)) : std::string("null");
}
// A zero GUID is written out in full, whereas Fields::guid would drop it, because an argument must
// hold its place in the list.
inline std::string Arg(const _GUID& v) {
    return GuidText(v);
}
// The Arg overloads must stay above this template. When it is instantiated, only the namespaces of
// the argument types are searched for later declarations, and numbers or standard strings do not
// lead to kvtest.
template <typename T, typename... Rest>
std::string Args(const T& first, const Rest&... rest) {
    // The first argument is written alone and the fold adds the others from left to right, each
    // with its comma in front: Args(5, 1, 0) gives "5, 1, 0".
    std::string s = Arg(first);
    ((s += ", " + Arg(rest)), ...);
    return s;
}

class RecordingReadCallback : public IConfMsgReadCallback {
public:
    // Holds one line per callback, in the order the calls arrive. Nothing here empties it, so a
    // test that looks at several messages in turn must clear it or allow for the earlier lines.
    // Arguments are turned into text during the call, so no reference or pointer has to outlive
    // it.
    std::vector<std::string> calls;

    void OnFrontUserLoginRep(int result, LocalDoMainInfo& info) override {
        // The result goes through Args and so is shown even when it is 0, while 0 fields of the
        // record disappear: user 7 with no node ID gives "OnFrontUserLoginRep(0,
        // {LocalUserID=7})".
        add("OnFrontUserLoginRep",
            Args(result) + ", " +
                Fields().num("LocalUserID", info.LocalUserID).bytes("LocalNodeID", info.LocalNodeID).str());
    }
    void OnFrontRoomListRep(int result, std::list<RoomInfo>& rooms) override {
        // The lambda is needed because Describe is overloaded: its bare name does not tell ListOf
        // which function is meant.
        add("OnFrontRoomListRep",
            Args(result) + ", " + ListOf(rooms, [](const RoomInfo& r) { return Describe(r); }));
    }
    void OnFrontRoomLoginRep(int result, RoomInfo& room) override {
        add("OnFrontRoomLoginRep", Args(result) + ", " + Describe(room));
    }
    // Callbacks without arguments pass an empty string, so their line ends in empty parentheses,
    // as in "OnFrontRoomLoginOutRep()".
    void OnFrontRoomLoginOutRep() override { add("OnFrontRoomLoginOutRep", ""); }
    void OnFrontUserLoginOutRep() override { add("OnFrontUserLoginOutRep", ""); }
    void OnTransferRoomIDRep(int result, uint32_t roomId) override {
        add("OnTransferRoomIDRep", Args(result, roomId));
    }
    void OnSilentNotify() override { add("OnSilentNotify", ""); }
    void OnMeetingCharNotify(std::wstring content, int rollTime, uint32_t fontColor) override {
        // The colour is written in decimal like any other number, so 0xFF appears as 255.
        add("OnMeetingCharNotify", Args(content, rollTime, fontColor));
    }
    void OnEnterRoomRep(int result, std::list<DeptNodeInfo>& nodes, std::list<DeptNodeInfo>& depts,
                        RoomInfo& room, RoomConfig& config, RoomUserInfo& self, VideoParam& video,
                        RoomSrvInfo& servers) override {
        auto d = [](const DeptNodeInfo& n) { return Describe(n); };
        // The parts follow the order of the parameters. Each is written even when it is empty, as
        // "[]" or "{}", so the eight positions stay fixed and a missing list cannot be mistaken
        // for the next one.
        add("OnEnterRoomRep", Args(result) + ", " + ListOf(nodes, d) + ", " + ListOf(depts, d) + ", " +
                                  Describe(room) + ", " + Describe(config) + ", " + Describe(self) + ", " +
                                  Describe(video) + ", " + Describe(servers));
        // Kept beside the line so that a test can check it against a range. A later call
        // overwrites it, so it belongs to the last room entered.
        enterRoomStart = room.ActualStartTime;
    }
    void OnRoomLockedWaiting() override { add("OnRoomLockedWaiting", ""); }
    void OnUserEnter(std::vector<RoomUserInfo>& users) override {
        // The whole list makes one line, so three users in one message give one call with three
        // records, not three calls.
        add("OnUserEnter", ListOf(users, [](const RoomUserInfo& u) { return Describe(u); }));
    }
    void OnUserLeave(uint32_t user) override { add("OnUserLeave", Args(user)); }
    void OnUserKicked(uint32_t kickId, uint32_t user) override { add("OnUserKicked", Args(kickId, user)); }
    void OnCloseRoom(int reason) override { add("OnCloseRoom", Args(reason)); }
    void OnUserAVInfoState(uint32_t user, int8_t hasAudio, int8_t hasVideo, AudioChannel& audio,
                           std::map<uint32_t, VideoChannel>& videos) override {
        // Here the audio record is written even when empty, unlike inside a user description: user
        // 5 with both flags 0 and no channels gives "OnUserAVInfoState(5, 0, 0, {}, [])".
        add("OnUserAVInfoState",
            Args(user, hasAudio, hasVideo) + ", " + Describe(audio) + ", " + Describe(videos));
    }
    void OnUserAudioState(uint32_t user, uint8_t channelId, uint8_t state) override {
        add("OnUserAudioState", Args(user, channelId, state));
    }
    void OnUserDataState(uint32_t user, uint8_t state) override { add("OnUserDataState", Args(user, state)); }
    void OnUserVideoState(uint32_t user, std::map<uint32_t, VideoChannel>& channels) override {
        add("OnUserVideoState", Args(user) + ", " + Describe(channels));
    }
    void OnUserVNCState(uint32_t user, uint8_t state) override { add("OnUserVNCState", Args(user, state)); }
    void OnUserMediaShare(uint32_t user, uint8_t audioShareId, uint8_t videoShareId) override {
        add("OnUserMediaShare", Args(user, audioShareId, videoShareId));
    }
    void OnUserAudioOutMute(uint32_t user, uint8_t mute) override {
        add("OnUserAudioOutMute", Args(user, mute));
    }
    void OnUserPrivateTalkState(uint32_t optUser, uint32_t user, uint32_t dstUser, uint8_t state) override {
        add("OnUserPrivateTalkState", Args(optUser, user, dstUser, state));
    }
    // Uses the same user description as OnUserEnter and OnEnterRoomRep, so a change to it alters
    // the expected lines of all three.
    void OnUserUpdateInfo(const RoomUserInfo& info) override { add("OnUserUpdateInfo", Describe(info)); }
    void OnUserWBMarkState(uint32_t user, uint8_t state) override {
        add("OnUserWBMarkState", Args(user, state));
    }
    void OnAllowAllWBMarkState(int allow) override { add("OnAllowAllWBMarkState", Args(allow)); }
    void OnCloseShareMediaPage() override { add("OnCloseShareMediaPage", ""); }
    void OnSyncShareMediaPlayInfo(wchar_t* currTimer, wchar_t* totalTimer, int playState) override {
        // The casts add const so that the Arg overload for const wchar_t* is chosen. For a plain
        // wchar_t* the Arg template would be the better match, and its conversion of a pointer to
        // a number does not compile. Null pointers come out as null.
        add("OnSyncShareMediaPlayInfo",
            Args(static_cast<const wchar_t*>(currTimer), static_cast<const wchar_t*>(totalTimer), playState));
    }
    void OnSetRoomMode(uint8_t mode) override { add("OnSetRoomMode", Args(mode)); }
    void OnSetRoomLock(uint8_t lock) override { add("OnSetRoomLock", Args(lock)); }
    void OnSetRoomRecord(uint8_t record) override { add("OnSetRoomRecord", Args(record)); }
    void OnChatMsg(uint32_t src, uint32_t dst, uint32_t color, const wchar_t* text, tagLOGFONTW* font,
                   int pointSize) override {
        // A missing font is written as null and a font with all fields 0 as "{}", so a test can
        // tell the two apart. The face name is read up to its terminator but no further than 32
        // characters, the size of the array in the structure, so a name that fills it completely
        // is not read past its end.
        std::string f = "null";
        if (font)
            f = Fields()
                    .num("Height", font->lfHeight)
                    .num("Width", font->lfWidth)
                    .num("Escapement", font->lfEscapement)
                    .num("Orientation", font->lfOrientation)
                    .num("Weight", font->lfWeight)
                    .num("Italic", font->lfItalic)
                    .num("Underline", font->lfUnderline)
                    .num("StrikeOut", font->lfStrikeOut)
                    .num("CharSet", font->lfCharSet)
                    .num("OutPrecision", font->lfOutPrecision)
                    .num("ClipPrecision", font->lfClipPrecision)
                    .num("Quality", font->lfQuality)
                    .num("PitchAndFamily", font->lfPitchAndFamily)
                    .text("FaceName", std::wstring(font->lfFaceName, wcsnlen(font->lfFaceName, 32)))
                    .str();
        // The point size goes through Arg and not Fields, so it is shown even when it is 0 and
        // stays the last argument.
        add("OnChatMsg", Args(src, dst, color, text) + ", " + f + ", " + Arg(pointSize));
    }
    void OnWndState(RoomWndState& state, const std::list<RECORD_VIDEOITEMPOS>& videos,
                    int8_t validFullMode) override {
        // The state comes first, then the video positions in list order, then the mode flag.
        // FullVideoID is converted to uint32_t so that num() receives a plain number. An item at
        // position 0 shows no Pos field.
        add("OnWndState", Fields().num("Mode", state.Mode)
                                  .num("Full", state.Full)
                                  .num("DataActive", state.DataActive)
                                  .num("VideoRelayID", state.VideoRelayID)
                                  .num("FullVideoID", uint32_t(state.FullVideoID))
                                  .num("FullVideoMediaID", state.FullVideoMediaID)
                                  .str() +
                              ", " +
                              ListOf(videos,
                                     [](const RECORD_VIDEOITEMPOS& p) {
                                         return Fields()
                                             .num("UserID", p.UserID)
                                             .num("MediaID", p.MediaID)
                                             .num("Pos", p.Pos)
                                             .str();
                                     }) +
                              ", " + Arg(validFullMode));
    }
    void OnVNCControlState(uint32_t src, uint32_t dst, uint8_t state) override {
        add("OnVNCControlState", Args(src, dst, state));
    }
    void OnControlCamera(uint32_t src, uint32_t dst, uint8_t cmd, uint8_t id) override {
        add("OnControlCamera", Args(src, dst, cmd, id));
    }
    void OnAudioParamReq(uint32_t src, uint32_t dst) override { add("OnAudioParamReq", Args(src, dst)); }
    void OnAudioParamRep(uint32_t src, uint32_t dst, RemoteAudioParam& p) override {
        // The two device lists have the same form, so they carry the labels play= and cap= to tell
        // them apart, as in "play=['Speaker'], cap=[]".
        add("OnAudioParamRep", Args(src, dst) + ", " + Describe(p.Param) +
                                   ", play=" + Describe(p.PlayDevices) + ", cap=" + Describe(p.CapDevices));
    }
    void OnSetAudioParam(uint32_t src, uint32_t dst, AudioParam& p) override {
        add("OnSetAudioParam", Args(src, dst) + ", " + Describe(p));
    }
    void OnSetVVDev(uint32_t src, uint32_t dst, int vvDev) override {
        add("OnSetVVDev", Args(src, dst, vvDev));
    }
    void OnVideoParamReq(uint32_t src, uint32_t dst) override { add("OnVideoParamReq", Args(src, dst)); }
    void OnVideoParamRep(uint32_t src, uint32_t dst, RemoteVideoParam& p) override {
        // The limits form the first record and the capture devices the list after it. In each
        // device Inputs and Param are added with raw() and so appear even when empty: a device
        // with only a name gives "{CapDevice='Cam' Inputs=[] Param={}}".
        add("OnVideoParamRep", Args(src, dst) + ", " +
                                   Fields()
                                       .num("MaxVideoWidth", p.MaxVideoWidth)
                                       .num("MaxVideoHeight", p.MaxVideoHeight)
                                       .num("MaxQulity", p.MaxQulity)
                                       .num("MaxBitRate", p.MaxBitRate)
                                       .num("MaxFrameRate", p.MaxFrameRate)
                                       .num("IndexCur", p.IndexCur)
                                       .num("EnableQos", p.EnableQos)
                                       .str() +
                                   ", " + ListOf(p.Items, [](const RemoteVideoParamItem& i) {
                                       return Fields()
                                           .text("CapDevice", i.CapDevice)
                                           .raw("Inputs", Describe(i.VideoInputs))
                                           .raw("Param", Describe(i.Param))
                                           .str();
                                   }));
    }
    void OnSetVideoParam(uint32_t src, uint32_t dst, int8_t enableQos, VideoParam& p) override {
        add("OnSetVideoParam", Args(src, dst, enableQos) + ", " + Describe(p));
    }
    void OnCameraParamReq(uint32_t src, uint32_t dst) override { add("OnCameraParamReq", Args(src, dst)); }
    void OnCameraParamRep(uint32_t src, uint32_t dst, std::list<RemoteCameraParam>& params) override {
        add("OnCameraParamRep",
            Args(src, dst) + ", " + ListOf(params, [](const RemoteCameraParam& c) { return Describe(c); }));
    }
    void OnSetCameraParam(uint32_t src, uint32_t dst, RemoteCameraParam& p) override {
        add("OnSetCameraParam", Args(src, dst) + ", " + Describe(p));
    }
    void OnKnockUserNotify(uint32_t user, const wchar_t* displayName, int8_t online) override {
        add("OnKnockUserNotify", Args(user, displayName, online));
    }
    void OnAllowKnockUserNotify(uint32_t user, int8_t allow) override {
        add("OnAllowKnockUserNotify", Args(user, allow));
    }
    void OnSendFileNotify(uint32_t src, _GUID& file, std::wstring& name, uint32_t size, uint32_t checkCode,
                          uint16_t srvAppId, std::string& srvAddrLink) override {
        // The file's GUID is written without quotes and the name and address link with them. The
        // name is escaped by Narrow, while the link is copied byte for byte.
        add("OnSendFileNotify", Args(src, file, name, size, checkCode, srvAppId, srvAddrLink));
    }
    void OnTransDataFileStatus(uint32_t src, uint32_t dst, _GUID& file, uint8_t recvState) override {
        add("OnTransDataFileStatus", Args(src, dst, file, recvState));
    }
    void OnAVMixParamRep(const AudioMixParam& a, const VideoMixParam& v) override {
        // Audio and video each get their own braces, because both have an EncoderID and the
        // position is what tells them apart.
        add("OnAVMixParamRep", Fields().num("EncoderID", a.EncoderID).num("FecType", a.FecType).str() + ", " +
                                   Fields()
                                       .num("Width", v.Width)
                                       .num("Height", v.Height)
                                       .num("FrameRate", v.FrameRate)
                                       .num("EncoderID", v.EncoderID)
                                       .num("EncoderMode", v.EncoderMode)
                                       .num("Bitrate", v.Bitrate)
                                       .num("VBRQuality", v.VBRQuality)
                                       .num("KeyFrameInterval", v.KeyFrameInterval)
                                       .str());
    }
    void OnOSDParamNoitfy(const VideoOSDParam& p) override {
        // Positions, sizes and colours of 0 are left out, so a setting with everything at 0 is
        // written as "{}".
        add("OnOSDParamNoitfy", Fields()
                                    .num("DateTimePos", p.DateTimePos)
                                    .num("DateTimeSize", p.DateTimeSize)
                                    .num("DateTimeColor", p.DateTimeColor)
                                    .num("UserNamePos", p.UserNamePos)
                                    .num("UserNameSize", p.UserNameSize)
                                    .num("UserNameColor", p.UserNameColor)
                                    .str());
    }
    void OnSysMsg(int type, const wchar_t* text) override { add("OnSysMsg", Args(type, text)); }
    void OnStartQuickRollCall(uint32_t src, const _GUID& rollCall, uint32_t duration) override {
        add("OnStartQuickRollCall", Args(src, rollCall, duration));
    }
    void OnStopQuickRollCall(uint32_t src, const _GUID& rollCall) override {
        add("OnStopQuickRollCall", Args(src, rollCall));
    }
    void OnAckQuickRollCall(uint32_t src, uint32_t dst, const _GUID& rollCall) override {
        add("OnAckQuickRollCall", Args(src, dst, rollCall));
    }
    void OnUserRight(uint32_t user, uint8_t right) override { add("OnUserRight", Args(user, right)); }
    void OnReqChairRightRet(uint8_t chairRight, int result) override {
        add("OnReqChairRightRet", Args(chairRight, result));
    }
    void OnRoomEnableChat(int8_t enable) override { add("OnRoomEnableChat", Args(enable)); }
    void OnRoomEnableP2PChat(int8_t enable) override { add("OnRoomEnableP2PChat", Args(enable)); }
    void OnRoomEnablePubChat(int8_t enable) override { add("OnRoomEnablePubChat", Args(enable)); }
    void OnRoomEnableSendFile(int8_t enable) override { add("OnRoomEnableSendFile", Args(enable)); }
    void OnUserEnableChat(uint32_t user, int8_t enable) override {
        add("OnUserEnableChat", Args(user, enable));
    }
    void OnVideoPollPreNotify(uint32_t src, uint32_t user, uint8_t mediaId, uint32_t remainTime) override {
        add("OnVideoPollPreNotify", Args(src, user, mediaId, remainTime));
    }
    void OnStartVote(uint32_t src, const CVoteInfo& vote) override {
        // OnBrdVoteResult uses the same vote description, so the two lines of one vote can be
        // compared directly; counts appear in either line only when they are not 0.
        add("OnStartVote", Args(src) + ", " + Describe(vote));
    }
    void OnStopVote(uint32_t src, uint32_t voteId) override { add("OnStopVote", Args(src, voteId)); }
    void OnCloseVote(uint32_t src, uint32_t voteId) override { add("OnCloseVote", Args(src, voteId)); }
    void OnBrdVoteResult(uint32_t src, const CVoteInfo& vote) override {
        add("OnBrdVoteResult", Args(src) + ", " + Describe(vote));
    }
    void OnVoteResult(uint32_t src, uint32_t voteId, int8_t giveUp,
                      const std::list<VoteItemResult>& results) override {
        // Item is dropped when it is 0, but the chosen options are converted directly and keep
        // their zeros. Options 0 and 2 of item 0 give "{Sel=[0, 2]}", and an item with no choice
        // still shows "Sel=[]".
        add("OnVoteResult", Args(src, voteId, giveUp) + ", " + ListOf(results, [](const VoteItemResult& r) {
                                return Fields()
                                    .num("Item", r.Item)
                                    .raw("Sel", ListOf(r.Options, [](int o) { return std::to_string(o); }))
                                    .str();
                            }));
    }
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& rooms) override {
        add("OnCreateGroupRoomMsg", ListOf(rooms, [](const GroupRoomInfo& g) { return Describe(g); }));
        // Only the first room's time is kept. The check is needed because front() on an empty list
        // is undefined; an empty message leaves the earlier value in place.
        if (!rooms.empty()) groupRoomRecvTime = rooms.front().RecvTime;
    }
    void OnUserGroupStateMsg(uint32_t user, uint8_t state) override {
        add("OnUserGroupStateMsg", Args(user, state));
    }
    void OnUserEnterGroupRoomRep(uint32_t src, const GroupRoomInfo& room, uint8_t right) override {
        // The room is described as in OnCreateGroupRoomMsg, but its RecvTime is not stored here.
        // The right follows as a separate argument and is shown even when it is 0.
        add("OnUserEnterGroupRoomRep", Args(src) + ", " + Describe(room) + ", " + Arg(right));
    }
    void OnUserEnterMainRoomRep(uint32_t src) override { add("OnUserEnterMainRoomRep", Args(src)); }
    void OnCloseGroupRoomMsg(std::list<uint32_t>& roomIds) override {
        // An empty list is recorded as "OnCloseGroupRoomMsg([])", so a message without rooms still
        // leaves a line.
        add("OnCloseGroupRoomMsg", ListOf(roomIds, [](uint32_t id) { return std::to_string(id); }));
    }
    // The name is copied as its raw UTF-8 bytes, not escaped as wide text is, so the expected line
    // must contain the same bytes. A null pointer is recorded as null.
    void OnModifyMeetingName(const char* utf8Name) override { add("OnModifyMeetingName", Args(utf8Name)); }

    // Values that depend on the clock, kept aside from the lines.
    int64_t enterRoomStart = 0;
    uint32_t groupRoomRecvTime = 0;

private:
    // Each override above calls this exactly once, so the size of calls equals the number of
    // callbacks received. The arguments must already be joined with ", "; only the name and the
    // parentheses are added here.
    void add(const char* name, const std::string& args) {
        calls.push_back(std::string(name) + "(" + args + ")");
    }
};

}  // namespace kvtest
