// Every conference write against the exact bytes it must send. Each expected text below was
// written by hand from the message layouts:
//
//   payload = flag byte (0 plain; 1 when the text is longer than 256 bytes: a zlib stream)
//             + the text, no terminator
//   text    = <cmd id="ID"[ ver="1.2"]> fields </cmd>, or <cmd id="ID" /> without fields
//   field   = <Name val="VALUE" />  (value in double quotes, or single quotes when it holds
//             a double quote; & < > " ' and control characters escaped)
//   group   = <Name> fields </Name>
//   peer    = <cmd id="6700"><SrcUserID .../><DstUserID .../> or <DstUserList> UserIDs
//             </DstUserList>, then <msg id="SUB"> fields </msg>
//
// Unsigned 32-bit values travel as the signed number with the same bits (4294967295 is
// "-1"); wide texts as UTF-8; narrow texts byte for byte. Compressed payloads are inflated
// here with zlib to compare the text; the compression itself is checked against Python's
// zlib in ConfMsgFramingTest.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/RecordingLogMgr.h"
#include "core/RecordingSessionManager.h"
#include "core/config/ConfigRecords.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "support/RecordingFrameLog.h"

namespace {

// Calls the write methods of a CConfMsgProcessor and compares what reaches a recording session
// with texts written out by hand. FrontCases, RoomCases and PeerCases build tables that pair a
// call with its expected text, and a thin test hands each table to CheckCases. For each row
// CheckCases makes a fresh processor, attaches the log, initialises it with the session, sets the
// session id and only then runs the call. The length of the expected text decides whether the
// payload is compared as it stands or first goes through Inflate. A separate test covers the line
// that the private-talk write leaves in the component log.
constexpr uint16_t kSession = 7;
// The digits run 0 to f twice when the GUID is printed, so a field written in the wrong byte
// order, or a split of the last eight bytes at the wrong place, shows up at once in the text.
constexpr _GUID kGuid = {0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
// Has to stay in step with kGuid by hand. It is a macro so that the compiler can join it to the
// string literals on either side of it in the expected texts.
#define GUID_TEXT "{01234567-89ab-cdef-0123-456789abcdef}"

// One row of a table. It is an aggregate filled by position, so a new member belongs after session
// and needs a default, or the existing rows change meaning.
struct WriteCase {
    const char* name;
    // Run once for its row, on a processor that is already initialised. It must cause exactly one
    // send. The arguments it builds are locals that are gone when CheckCases looks at the session,
    // so the check rests on the recorded bytes alone.
    std::function<void(CConfMsgProcessor&)> write;
    // Holds the text without the flag byte. Its length in bytes also tells CheckCases which flag
    // to expect, so a wrong text can fail on the flag as well as on the content.
    std::string text;
    // Rows that leave this out expect the id given to SetSessionID. The 6525 row sets it to 42
    // because that write takes a session of its own.
    uint16_t session = kSession;
};

// Must be changed together with VIDEO_FIELDS, which spells out the same values. Members not set
// here, such as the capture device and the denoise switch, are expected as 0, so the rows also pin
// the starting values of VideoParam.
VideoParam SampleVideo() {
    VideoParam v;
    v.VideoEncoder = 3;
    v.EncoderMode = 1;
    v.FrameRate = 15;
    v.VBRQuality = 80;
    v.Bitrate = 256;
    v.KeyFrameInterval = 10;
    v.VideoWidth = 640;
    v.VideoHeight = 480;
    v.AutoAdjust = 1;
    v.ShowSysTime = 1;
    v.ShowUserName = 1;
    return v;
}
// Order and spelling are compared byte for byte, so Heigth and VideoStandand have to stay as they
// are. Some names differ from the members that fill them: VideoEncoder travels as EncoderID and
// VideoWidth as Width.
#define VIDEO_FIELDS                                                                                    \
    "<EncoderID val=\"3\" /><EncoderMode val=\"1\" /><FrameRate val=\"15\" /><VBRQuality val=\"80\" />" \
    "<Bitrate val=\"256\" /><KeyFrameInterval val=\"10\" /><CapDevId val=\"0\" /><Width val=\"640\" />" \
    "<Heigth val=\"480\" /><VideoInput val=\"0\" /><VideoStandand val=\"0\" /><AutoAdjust val=\"1\" />" \
    "<Denoise val=\"0\" /><VSlip val=\"0\" /><ShowSysTime val=\"1\" /><ShowUserName val=\"1\" />"

// Partner of AUDIO_FIELDS, used by both 6719 and 6735. The devices 1 and 2 and the volumes 80 and
// 90 differ, so a mix-up of capture and playback would fail the comparison.
AudioParam SampleAudio() {
    AudioParam a;
    a.AudioCapture = 1;
    a.AudioPlayer = 2;
    a.CaptureVolume = 80;
    a.PlayerVolume = 90;
    a.CapVolumeAutoAdjust = 1;
    a.AudioEncoder = 7;
    a.AEC = 1;
    a.ANS = 1;
    a.AGC = 1;
    a.AutoAdjust = 1;
    a.AudioEngine = 1;
    // AUDIO_FIELDS has no element for this name. Setting it makes the rows fail if a write ever
    // starts to include it.
    a.LastCapDevName = L"not sent";
    return a;
}
#define AUDIO_FIELDS                                                                                     \
    "<CapDevId val=\"1\" /><PlayDevId val=\"2\" /><CapInput val=\"0\" /><CapVolume val=\"80\" />"        \
    "<PlayVolume val=\"90\" /><CapVolumeAutoAdjust val=\"1\" /><EncoderID val=\"7\" /><AEC val=\"1\" />" \
    "<ANS val=\"1\" /><FEC val=\"0\" /><AGC val=\"1\" /><VAD val=\"0\" /><AutoAdjust val=\"1\" />"       \
    "<AudioEngine val=\"1\" />"

// Partner of CAMERA_FIELDS. DevIndex is not set here and is expected as 0. The text puts Name
// ahead of MediaID, so the order on the wire is not the order of the assignments.
RemoteCameraParam SampleCamera() {
    RemoteCameraParam c;
    c.MediaID = 1;
    c.Name = L"PTZ";
    c.Type = 2;
    c.Port = 3;
    c.BaudRate = 9600;
    c.AddrCode = 1;
    return c;
}
#define CAMERA_FIELDS                                                                                     \
    "<Name val=\"PTZ\" /><MediaID val=\"1\" /><DevIndex val=\"0\" /><Type val=\"2\" /><Port val=\"3\" />" \
    "<BaudRate val=\"9600\" /><AddrCode val=\"1\" />"

// Serves both the start of a vote (6739) and its result (6742). All the counts are filled in for
// both, so the 6739 row proves that the start leaves them out, and the 6742 row that the result
// carries them.
CVoteInfo SampleVote() {
    CVoteInfo v;
    v.m_dwVoteID = 77;
    v.m_dwCreator = 5;
    v.m_strName = L"Lunch";
    v.m_strDesc = L"Pick one";
    v.m_dwDuration = 10;
    v.m_byRemember = 1;
    v.m_dwVotedUserCount = 3;
    v.m_dwGiveupUserCount = 1;
    // One question of type 1 with two options. Their counts, 2 and 1, add up to the voted count of
    // 3 set above, and they differ so that exchanged options would be noticed.
    v.m_vecItems = {VoteItem{1, L"Where?", {VoteOption{L"Here", 2}, VoteOption{L"There", 1}}}};
    return v;
}

// Opens both the outer command and the inner msg, so a text that starts with it has to end with
// END_PEER. The argument must be a string literal, because it is joined to its neighbours at
// compile time. Sender 5 and receiver 9 are fixed, and the calls in these rows must pass the same
// two ids.
#define PEER(sub) "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg id=\"" sub "\">"
// Form for writes that take a list of receivers. It expects sender 5 and the users 7 and 8 in that
// order, so rows using it pass {7, 8}.
#define PEER_LIST(sub)                                                                            \
    "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserList><UserID val=\"7\" /><UserID val=\"8\" " \
    "/></DstUserList>"                                                                            \
    "<msg id=\"" sub "\">"
// Form for writes that have no receiver argument: the poll notice, stopping a vote and closing a
// vote. The receiver element is still sent, with the value 0.
#define PEER_NOBODY(sub) "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"0\" /><msg id=\"" sub "\">"
// Fits only messages with fields. Without fields the inner msg closes itself, so the rows for
// 6708, 6718 and 6737 spell out their whole text instead of using PEER.
#define END_PEER "</msg></cmd>"

// These texts carry the ver attribute except for the logout, 30010. The 30008 row uses a room
// number above 2147483647 to pin the signed form: 3000000000 - 4294967296 = -1294967296.
std::vector<WriteCase> FrontCases() {
    return {
        {"30000 user login",
         [](CConfMsgProcessor& p) {
             // Left untouched, so the row pins the defaults of ClientConfig: client type 1,
             // terminal type 1, application 11 and the product name. The login adds only a name
             // and a password, which leaves its user type and login type at their defaults too.
             ClientConfig client;
             LoginParam login;
             login.LastUserName = L"alice";
             login.UserPwd = "pw";
             p.WriteFrontUserLoginReq(client, login);
         },
         "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"1\" /><UserType "
         "val=\"1\" />"
         "<AppType val=\"11\" /><UserLoginType val=\"1\" /><UserName val=\"alice\" />"
         "<ProductName val=\"KorvaniDesktop\" /><UserPassword val=\"pw\" /></cmd>"},
        {"30000 unregistered user on a hardware client",
         [](CConfMsgProcessor& p) {
             ClientConfig client;
             client.TerminalType = 2;
             client.ClientType = 3;
             client.RoomAppID = 12;
             client.ProductName = L"Varlo";
             LoginParam login;
             // The flag arrives inverted: UnRegister 1 is sent as UserType 0, while the row above,
             // which leaves it alone, expects UserType 1.
             login.UnRegister = 1;
             login.UserLoginType = 2;
             // Two characters of different encoded length: U+00EB becomes the two bytes c3 ab and
             // U+5F20 the three bytes e5 bc a0. No password is set in this row, and the element is
             // expected all the same, with an empty value.
             login.LastUserName = L"Zo\u00eb \u5f20";
             p.WriteFrontUserLoginReq(client, login);
         },
         "<cmd id=\"30000\" ver=\"1.2\"><ClientType val=\"3\" /><TerminalType val=\"2\" /><UserType "
         "val=\"0\" />"
         "<AppType val=\"12\" /><UserLoginType val=\"2\" /><UserName val=\"Zo\xc3\xab \xe5\xbc\xa0\" />"
         "<ProductName val=\"Varlo\" /><UserPassword val=\"\" /></cmd>"},
        {"30010 user logout has no version", [](CConfMsgProcessor& p) { p.WriteFrontUserLogoutReq(); },
         "<cmd id=\"30010\" />"},
        {"30002 room list", [](CConfMsgProcessor& p) { p.WriteFrontRoomListReq(MCUROOMLIST_ALL); },
         "<cmd id=\"30002\" ver=\"1.2\"><IsGetAllList val=\"1\" /><IsGetRoomDesc val=\"0\" /></cmd>"},
        {"30004 room login", [](CConfMsgProcessor& p) { p.WriteFrontRoomLoginReq("node1", 4001, 11); },
         "<cmd id=\"30004\" ver=\"1.2\"><RoomID val=\"4001\" /><RoomNodeID val=\"node1\" /><RoomAppID "
         "val=\"11\" />"
         "</cmd>"},
        {"30008 room logout", [](CConfMsgProcessor& p) { p.WriteFrontRoomLoginOutReq("node1", 3000000000u); },
         "<cmd id=\"30008\" ver=\"1.2\"><RoomID val=\"-1294967296\" /><RoomNodeID val=\"node1\" /></cmd>"},
        {"30012 room number", [](CConfMsgProcessor& p) { p.WriteTransferRoomIDReq(123456); },
         "<cmd id=\"30012\" ver=\"1.2\"><LoginRoomId val=\"123456\" /></cmd>"},
    };
}

// Rows follow the message ids from 6501 to 6527. Several arguments do not show in the text: the
// kick in 6506 sends only the user 1002 and not the first argument, 5. A null description or
// password is sent as an empty value, not left out. The 6522 row passes a default VideoOSDParam,
// so it pins those defaults, among them the colour 16744448, which is 0xFF8000.
std::vector<WriteCase> RoomCases() {
    return {
        {"6501 enter room",
         [](CConfMsgProcessor& p) {
             // Passed in the middle of the argument list but expected as a group at the very end
             // of the command, after the e-mail address. The user id 4294967295 in the same call
             // tests the signed form and must come out as -1.
             ClientCapability cap;
             cap.Mode = 1;
             cap.DownBitrate = 1000;
             p.WriteLoginReq(CLIENTTYPE(1), TERMINALTYPE(2), "srv-node", 4001, 4294967295u, L"Ann", 1, "tok",
                             2, "123456", cap, 1, "KVS001", "03.08.03.05", "ann@example.org");
         },
         "<cmd id=\"6501\" ver=\"1.2\"><ClientType val=\"1\" /><TerminalType val=\"2\" />"
         "<RoomSrvNodeID val=\"srv-node\" /><RoomID val=\"4001\" /><UserID val=\"-1\" /><UserName "
         "val=\"Ann\" />"
         "<UserType val=\"1\" /><Token val=\"tok\" /><VerifyMode val=\"2\" /><RoomPassword val=\"123456\" />"
         "<LanCode val=\"1\" /><ProductID val=\"KVS001\" /><ClientVersion val=\"03.08.03.05\" />"
         "<UserEmail val=\"ann@example.org\" /><Capability><Mode val=\"1\" /><DownBitrate val=\"1000\" />"
         "</Capability></cmd>"},
        {"6503 offline members", [](CConfMsgProcessor& p) { p.WriteReqOfflines(); }, "<cmd id=\"6503\" />"},
        {"6504 refuse a knocking user", [](CConfMsgProcessor& p) { p.WriteAllowKnockNotify(9, -1); },
         "<cmd id=\"6504\"><UserID val=\"9\" /><Allow val=\"-1\" /></cmd>"},
        {"6505 leave room", [](CConfMsgProcessor& p) { p.WriteLogoutReq(7, 4001, "srv"); },
         "<cmd id=\"6505\"><UserID val=\"7\" /><RoomID val=\"4001\" /><RoomSrvNodeID val=\"srv\" /></cmd>"},
        {"6506 kick", [](CConfMsgProcessor& p) { p.WriteKickUser(5, 1002); },
         "<cmd id=\"6506\"><UserID val=\"1002\" /></cmd>"},
        {"6507 close room without description", [](CConfMsgProcessor& p) { p.WriteCloseRoom(2, nullptr); },
         "<cmd id=\"6507\"><Reason val=\"2\" /><Description val=\"\" /></cmd>"},
        {"6507 close room", [](CConfMsgProcessor& p) { p.WriteCloseRoom(0, "bye"); },
         "<cmd id=\"6507\"><Reason val=\"0\" /><Description val=\"bye\" /></cmd>"},
        {"6508 channels in ascending id",
         [](CConfMsgProcessor& p) {
             // DevIndex is set to 3 but has no element in the expected Audio group, which holds
             // only the operation, the id and the name.
             AudioChannel audio;
             audio.Present = 1;
             audio.Operation = 1;
             audio.Name = L"Mic";
             audio.DevIndex = 3;
             std::map<uint32_t, VideoChannel> videos;
             // Key 1 goes in before key 0. A std::map is walked in ascending key order, so the
             // text must show Cam A first; sending in order of insertion would fail here.
             videos[1] = VideoChannel{0, 1, 1, 0, 0, L"Cam B"};
             videos[0] = VideoChannel{0, 2, 0, 2, 0, L"Cam A"};
             p.WriteUserAvInfo(7, audio, videos);
         },
         "<cmd id=\"6508\"><UserID val=\"7\" /><Audio><Operation val=\"1\" /><ID val=\"0\" /><Name "
         "val=\"Mic\" />"
         "</Audio><Video><Operation val=\"2\" /><ID val=\"0\" /><Name val=\"Cam A\" /></Video><Video>"
         "<Operation val=\"1\" /><ID val=\"1\" /><Name val=\"Cam B\" /></Video></cmd>"},
        {"6508 without an audio channel",
         [](CConfMsgProcessor& p) {
             // Present is left alone while a name is filled in, so the row shows that the name
             // does not bring the Audio group into the message. With the empty map there is no
             // Video group either, yet the command keeps its UserID and so is not self-closing.
             AudioChannel audio;
             audio.Name = L"not present";
             std::map<uint32_t, VideoChannel> videos;
             p.WriteUserAvInfo(7, audio, videos);
         },
         "<cmd id=\"6508\"><UserID val=\"7\" /></cmd>"},
        {"6509 data state of user 4294967295",
         [](CConfMsgProcessor& p) { p.WriteUserDataState(4294967295u, 2); },
         "<cmd id=\"6509\"><UserID val=\"-1\" /><DataState val=\"2\" /></cmd>"},
        {"6509 VNC state", [](CConfMsgProcessor& p) { p.WriteUserVNCState(7, 1); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><VNCState val=\"1\" /></cmd>"},
        {"6509 annotation state", [](CConfMsgProcessor& p) { p.WriteUserWBMarkState(7, 2); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><WBMarkState val=\"2\" /></cmd>"},
        {"6509 media share", [](CConfMsgProcessor& p) { p.WriteUserMediaShare(7, 1, 2); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><AudioShareID val=\"1\" /><VideoShareID val=\"2\" /></cmd>"},
        {"6509 loudspeaker mute", [](CConfMsgProcessor& p) { p.WriteUserAudioOutMute(7, 1); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><AudioOutMute val=\"1\" /></cmd>"},
        {"6509 private talk", [](CConfMsgProcessor& p) { p.WriteUserPrivateTalkState(7, 8, 1); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><PrivateTalk><DstUserID val=\"8\" /><State val=\"1\" />"
         "</PrivateTalk></cmd>"},
        {"6509 video state", [](CConfMsgProcessor& p) { p.WriteUserVideoState(7, 1, 2); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><Video><ID val=\"1\" /><State val=\"2\" /></Video></cmd>"},
        {"6509 audio state, a byte of 255", [](CConfMsgProcessor& p) { p.WriteUserAudioState(7, 0, 255); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><Audio><ID val=\"0\" /><State val=\"255\" /></Audio></cmd>"},
        {"6509 personal information",
         [](CConfMsgProcessor& p) {
             // UserID stands outside the Info group and the other five values inside it. Name and
             // DisplayName are separate members, and only DisplayName may appear.
             RoomUserInfo info;
             info.UserID = 7;
             info.Sex = 1;
             info.DisplayName = L"Ann";
             info.Tel = L"1";
             info.Mobile = L"2";
             info.EMail = L"a@b";
             info.Name = L"not sent";
             p.WriteUserUpdateInfo(info);
         },
         "<cmd id=\"6509\"><UserID val=\"7\" /><Info><Sex val=\"1\" /><DisplayName val=\"Ann\" /><Tel "
         "val=\"1\" />"
         "<Mobile val=\"2\" /><EMail val=\"a@b\" /></Info></cmd>"},
        {"6509 chat permission", [](CConfMsgProcessor& p) { p.WriteUserEnableChat(7, 0); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><EnableChat val=\"0\" /></cmd>"},
        {"6509 group state", [](CConfMsgProcessor& p) { p.WriteUserGroupState(7, 1); },
         "<cmd id=\"6509\"><UserID val=\"7\" /><GroupState val=\"1\" /></cmd>"},
        {"6510 lock", [](CConfMsgProcessor& p) { p.WriteRoomLock(1); },
         "<cmd id=\"6510\"><Lock val=\"1\" /></cmd>"},
        {"6510 mode", [](CConfMsgProcessor& p) { p.WriteRoomMode(2); },
         "<cmd id=\"6510\"><Mode val=\"2\" /></cmd>"},
        {"6510 record", [](CConfMsgProcessor& p) { p.WriteRoomRecord(1); },
         "<cmd id=\"6510\"><EnableRecord val=\"1\" /></cmd>"},
        {"6510 chat", [](CConfMsgProcessor& p) { p.WriteRoomEnableChat(0); },
         "<cmd id=\"6510\"><EnableChat val=\"0\" /></cmd>"},
        {"6510 private chat", [](CConfMsgProcessor& p) { p.WriteRoomEnableP2PChat(1); },
         "<cmd id=\"6510\"><EnableP2PChat val=\"1\" /></cmd>"},
        {"6510 public chat", [](CConfMsgProcessor& p) { p.WriteRoomEnablePubChat(0); },
         "<cmd id=\"6510\"><EnablePubChat val=\"0\" /></cmd>"},
        {"6510 send files", [](CConfMsgProcessor& p) { p.WriteRoomEnableSendFile(1); },
         "<cmd id=\"6510\"><EnableSendFile val=\"1\" /></cmd>"},
        {"6511 chair right", [](CConfMsgProcessor& p) { p.WriteReqChairRight(3, L"s\u00e9cret"); },
         "<cmd id=\"6511\"><ChairRight val=\"3\" /><ChairPwd val=\"s\xc3\xa9"
         "cret\" /></cmd>"},
        {"6511 chair right without password", [](CConfMsgProcessor& p) { p.WriteReqChairRight(0, nullptr); },
         "<cmd id=\"6511\"><ChairRight val=\"0\" /><ChairPwd val=\"\" /></cmd>"},
        {"6512 chat with font attributes",
         [](CConfMsgProcessor& p) {
             // Width, Underline and StrikeOut are not set in this row but are expected as 0, so it
             // relies on tagLOGFONTW starting out zeroed. The font travels as attributes of a
             // single element, unlike the usual fields with a val.
             tagLOGFONTW font;
             font.lfHeight = -12;
             font.lfWeight = 700;
             font.lfItalic = 1;
             font.lfCharSet = 134;
             font.lfQuality = 5;  // not sent
             wcscpy(font.lfFaceName, L"Arial");
             // The last argument becomes pointsize and is independent of lfHeight, which is sent
             // as -12. The colour 0xFF0000 is written in decimal as 16711680.
             p.WriteChatMsg(5, 0, 0xFF0000, L"hi & <bye>", font, 10);
         },
         "<cmd id=\"6512\"><SrcUserID val=\"5\" /><DstUserID val=\"0\" /><Color val=\"16711680\" />"
         "<Text val=\"hi &amp; &lt;bye&gt;\" /><Font Name=\"Arial\" Width=\"0\" Height=\"-12\" "
         "Weight=\"700\" "
         "Underline=\"0\" StrikeOut=\"0\" CharSet=\"134\" Italic=\"1\" pointsize=\"10\" /></cmd>"},
        {"6512 face name of 32 characters without terminator, cut to 95 bytes",
         [](CConfMsgProcessor& p) {
             tagLOGFONTW font;
             // Fills the whole array and leaves no room for a terminator, so the write must stop
             // at the end of the array by itself. Each character takes 3 bytes in UTF-8: all 32
             // would need 96 bytes, one more than the limit of 95.
             for (wchar_t& c : font.lfFaceName) c = L'\u4e2d';
             p.WriteChatMsg(5, 9, 0, L"", font, 12);
         },
         [] {
             // A lambda called on the spot, since the repeated name is easier to build in a loop
             // than to write as a literal. The result is a std::string, as the row needs.
             std::string face;
             // 31 characters make 93 bytes. The two bytes left under the limit of 95 cannot hold
             // another character, so the expected text drops the last one whole and does not end
             // in part of it.
             for (int i = 0; i < 31; ++i) face += "\xe4\xb8\xad";
             return "<cmd id=\"6512\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><Color val=\"0\" />"
                    "<Text val=\"\" /><Font Name=\"" +
                    face +
                    "\" Width=\"0\" Height=\"0\" Weight=\"0\" Underline=\"0\" StrikeOut=\"0\" CharSet=\"0\" "
                    "Italic=\"0\" pointsize=\"12\" /></cmd>";
         }()},
        {"6513 window layout",
         [](CConfMsgProcessor& p) {
             // Full and FullVideoMediaID are not set and are expected as 0. The last argument of
             // the call, -1, becomes ValidFullMode and comes before the Video group, although the
             // list of videos is passed ahead of it.
             RoomWndState state;
             state.Mode = 1;
             state.DataActive = 1;
             state.VideoRelayID = 2;
             state.FullVideoID = 4294967295u;
             std::list<RECORD_VIDEOITEMPOS> videos{RECORD_VIDEOITEMPOS{7, 0, 1}};
             p.WriteWndState(state, videos, -1);
         },
         "<cmd id=\"6513\"><Mode val=\"1\" /><Full val=\"0\" /><DataActive val=\"1\" /><VideoRelayID "
         "val=\"2\" />"
         "<FullVideoID val=\"-1\" /><FullVideoMediaID val=\"0\" /><ValidFullMode val=\"-1\" /><Video>"
         "<UserID val=\"7\" /><MediaID val=\"0\" /><Pos val=\"1\" /></Video></cmd>"},
        {"6514 mute everybody", [](CConfMsgProcessor& p) { p.WriteCmdSilent(); }, "<cmd id=\"6514\" />"},
        {"6515 caption", [](CConfMsgProcessor& p) { p.WriteCmdMeetingChar(30, L"Hello", 5, 0xFF); },
         "<cmd id=\"6515\"><Duration val=\"30\" /><Data><Content val=\"Hello\" /><RollTime val=\"5\" />"
         "<FontColor val=\"255\" /></Data></cmd>"},
        {"6516 file offer",
         [](CConfMsgProcessor& p) {
             // The receivers are expected in list order inside one DstUser group. The details of
             // the file follow in a group of their own, with the GUID in braces and lower case.
             std::list<uint32_t> users{7, 8};
             p.WriteSendFileInfo(users, kGuid, L"a.txt", 100, 5, 12, "TCP:h:1");
         },
         "<cmd id=\"6516\"><DstUser><UserID val=\"7\" /><UserID val=\"8\" /></DstUser><FileInfo>"
         "<Guid val=\"" GUID_TEXT "\" /><Name val=\"a.txt\" /><Size val=\"100\" /><CheckCode val=\"5\" />"
         "<SrvAppID val=\"12\" /><SrvAddrLink val=\"TCP:h:1\" /></FileInfo></cmd>"},
        {"6517 initialisation complete", [](CConfMsgProcessor& p) { p.WriteInitComplete(); },
         "<cmd id=\"6517\" />"},
        {"6519 everybody may annotate", [](CConfMsgProcessor& p) { p.WriteAllowAllWBMarkState(1); },
         "<cmd id=\"6519\"><DataItem><ItemID val=\"0\" /><RoomData><AllowAllWBMark val=\"1\" /></RoomData>"
         "</DataItem></cmd>"},
        {"6519 close the media page", [](CConfMsgProcessor& p) { p.WriteCloseShareMediaPage(); },
         "<cmd id=\"6519\"><DataItem><ItemID val=\"1\" /><RoomData><ShareMedia val=\"0\" "
         "/></RoomData></DataItem>"
         "</cmd>"},
        {"6519 play information as attributes",
         [](CConfMsgProcessor& p) {
             // A wide literal does not convert to a plain wchar_t pointer in C++, so local arrays
             // work whether or not the parameters are const.
             wchar_t curr[] = L"00:01";
             wchar_t total[] = L"10:00";
             p.WriteShareMediaPlayInfo(curr, total, 1);
         },
         "<cmd id=\"6519\"><DataItem><ItemID val=\"0\" /><RoomData currTimer=\"00:01\" totalTimer=\"10:00\" "
         "PlayState=\"1\" /></DataItem></cmd>"},
        {"6520 ask for the mix settings", [](CConfMsgProcessor& p) { p.WriteAVMixParamReq(); },
         "<cmd id=\"6520\" />"},
        {"6521 mix settings",
         [](CConfMsgProcessor& p) {
             // The order in the struct is not the order on the wire: 8 is the encoder and 1 the
             // FecType, yet FecType is sent first. The video values below go out in the same order
             // as they are listed.
             AudioMixParam audio{8, 1};
             VideoMixParam video{640, 480, 10, 3, 1, 250, 80, 10};
             p.WriteSetAVMixParam(-1, audio, video);
         },
         "<cmd id=\"6521\"><EnableDefault val=\"-1\" /><Audio><FecType val=\"1\" /><EncoderID val=\"8\" "
         "/></Audio>"
         "<Video><Width val=\"640\" /><Height val=\"480\" /><FrameRate val=\"10\" /><EncoderID val=\"3\" />"
         "<EncoderMode val=\"1\" /><Bitrate val=\"250\" /><VBRQuality val=\"80\" /><KeyFrameInterval "
         "val=\"10\" />"
         "</Video></cmd>"},
        {"6522 on-screen display", [](CConfMsgProcessor& p) { p.WriteSetOSDParam(VideoOSDParam()); },
         "<cmd id=\"6522\"><DateTime><Pos val=\"3\" /><Size val=\"2\" /><Color val=\"16744448\" /></DateTime>"
         "<UserName><Pos val=\"1\" /><Size val=\"2\" /><Color val=\"16744448\" /></UserName></cmd>"},
        {"6523 create group rooms, members in ascending id",
         [](CConfMsgProcessor& p) {
             GroupRoomInfo room;
             room.Theme = L"G1";
             room.MaxUserCount = 10;
             room.EnableJoin = 1;
             room.RoomID = 99;  // given by the server, not sent
             // Indexing creates the member entry. User 9 is added before user 3, but the text
             // expects 3 first, so the order must come from the ids and not from the insertions.
             room.Users[9].Right = 0;
             room.Users[3].Right = 1;
             // The list takes a copy of the room, so the room has to be complete at this point; a
             // later change to it would not reach the call.
             std::list<GroupRoomInfo> rooms{room};
             p.WriteCreateGroupRoom(rooms);
         },
         "<cmd id=\"6523\"><RoomInfo><Theme val=\"G1\" /><MaxUserCount val=\"10\" /><EnableJoin val=\"1\" />"
         "<EnableLeave val=\"0\" /><User><ID val=\"3\" /><Right val=\"1\" /></User><User><ID val=\"9\" />"
         "<Right val=\"0\" /></User></RoomInfo></cmd>"},
        {"6524 enter a group room",
         [](CConfMsgProcessor& p) {
             // Takes the members directly as a map, next to the room id, and must give the same
             // User groups as the room creation above.
             std::map<uint32_t, GroupRoomUser> users;
             users[3].Right = 1;
             p.WriteEnterGroupRoomReq(5, users);
         },
         "<cmd id=\"6524\"><RoomID val=\"5\" /><User><ID val=\"3\" /><Right val=\"1\" /></User></cmd>"},
        {"6525 close group rooms on the session given",
         [](CConfMsgProcessor& p) {
             // The 42 in the call has to win over the session 7 that CheckCases set on the
             // processor, and the 42 at the end of the row checks that. The room ids are sent as
             // repeated elements without a group around them.
             std::list<uint32_t> rooms{5, 6};
             p.WriteCloseGroupRoom(rooms, 42);
         },
         "<cmd id=\"6525\"><RoomID val=\"5\" /><RoomID val=\"6\" /></cmd>", 42},
        {"6526 back to the main room",
         [](CConfMsgProcessor& p) {
             std::list<uint32_t> users{3, 4};
             p.WriteEnterMainRoomReq(users);
         },
         "<cmd id=\"6526\"><UserID val=\"3\" /><UserID val=\"4\" /></cmd>"},
        {"6527 meeting name, UTF-8 bytes unchanged",
         [](CConfMsgProcessor& p) { p.WriteModifyMeetingName("Caf\xc3\xa9"); },
         "<cmd id=\"6527\"><Name val=\"Caf\xc3\xa9\" /></cmd>"},
        {"6527 a value with a double quote goes in single quotes",
         [](CConfMsgProcessor& p) { p.WriteModifyMeetingName("say \"hi\" & 'go'\t<now>"); },
         "<cmd id=\"6527\"><Name val='say &quot;hi&quot; &amp; &apos;go&apos;&#x09;&lt;now&gt;' /></cmd>"},
    };
}

// The outer id is 6700 throughout, and the number in a row's name is that of the inner msg.
// Element names vary between messages and are compared exactly: the file receipt has Guid where
// the roll calls have GUID, and the camera list has ParamItem where the video settings have
// paramitem.
std::vector<WriteCase> PeerCases() {
    return {
        {"6701 remote-control state", [](CConfMsgProcessor& p) { p.WriteVNCControlState(5, 9, 2); },
         PEER("6701") "<state val=\"2\" />" END_PEER},
        {"6702 camera control", [](CConfMsgProcessor& p) { p.WriteControlCamera(5, 9, 3, 1); },
         PEER("6702") "<cmd val=\"3\" /><ID val=\"1\" />" END_PEER},
        {"6705 set video settings",
         [](CConfMsgProcessor& p) {
             VideoParam v = SampleVideo();
             p.WriteSetVideoParam(5, 9, v, -1);
         },
         PEER("6705") VIDEO_FIELDS "<EnableQos val=\"-1\" />" END_PEER},
        {"6706 file receipt state", [](CConfMsgProcessor& p) { p.WriteTransDataReceiveInfo(5, 9, kGuid, 2); },
         PEER("6706") "<Guid val=\"" GUID_TEXT "\" /><RecvState val=\"2\" />" END_PEER},
        {"6707 VV device", [](CConfMsgProcessor& p) { p.WriteSetVVDev(5, 9, -2); },
         PEER("6707") "<VVDev val=\"-2\" />" END_PEER},
        {"6708 ask for the cameras", [](CConfMsgProcessor& p) { p.WriteCameraParamReq(5, 9); },
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg id=\"6708\" /></cmd>"},
        {"6709 cameras",
         [](CConfMsgProcessor& p) {
             // Each camera of the list gets a ParamItem group around its fields. The 6710 row
             // below sends the same fields for a single camera directly inside the msg, without
             // that group.
             std::list<RemoteCameraParam> cameras{SampleCamera()};
             p.WriteCameraParamRep(5, 9, cameras);
         },
         PEER("6709") "<ParamItem>" CAMERA_FIELDS "</ParamItem>" END_PEER},
        {"6710 set a camera",
         [](CConfMsgProcessor& p) {
             RemoteCameraParam c = SampleCamera();
             p.WriteSetCameraParam(5, 9, c);
         },
         PEER("6710") CAMERA_FIELDS END_PEER},
        {"6718 ask for the audio settings", [](CConfMsgProcessor& p) { p.WriteAudioParamReq(5, 9); },
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg id=\"6718\" /></cmd>"},
        {"6719 audio settings with devices",
         [](CConfMsgProcessor& p) {
             RemoteAudioParam a;
             a.Param = SampleAudio();
             // A device is one repeated element with no list around it. The playback devices come
             // first, then the capture devices, and the settings last, although the settings are
             // assigned first here.
             a.PlayDevices = {L"Speakers"};
             a.CapDevices = {L"Mic A", L"Mic B"};
             p.WriteAudioParamRep(5, 9, a);
         },
         PEER("6719") "<PlayDevice val=\"Speakers\" /><CapDevice val=\"Mic A\" /><CapDevice val=\"Mic B\" "
                      "/>" AUDIO_FIELDS END_PEER},
        {"6720 video settings with devices",
         [](CConfMsgProcessor& p) {
             // IndexCur is not set and is expected as 0. The limits for the whole device come
             // first in the text, followed by one group per entry of Items.
             RemoteVideoParam v;
             v.MaxVideoWidth = 1280;
             v.MaxVideoHeight = 720;
             v.MaxQulity = 100;
             v.MaxBitRate = 2000;
             v.MaxFrameRate = 30;
             v.EnableQos = 1;
             RemoteVideoParamItem item;
             item.CapDevice = L"Cam";
             // Unlike the audio devices, the inputs are wrapped in a list element of their own,
             // which stands between the device name and the video settings.
             item.VideoInputs = {L"HDMI", L"SDI"};
             item.Param = SampleVideo();
             // Stores a copy, so the item must be fully filled in before this line.
             v.Items.push_back(item);
             p.WriteVideoParamRep(5, 9, v);
         },
         PEER("6720") "<MaxVideoWidth val=\"1280\" /><MaxVideoHeight val=\"720\" /><MaxQulity val=\"100\" />"
                      "<MaxBitRate val=\"2000\" /><MaxFrameRate val=\"30\" /><IndexCur val=\"0\" />"
                      "<EnableQos val=\"1\" /><paramitem><CapDevice val=\"Cam\" /><VideoInputList>"
                      "<Input val=\"HDMI\" /><Input val=\"SDI\" /></VideoInputList>" VIDEO_FIELDS
                      "</paramitem>" END_PEER},
        {"6721 start a roll call",
         [](CConfMsgProcessor& p) {
             p.WriteStartQuickRollCall(5, {7, 8}, kGuid, 15);
         },
         PEER_LIST("6721") "<GUID val=\"" GUID_TEXT "\" /><Duration val=\"15\" />" END_PEER},
        {"6722 stop a roll call",
         [](CConfMsgProcessor& p) {
             // Same receivers and GUID as the start of the roll call, but the text holds no
             // Duration.
             p.WriteStopQuickRollCall(5, {7, 8}, kGuid);
         },
         PEER_LIST("6722") "<GUID val=\"" GUID_TEXT "\" />" END_PEER},
        {"6723 answer a roll call", [](CConfMsgProcessor& p) { p.WriteAckQuickRollCall(5, 9, kGuid); },
         PEER("6723") "<GUID val=\"" GUID_TEXT "\" />" END_PEER},
        {"6735 set audio settings",
         [](CConfMsgProcessor& p) {
             AudioParam a = SampleAudio();
             p.WriteSetAudioParam(5, 9, a);
         },
         PEER("6735") AUDIO_FIELDS END_PEER},
        {"6737 ask for the video settings", [](CConfMsgProcessor& p) { p.WriteVideoParamReq(5, 9); },
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg id=\"6737\" /></cmd>"},
        {"6738 video poll notice to nobody in particular",
         [](CConfMsgProcessor& p) { p.WriteVideoPollPreNotify(5, 7, 1, 10); },
         PEER_NOBODY("6738") "<UserID val=\"7\" /><MediaID val=\"1\" /><RemainTime val=\"10\" />" END_PEER},
        {"6739 start a vote, options without counts",
         [](CConfMsgProcessor& p) {
             std::list<uint32_t> users{7, 8};
             // The sample carries counts, and none of them may show up: the text has no Voted,
             // Giveup or Count element.
             p.WriteStartVote(5, users, SampleVote());
         },
         PEER_LIST(
             "6739") "<ID val=\"77\" /><Creator val=\"5\" /><Name val=\"Lunch\" /><Desc val=\"Pick one\" />"
                     "<Dura val=\"10\" /><Remem val=\"1\" /><Item><Type val=\"1\" /><Cont val=\"Where?\" />"
                     "<Opt><Text val=\"Here\" /></Opt><Opt><Text val=\"There\" /></Opt></Item>" END_PEER},
        {"6740 stop a vote", [](CConfMsgProcessor& p) { p.WriteStopVote(5, 77); },
         PEER_NOBODY("6740") "<ID val=\"77\" />" END_PEER},
        {"6741 close a vote", [](CConfMsgProcessor& p) { p.WriteCloseVote(5, 77); },
         PEER_NOBODY("6741") "<ID val=\"77\" />" END_PEER},
        {"6742 vote result with counts",
         [](CConfMsgProcessor& p) {
             std::list<uint32_t> users{7, 8};
             // Same vote as in the 6739 row. Voted and Giveup are expected between Remem and the
             // first Item, and a Count after the Text of each option.
             p.WriteBrdVoteResult(5, users, SampleVote());
         },
         PEER_LIST(
             "6742") "<ID val=\"77\" /><Creator val=\"5\" /><Name val=\"Lunch\" /><Desc val=\"Pick one\" />"
                     "<Dura val=\"10\" /><Remem val=\"1\" /><Voted val=\"3\" /><Giveup val=\"1\" /><Item>"
                     "<Type val=\"1\" /><Cont val=\"Where?\" /><Opt><Text val=\"Here\" /><Count val=\"2\" />"
                     "</Opt><Opt><Text val=\"There\" /><Count val=\"1\" /></Opt></Item>" END_PEER},
        {"6743 one voter's answers",
         [](CConfMsgProcessor& p) {
             // One answer for item 0 with two selections gives a single Ret group that holds the
             // item and then one Sel per choice. The 0 before the answers is the Giveup value.
             p.WriteVoteResult(5, 9, 77, 0, {VoteItemResult{0, {1, 2}}});
         },
         PEER("6743") "<ID val=\"77\" /><Giveup val=\"0\" /><Ret><Item val=\"0\" /><Sel val=\"1\" />"
                      "<Sel val=\"2\" /></Ret>" END_PEER},
        {"6743 a voter who gave up sends no answers",
         [](CConfMsgProcessor& p) {
             // An answer is passed on purpose together with Giveup 1. The text has no Ret group,
             // so the flag must suppress the answers even when the caller supplies them.
             p.WriteVoteResult(5, 9, 77, 1, {VoteItemResult{0, {1}}});
         },
         PEER("6743") "<ID val=\"77\" /><Giveup val=\"1\" />" END_PEER},
    };
}

// Returns the text of a compressed payload, or a marker when zlib reports an error. The marker
// cannot match an expected text, since those begin with a cmd element, so a bad stream turns into
// a failed comparison. The payload must not be empty, because its size minus one would wrap
// around; CheckCases asserts at least two bytes beforehand.
std::string Inflate(const std::vector<uint8_t>& payload) {
    // Upper limit for an inflated text. A longer one makes uncompress fail and ends in the marker,
    // so a much larger case would need a larger buffer.
    std::vector<uint8_t> out(65536);
    // Works in both directions: it goes in as the room in the buffer and comes back as the number
    // of bytes written.
    uLongf n = out.size();
    // The stream starts after the flag byte, hence the offset of one in both the pointer and the
    // length.
    if (uncompress(out.data(), &n, payload.data() + 1, static_cast<uLong>(payload.size() - 1)) != Z_OK)
        return "<no zlib stream>";
    // Only the first n bytes are text. Taking the whole buffer would add zero bytes up to 65536
    // and no comparison could succeed.
    return std::string(out.begin(), out.begin() + static_cast<long>(n));
}

// Stops at the first fatal failure: an ASSERT returns from this function, so the rows after it are
// not run, while an EXPECT lets the loop go on. ASSERT needs a function returning void, which is
// why the result is not passed back to the test.
void CheckCases(const std::vector<WriteCase>& cases) {
    for (const WriteCase& c : cases) {
        // The rows share the same check lines, so without the case name a failure message would
        // not tell which message broke.
        SCOPED_TRACE(c.name);
        // New objects for each row keep the count of sent messages at one and stop state from
        // passing between cases. The session and the log are declared before the processor, which
        // is given their addresses, so they are destroyed after it.
        kvtest::RecordingSessionManager session;
        kvtest::RecordingLogMgr log;
        CConfMsgProcessor processor;
        processor.SetLog(&log, kvtest::RecordingLogMgr::kLoggerId);
        ASSERT_TRUE(processor.Init(&session));
        processor.SetSessionID(kSession);
        c.write(processor);
        // Exactly one message is allowed. None, or a second one, is a failure, and the check also
        // protects the access to the first element below.
        ASSERT_EQ(session.sent.size(), 1u);
        EXPECT_EQ(session.sent[0].session, c.session);
        const std::vector<uint8_t>& payload = session.sent[0].bytes;
        // A flag byte and at least one byte of text or stream. The lines below read the first
        // byte, and Inflate subtracts one from the size.
        ASSERT_GE(payload.size(), 2u);
        // The limit applies to the length of the expected text before compression and counts
        // bytes, not characters. A text of exactly 256 bytes must still go out plain; 257 bytes
        // must be compressed.
        if (c.text.size() <= 256) {
            EXPECT_EQ(payload[0], 0);
            EXPECT_EQ(session.text(0), c.text);
        } else {
            EXPECT_EQ(payload[0], 1);
            EXPECT_EQ(Inflate(payload), c.text);
        }
    }
}

// One test per table, so a fatal failure in one group of messages does not keep the other groups
// from running.
TEST(ConfMsgWriteTest, FrontServerRequests) {
    CheckCases(FrontCases());
}

TEST(ConfMsgWriteTest, RoomRequests) {
    CheckCases(RoomCases());
}

TEST(ConfMsgWriteTest, PeerDataMessages) {
    CheckCases(PeerCases());
}

// The one write that logs, in the component log: who talks privately with whom.
TEST(ConfMsgWriteTest, PrivateTalkStateIsInTheComponentLog) {
    // No session id is set in this test, since only the log is examined and the recorded message
    // is not looked at.
    kvtest::RecordingSessionManager session;
    kvtest::RecordingLogMgr log;
    // Has to exist before the write runs, because the line is read back from this object and not
    // from the log manager handed to the processor.
    kvtest::RecordingLog frameLog;
    CConfMsgProcessor processor;
    processor.SetLog(&log, kvtest::RecordingLogMgr::kLoggerId);
    ASSERT_TRUE(processor.Init(&session));
    processor.WriteUserPrivateTalkState(7, 8, 1);
    // Compares the whole list, so an additional line recorded during the set-up or the write fails
    // the test as well. The space before the line end is part of the expected line.
    EXPECT_EQ(frameLog.lines(),
              std::vector<std::string>{"<CConfMsgProcessor::WriteUserPrivateTalkState> dwUserID=7, "
                                       "dwDstUserID=8, bState=1 \r\n"});
}

}  // namespace
