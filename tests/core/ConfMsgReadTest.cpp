// Every reply and notice the client reads, each fixture written by hand as the server sends
// it (the compact XML text after a flag byte 0), against the callbacks and arguments it must
// produce. A record argument shows as {Field=value ...} with only the fields that are not
// 0 or empty, so a default that is missing or wrong shows in the line.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/RecordingLogMgr.h"
#include "core/RecordingReadCallback.h"
#include "core/RecordingSessionManager.h"
#include "core/protocol/ConfMsgProcessor.h"
#include "keystone/baselib/WTime.h"
#include "platform/Clock.h"
#include "support/RecordingFrameLog.h"

namespace {

using Calls = std::vector<std::string>;

// One row of the tables below. Read() puts the flag byte in front of the text, so a row holds the
// bare XML. The name goes into the failure trace and is the way to tell which row of a table
// failed, so it should say what the row is about.
struct ReadCase {
    const char* name;
    // A std::string rather than a literal, because the rows on length limits build their text at
    // run time, such as a display name of 300 letters 'd' between two literal halves.
    std::string text;
    // Compared as a whole list, so the number of callbacks, their order and every printed argument
    // must match. An empty list is a real expectation: the message must be dropped without a
    // single callback.
    Calls calls;
};

// The same GUID in its two spellings: in braces as it stands in the XML, and bare as the recording
// callback prints it. Both are literals so that they can be pasted between other literals, and
// their digits must be changed together.
#define GUID_TEXT "{01234567-89ab-cdef-0123-456789abcdef}"
#define GUID_SHOWN "01234567-89ab-cdef-0123-456789abcdef"

// Peer-data envelope from user 5 to user 9.
#define PEER(sub) "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg id=\"" sub "\">"
// Closes both elements that PEER opens, the inner msg and the outer cmd, so each PEER needs
// exactly one END_PEER after its fields. PEER pastes its argument between literals, so the
// argument has to be a string literal and not a variable.
#define END_PEER "</msg></cmd>"

// Field names are spelled as the reader looks them up, Heigth and VideoStandand included;
// correcting one here would turn the field into an unknown one and its value would go missing from
// the result. ShowSysTime is 257, which is 0x101: its low byte is 1, so the record must show 1.
// VSlip is sent as 0 and therefore has no counterpart in VIDEO_SHOWN. EnableQos is left to the
// cases, since it is a separate argument of the callback.
#define VIDEO_FIELDS                                                                                    \
    "<EncoderID val=\"3\" /><EncoderMode val=\"1\" /><FrameRate val=\"15\" /><VBRQuality val=\"80\" />" \
    "<Bitrate val=\"256\" /><KeyFrameInterval val=\"10\" /><CapDevId val=\"1\" /><Width val=\"640\" />" \
    "<Heigth val=\"480\" /><VideoInput val=\"2\" /><VideoStandand val=\"1\" /><AutoAdjust val=\"1\" />" \
    "<Denoise val=\"1\" /><VSlip val=\"0\" /><ShowSysTime val=\"257\" /><ShowUserName val=\"1\" />"
// The record VIDEO_FIELDS must give, in the print order of the recorder and not in the order of
// the XML. EncoderID arrives as VideoEncoder, CapDevId as VideoCapture and Heigth as VideoHeight.
// The braces are part of the text because nothing is added to this record by a case, unlike
// AUDIO_SHOWN.
#define VIDEO_SHOWN                                                                                     \
    "{VideoEncoder=3 EncoderMode=1 FrameRate=15 VBRQuality=80 Bitrate=256 KeyFrameInterval=10 "         \
    "VideoCapture=1 "                                                                                   \
    "VideoWidth=640 VideoHeight=480 VideoInput=2 VideoStandand=1 AutoAdjust=1 Denoise=1 ShowSysTime=1 " \
    "ShowUserName=1}"
// Every value here is other than 0, so each field has to turn up in AUDIO_SHOWN and a field that
// is not read shows at once. AudioEngine is missing on purpose of the cases: 6719 leaves it out
// and expects the default 1, while 6735 adds it with the value 2.
#define AUDIO_FIELDS                                                                                     \
    "<CapDevId val=\"1\" /><PlayDevId val=\"2\" /><CapInput val=\"3\" /><CapVolume val=\"80\" />"        \
    "<PlayVolume val=\"90\" /><CapVolumeAutoAdjust val=\"1\" /><EncoderID val=\"7\" /><AEC val=\"1\" />" \
    "<ANS val=\"1\" /><FEC val=\"1\" /><AGC val=\"1\" /><VAD val=\"1\" /><AutoAdjust val=\"1\" />"
// Has no braces of its own, because the cases append AudioEngine inside the same record: the
// opening brace, this text, then " AudioEngine=1}".
#define AUDIO_SHOWN                                                                                     \
    "AudioCapture=1 AudioPlayer=2 AudioInput=3 CaptureVolume=80 PlayerVolume=90 CapVolumeAutoAdjust=1 " \
    "AudioEncoder=7 AEC=1 ANS=1 FEC=1 AGC=1 VAD=1 AutoAdjust=1"
// Shared by 6709, where it sits inside a ParamItem, and 6710, where it stands directly in the
// message. DevIndex is sent as 0 and so does not appear in CAMERA_SHOWN.
#define CAMERA_FIELDS                                                                                     \
    "<Name val=\"PTZ\" /><MediaID val=\"1\" /><DevIndex val=\"0\" /><Type val=\"2\" /><Port val=\"3\" />" \
    "<BaudRate val=\"9600\" /><AddrCode val=\"1\" />"
#define CAMERA_SHOWN "{MediaID=1 Name='PTZ' Type=2 Port=3 BaudRate=9600 AddrCode=1}"
// The head of a vote, shared by the start (6739) and the result (6742); counts and items are added
// by the case. The duration is 10 so that it differs from the default of 15, which a separate case
// checks by leaving Dura out. With 15 here, a duration that was not read would go unnoticed.
#define VOTE_FIELDS                                                                                          \
    "<ID val=\"77\" /><Creator val=\"5\" /><Name val=\"Lunch\" /><Desc val=\"Pick one\" /><Dura val=\"10\" " \
    "/>"                                                                                                     \
    "<Remem val=\"1\" />"

// A user of a participant list with every required field.
#define USER(id, extra)                                                                         \
    "<User><UserID val=\"" id "\" /><Right val=\"0\" /><UserLevel val=\"0\" /><Name val=\"u" id \
    "\" />"                                                                                     \
    "<DisplayName val=\"U" id "\" /><DataState val=\"0\" /><VNCState val=\"0\" />" extra "</User>"
// The counterpart of USER. TerminalType=1 and EnableChat=1 appear although USER sends neither:
// they are the defaults of a participant entry. The rights and states that USER sends as 0 are not
// printed. The extra text is pasted straight behind the display name, so it must begin with a
// space, as in " Audio={...}", or be empty.
#define USER_SHOWN(id, extra) \
    "{UserID=" id " TerminalType=1 EnableChat=1 Name='u" id "' DisplayName='U" id "'" extra "}"

// Replies of the front server, ids 30001 to 30013. Most carry a result that steers the rest: with
// 0 the fields are read, with any other value the callback still runs but its record keeps its
// initial state, even if the message holds fields. A missing result counts as -1 and so as a
// failure. The two logout replies are reported without their result, so 30011 with result 1 gives
// the same call as a success would.
std::vector<ReadCase> FrontCases() {
    // What a success must carry differs by message: 30001 and 30003 are dropped without their node
    // id, while 30005 and 30013 are still reported, with defaults. RoomAppID keeps 16 bits, so
    // 65547 (65536 + 11) must show as 11. The node id and IsTopNode of 30003 stand once beside the
    // rooms and are copied into each room. Names are matched by case: 30013 reads RoomId, so a
    // RoomID there counts as missing and gives 4294967295, which is -1 in 32 unsigned bits.
    return {
        {"30001 logged in",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID val=\"n1\" /><LocalUserID val=\"1002\" /></cmd>",
         {"OnFrontUserLoginRep(0, {LocalUserID=1002 LocalNodeID='n1'})"}},
        {"30001 without user id takes all ones",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID val=\"n1\" /></cmd>",
         {"OnFrontUserLoginRep(0, {LocalUserID=4294967295 LocalNodeID='n1'})"}},
        {"30001 result 7 reports an empty record",
         "<cmd id=\"30001\"><Result val=\"7\" /><LocalNodeID val=\"n1\" /><LocalUserID val=\"3\" /></cmd>",
         {"OnFrontUserLoginRep(7, {})"}},
        {"30001 without result",
         "<cmd id=\"30001\"><LocalNodeID val=\"n1\" /></cmd>",
         {"OnFrontUserLoginRep(-1, {})"}},
        {"30001 success without node id is dropped", "<cmd id=\"30001\"><Result val=\"0\" /></cmd>", {}},
        {"30001 a node id without val counts as missing",
         "<cmd id=\"30001\"><Result val=\"0\" /><LocalNodeID /></cmd>",
         {}},
        {"30003 room list",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><IsTopNode val=\"0\" /><RoomInfo>"
         "<Name val=\"Room A\" /><RoomAppID val=\"11\" /><MaxUserCount val=\"50\" /><CurUserCount val=\"3\" "
         "/>"
         "<RoomID val=\"4001\" /></RoomInfo><Other /><RoomInfo><Name val=\"Room B\" /><RoomAppID "
         "val=\"65547\" />"
         "<RoomID val=\"4002\" /></RoomInfo></cmd>",
         {"OnFrontRoomListRep(0, [{RoomID=4001 RoomAppID=11 MaxUserCount=50 CurUserCount=3 RoomName='Room A' "
          "RoomNodeID='top'}, {RoomID=4002 RoomAppID=11 RoomName='Room B' RoomNodeID='top'}])"}},
        {"30003 rooms lie on the top node unless told",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomInfo><RoomID val=\"1\" "
         "/></RoomInfo>"
         "</cmd>",
         {"OnFrontRoomListRep(0, [{RoomID=1 IsTopNode=1 RoomNodeID='top'}])"}},
        {"30003 without rooms",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomNodeID val=\"top\" /></cmd>",
         {"OnFrontRoomListRep(0, [])"}},
        {"30003 failure",
         "<cmd id=\"30003\"><Result val=\"3\" /><RoomInfo><RoomID val=\"1\" /></RoomInfo></cmd>",
         {"OnFrontRoomListRep(3, [])"}},
        {"30003 success without node id is dropped",
         "<cmd id=\"30003\"><Result val=\"0\" /><RoomInfo><RoomID val=\"1\" /></RoomInfo></cmd>",
         {}},
        {"30005 room login, a server without name is skipped",
         "<cmd id=\"30005\"><Result val=\"0\" /><RoomNodeID val=\"top\" /><RoomID val=\"4001\" />"
         "<UserRight val=\"3\" /><RoomVerifyMode val=\"2\" /><RoomUserID val=\"1002\" /><RoomSrvNodeID "
         "val=\"srv\" />"
         "<Token val=\"tok\" /><Server><SrvAddr val=\"TCP:10.0.0.1:1089\" /><SrvName val=\"S1\" /></Server>"
         "<Server><SrvAddr val=\"UDP:10.0.0.2:1089\" /></Server><Server><SrvName val=\"S0\" "
         "/></Server><Server>"
         "<SrvAddr val=\"TCP:h:1\" /><SrvName val=\"S3\" /></Server></cmd>",
         {"OnFrontRoomLoginRep(0, {RoomID=4001 RoomUserID=1002 RoomVerifyMode=2 IsTopNode=1 RoomNodeID='top' "
          "RoomSrvNodeID='srv' Token='tok' UserRight=3 SrvList=[{SrvAddr='TCP:10.0.0.1:1089' SrvName='S1'}, "
          "{SrvAddr='TCP:h:1' SrvName='S3'}]})"}},
        {"30005 defaults",
         "<cmd id=\"30005\"><Result val=\"0\" /></cmd>",
         {"OnFrontRoomLoginRep(0, {RoomID=4294967295 RoomVerifyMode=1 IsTopNode=1})"}},
        {"30005 failure keeps the record empty",
         "<cmd id=\"30005\"><Result val=\"5\" /><RoomID val=\"4001\" /><Token val=\"tok\" /></cmd>",
         {"OnFrontRoomLoginRep(5, {IsTopNode=1})"}},
        {"30009 room logout", "<cmd id=\"30009\"><Result val=\"0\" /></cmd>", {"OnFrontRoomLoginOutRep()"}},
        {"30011 user logout", "<cmd id=\"30011\"><Result val=\"1\" /></cmd>", {"OnFrontUserLoginOutRep()"}},
        {"30013 room number",
         "<cmd id=\"30013\"><Result val=\"0\" /><RoomId val=\"4001\" /></cmd>",
         {"OnTransferRoomIDRep(0, 4001)"}},
        {"30013 success without room id",
         "<cmd id=\"30013\"><Result val=\"0\" /><RoomID val=\"4001\" /></cmd>",
         {"OnTransferRoomIDRep(0, 4294967295)"}},
        {"30013 failure",
         "<cmd id=\"30013\"><Result val=\"2\" /><RoomId val=\"4001\" /></cmd>",
         {"OnTransferRoomIDRep(2, 4294967295)"}},
        {"30010 is a request, not read", "<cmd id=\"30010\" />", {}},
        {"30007 has no message", "<cmd id=\"30007\"><Result val=\"0\" /></cmd>", {}},
    };
}

// The arguments of OnEnterRoomRep are, in order, the result, the nodes, the departments, the room,
// the room's settings, the user, the video settings and the servers. The version comes from the
// ver attribute of cmd and is taken before the result is looked at, so it shows even with result
// 9, where all other records stay empty. The start time of the room is not part of the printed
// line; EnterRoomStartIsTheServersElapsedTimeBeforeNow checks it through last.
std::vector<ReadCase> EnterRoomCases() {
    // Defaults hang on the group that holds them. Without RoomInfo the room and its settings stay
    // 0; with RoomInfo but no RoomConfig each setting takes its default, such as 720 by 576. They
    // also apply field by field: the full reply gives only a width of 1280, so the height stays
    // 576, and VideoBitrate2 follows VideoBitrate to 2000. The user gets TerminalType=1 and
    // EnableChat=1 on success even without UserInfo. UseSetting comes from AVSetting but lands in
    // the room record, and VideoSize counts only when it is 1.
    return {
        {"6601 enter-room reply",
         "<cmd id=\"6601\" ver=\"2.0\"><Result val=\"0\" /><NodeInfo><Node><NodeID val=\"N1\" />"
         "<NodeName val=\"Head office\" /><ParentNodeID val=\"\" /></Node></NodeInfo><DeptInfo><Dept>"
         "<DeptID val=\"D1\" /><DeptName val=\"Sales\" /><ParentDeptID val=\"N1\" /></Dept><Dept>"
         "<DeptID val=\"D2\" /><DeptName val=\"Support\" /><ParentDeptID val=\"D1\" /></Dept></DeptInfo>"
         "<RoomInfo><Name val=\"Weekly\" /><Mode val=\"1\" /><Lock val=\"1\" /><EnableChat val=\"0\" />"
         "<StartTime val=\"1000\" /><CurTime val=\"1600\" /><AttendUrl val=\"https://x/1\" /><RoomConfig>"
         "<EnableWB val=\"0\" /><EnableAVMix val=\"1\" /><VideoWidth val=\"1280\" /><VideoBitrate "
         "val=\"2000\" />"
         "</RoomConfig></RoomInfo><AVSetting><UseSetting val=\"1\" /><VideoCodec val=\"3\" />"
         "<VideoSize val=\"7\" /><VideoEncoderMode val=\"1\" /><VideoQuality val=\"80\" />"
         "<VideoBitrate val=\"512\" /></AVSetting><UserInfo><Right val=\"3\" /><UserLevel val=\"2\" />"
         "<Sex val=\"1\" /><DisplayName val=\"Ann\" /><UserNodeID val=\"N1\" /><DeptID val=\"D1\" />"
         "<Tel val=\"1\" /><Mobile val=\"2\" /><EMail val=\"a@b\" /><UserIP val=\"10.0.0.9\" /></UserInfo>"
         "<AVServer><AppID val=\"21\" /><CheckCode val=\"-1\" /><Addr val=\"TCP:av:1\" />"
         "<Guid val=\"" GUID_TEXT "\" /></AVServer><VNCServer><AppID val=\"22\" /><CheckCode val=\"2\" />"
         "<Addr val=\"TCP:vnc:1\" /></VNCServer><WBDoc><AppID val=\"23\" /><Addr val=\"TCP:wb:1\" /></WBDoc>"
         "<WebDoc><AppID val=\"24\" /><Addr val=\"TCP:web:1\" /></WebDoc><FilesServer><AppID val=\"25\" />"
         "<Addr val=\"TCP:file:1\" /></FilesServer><UserSrvNodeID val=\"unused\" /></cmd>",
         {"OnEnterRoomRep(0, [{Kind=1 ID='N1' Name='Head office'}], [{Kind=2 ID='D1' Name='Sales' "
          "ParentID='N1'}, "
          "{Kind=2 ID='D2' Name='Support' ParentID='D1'}], {RoomName='Weekly' Mode=1 Lock=1 EnableP2PChat=1 "
          "EnablePubChat=1 EnableSendFile=1 UseSetting=1 AttendUrl='https://x/1'}, {EnableWeb=1 EnableApp=1 "
          "EnableMedia=1 EnableChat=1 EnableFile=1 EnableVote=1 EnableAudio=1 EnableVideo=1 EnableAVMix=1 "
          "AudioBrdCount=16 VideoBrdCount=16 VideoRcvCountChair=16 VideoRcvCountAttender=16 VideoWidth=1280 "
          "VideoHeight=576 VideoBitrate=2000 VideoFrameRate=30 VideoBitrate2=2000}, {TerminalType=1 Right=3 "
          "UserLevel=2 Sex=1 EnableChat=1 UserIP='10.0.0.9' DeptID='D1' UserNodeID='N1' DisplayName='Ann' "
          "Tel='1' "
          "Mobile='2' EMail='a@b'}, {VideoEncoder=3 EncoderMode=1 VBRQuality=80 Bitrate=512 VideoWidth=1280 "
          "VideoHeight=720}, {Version='2.0' AVSrvAppID=21 AVSrvCheckCode=4294967295 AVSrvAddrLink='TCP:av:1' "
          "AVSrvGuid=" GUID_SHOWN
          " VNCSrvAppID=22 VNCSrvCheckCode=2 VNCSrvAddrLink='TCP:vnc:1' WBSrvAppID=23 "
          "WBSrvAddrLink='TCP:wb:1' WebDocSrvAppID=24 WebDocSrvAddrLink='TCP:web:1' FileSrvAppID=25 "
          "FileSrvAddrLink='TCP:file:1'})"}},
        {"6601 room without its settings takes every default",
         "<cmd id=\"6601\"><Result val=\"0\" /><RoomInfo><Name val=\"R\" /></RoomInfo></cmd>",
         {"OnEnterRoomRep(0, [], [], {RoomName='R' EnableChat=1 EnableP2PChat=1 EnablePubChat=1 "
          "EnableSendFile=1}, "
          "{EnableWB=1 EnableWeb=1 EnableApp=1 EnableMedia=1 EnableChat=1 EnableFile=1 EnableVote=1 "
          "EnableAudio=1 "
          "EnableVideo=1 AudioBrdCount=16 VideoBrdCount=16 VideoRcvCountChair=16 VideoRcvCountAttender=16 "
          "VideoWidth=720 VideoHeight=576 VideoBitrate=1000 VideoFrameRate=30 VideoBitrate2=1000}, "
          "{TerminalType=1 EnableChat=1}, {}, {})"}},
        {"6601 without room information leaves the room and its settings 0",
         "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"0\" /></cmd>",
         {"OnEnterRoomRep(0, [], [], {}, {}, {TerminalType=1 EnableChat=1}, {}, {Version='1.2'})"}},
        {"6601 failure reads nothing more",
         "<cmd id=\"6601\" ver=\"1.2\"><Result val=\"9\" /><RoomInfo><Name val=\"R\" /></RoomInfo><UserInfo>"
         "<Right val=\"3\" /></UserInfo></cmd>",
         {"OnEnterRoomRep(9, [], [], {}, {}, {}, {}, {Version='1.2'})"}},
        {"6601 video settings only when the room prescribes them",
         "<cmd id=\"6601\"><Result val=\"0\" /><AVSetting><UseSetting val=\"0\" /><VideoCodec val=\"3\" />"
         "<VideoSize val=\"7\" /></AVSetting></cmd>",
         {"OnEnterRoomRep(0, [], [], {}, {}, {TerminalType=1 EnableChat=1}, {}, {})"}},
        {"6601 video size code 4",
         "<cmd id=\"6601\"><Result val=\"0\" /><AVSetting><UseSetting val=\"1\" /><VideoSize val=\"4\" />"
         "</AVSetting></cmd>",
         {"OnEnterRoomRep(0, [], [], {UseSetting=1}, {}, {TerminalType=1 EnableChat=1}, {VideoWidth=640 "
          "VideoHeight=480}, {})"}},
    };
}

// Participant lists and the notices about single users. A list is read up to the first entry that
// lacks a required field: what came before is reported, the broken entry and everything after it
// are not. With three users of which the second has no VNCState, only user 1 arrives, and if the
// first entry is broken the callback still runs, with an empty list. A PrivateTalk without its
// state makes an entry incomplete in the same way.
std::vector<ReadCase> ParticipantCases() {
    // In 6602 there is one audio slot and it is overwritten in place: after a full group (ID 1, A,
    // state 1) a second one with ID 2 and B but no state leaves ID=2, State=1, Name='B', and the
    // third group is not read. Videos are kept by id, and an incomplete one ends them. 6608 is
    // stricter: a channel without a name drops the whole message. 6603 sets Offline and UserType 1
    // whatever the XML says and ignores media states. The literal "a\xff" is split before "b"
    // because b would otherwise join the hex escape.
    return {
        {"6602 a participant with every field",
         "<cmd id=\"6602\"><User><UserID val=\"7\" /><Right val=\"3\" /><UserLevel val=\"1\" /><SeatList "
         "val=\"4\" />"
         "<Name val=\"ann\" /><DisplayName val=\"Ann\" /><DataState val=\"2\" /><VNCState val=\"1\" />"
         "<GroupState val=\"1\" /><WBMarkState val=\"2\" /><UserNodeID val=\"N1\" /><DeptID val=\"D1\" />"
         "<Tel val=\"1\" /><Mobile val=\"2\" /><EMail val=\"a@b\" /><UserIP val=\"10.0.0.7\" />"
         "<UserType val=\"3\" /><Sex val=\"1\" /><Audio><ID val=\"0\" /><Name val=\"Mic\" /><State val=\"1\" "
         "/>"
         "</Audio><Video><ID val=\"0\" /><Name val=\"Cam\" /><State val=\"2\" /></Video><PrivateTalk>"
         "<DstUserID val=\"8\" /><State val=\"1\" /></PrivateTalk><AudioShareID val=\"1\" />"
         "<VideoShareID val=\"2\" /><AudioOutMute val=\"1\" /><TerminalType val=\"2\" /><EnableChat "
         "val=\"0\" />"
         "</User></cmd>",
         {"OnUserEnter([{UserID=7 SeatList=4 PrivateTalkUserID=8 TerminalType=2 UserType=3 Right=3 "
          "UserLevel=1 "
          "Sex=1 DataState=2 VNCState=1 PrivateTalkState=1 AudioShareID=1 VideoShareID=2 AudioOutMute=1 "
          "GroupState=1 WBMarkState=2 UserIP='10.0.0.7' DeptID='D1' UserNodeID='N1' Name='ann' "
          "DisplayName='Ann' "
          "Tel='1' Mobile='2' EMail='a@b' Audio={State=1 Present=1 Name='Mic'} Video=[0:{State=2 "
          "Name='Cam'}]}])"}},
        {"6602 the second of three lacks VNCState",
         "<cmd id=\"6602\">" USER(
             "1", "") "<User><UserID val=\"2\" /><Right val=\"0\" /><UserLevel val=\"0\" />"
                      "<Name val=\"u2\" /><DisplayName val=\"U2\" /><DataState val=\"0\" /></User>" USER(
                          "3", "") "</cmd>",
         {"OnUserEnter([" USER_SHOWN("1", "") "])"}},
        {"6602 the second audio group wins; an incomplete video ends the channels",
         "<cmd id=\"6602\">" USER(
             "1",
             "<Audio><ID val=\"1\" /><Name val=\"A\" /><State val=\"1\" /></Audio>"
             "<Audio><ID val=\"2\" /><Name val=\"B\" /><State val=\"2\" /></Audio>"
             "<Video><ID val=\"0\" /><Name val=\"V0\" /><State val=\"2\" /></Video>"
             "<Video><ID val=\"1\" /><State val=\"2\" /></Video>"
             "<Video><ID val=\"2\" /><Name val=\"V2\" /><State val=\"2\" /></Video>") "</cmd>",
         {"OnUserEnter([" USER_SHOWN(
             "1", " Audio={ID=2 State=2 Present=1 Name='B'} Video=[0:{State=2 Name='V0'}]") "])"}},
        {"6602 an incomplete audio group keeps what it set",
         "<cmd id=\"6602\">" USER(
             "1",
             "<Audio><ID val=\"1\" /><Name val=\"A\" /><State val=\"1\" /></Audio>"
             "<Audio><ID val=\"2\" /><Name val=\"B\" /></Audio>"
             "<Audio><ID val=\"3\" /><Name val=\"C\" /><State val=\"3\" /></Audio>") "</cmd>",
         {"OnUserEnter([" USER_SHOWN("1", " Audio={ID=2 State=1 Present=1 Name='B'}") "])"}},
        {"6602 a private talk needs its state",
         "<cmd id=\"6602\">" USER("1", "")
             USER("2", "<PrivateTalk><DstUserID val=\"1\" /></PrivateTalk>") "</cmd>",
         {"OnUserEnter([" USER_SHOWN("1", "") "])"}},
        {"6602 the first entry incomplete gives an empty list",
         "<cmd id=\"6602\"><User><UserID val=\"2\" /></User>" USER("3", "") "</cmd>",
         {"OnUserEnter([])"}},
        {"6602 without entries", "<cmd id=\"6602\" />", {"OnUserEnter([])"}},
        {"6603 offline members are offline users of type 1",
         "<cmd id=\"6603\"><User><UserID val=\"9\" /><Right val=\"0\" /><UserLevel val=\"1\" /><Name "
         "val=\"cy\" />"
         "<DisplayName val=\"Cy\" /><UserType val=\"0\" /><DataState val=\"2\" /><UserIP val=\"10.0.0.3\" />"
         "<Audio><ID val=\"1\" /><Name val=\"M\" /><State val=\"1\" /></Audio><AudioShareID val=\"1\" />"
         "<EnableChat val=\"0\" /><Sex val=\"1\" /></User><User><UserID val=\"10\" /></User></cmd>",
         {"OnUserEnter([{UserID=9 TerminalType=1 Offline=1 UserType=1 UserLevel=1 Sex=1 EnableChat=1 "
          "UserIP='10.0.0.3' Name='cy' DisplayName='Cy'}])"}},
        {"6604 knock",
         "<cmd id=\"6604\"><UserID val=\"9\" /><DisplayName val=\"Dan\" /><Online val=\"1\" /></cmd>",
         {"OnKnockUserNotify(9, 'Dan', 1)"}},
        {"6604 defaults",
         "<cmd id=\"6604\"><DisplayName val=\"Dan\" /></cmd>",
         {"OnKnockUserNotify(4294967295, 'Dan', 0)"}},
        {"6604 without a name", "<cmd id=\"6604\"><UserID val=\"9\" /></cmd>", {}},
        {"6604 a long name is kept to 255 characters",
         "<cmd id=\"6604\"><UserID val=\"9\" /><DisplayName val=\"" + std::string(300, 'd') + "\" /></cmd>",
         {"OnKnockUserNotify(9, '" + std::string(255, 'd') + "', 0)"}},
        {"6604 a name that is no UTF-8 counts as missing",
         "<cmd id=\"6604\"><UserID val=\"9\" /><DisplayName val=\"a\xff"
         "b\" /></cmd>",
         {}},
        {"6605 leave, user 4294967295 written as -1",
         "<cmd id=\"6605\"><UserID val=\"-1\" /></cmd>",
         {"OnUserLeave(4294967295)"}},
        {"6605 without user", "<cmd id=\"6605\" />", {}},
        {"6606 removed",
         "<cmd id=\"6606\"><KickID val=\"3\" /><UserID val=\"7\" /></cmd>",
         {"OnUserKicked(3, 7)"}},
        {"6606 kick id 0", "<cmd id=\"6606\"><KickID val=\"0\" /><UserID val=\"7\" /></cmd>", {}},
        {"6606 without user", "<cmd id=\"6606\"><KickID val=\"3\" /></cmd>", {}},
        {"6607 room closed", "<cmd id=\"6607\"><Reason val=\"2\" /></cmd>", {"OnCloseRoom(2)"}},
        {"6607 without reason", "<cmd id=\"6607\" />", {"OnCloseRoom(0)"}},
        {"6608 channels announced, a later video id replaces an earlier one",
         "<cmd id=\"6608\"><UserID val=\"7\" /><Audio><Operation val=\"1\" /><ID val=\"0\" /><Name "
         "val=\"Mic\" />"
         "</Audio><Video><Operation val=\"1\" /><ID val=\"1\" /><Name val=\"A\" /></Video><Video>"
         "<Operation val=\"2\" /><ID val=\"1\" /><Name val=\"B\" /></Video><Video><Operation val=\"1\" />"
         "<ID val=\"0\" /><Name val=\"C\" /></Video></cmd>",
         {"OnUserAVInfoState(7, 1, 1, {Operation=1 Present=1 Name='Mic'}, [0:{Operation=1 Name='C'}, "
          "1:{Operation=2 ID=1 Name='B'}])"}},
        {"6608 only the user",
         "<cmd id=\"6608\"><UserID val=\"7\" /></cmd>",
         {"OnUserAVInfoState(7, 0, 0, {}, [])"}},
        {"6608 a video without name drops the message",
         "<cmd id=\"6608\"><UserID val=\"7\" /><Video><Operation val=\"1\" /><ID val=\"1\" /></Video></cmd>",
         {}},
        {"6608 an audio without name drops the message",
         "<cmd id=\"6608\"><UserID val=\"7\" /><Audio><ID val=\"1\" /></Audio></cmd>",
         {}},
        {"6608 without user",
         "<cmd id=\"6608\"><Audio><ID val=\"0\" /><Name val=\"Mic\" /></Audio></cmd>",
         {}},
    };
}

// Changes of user and room state, chat, layout, captions, files and system messages. One 6609 or
// 6610 may carry several changes, and each gives its own callback in an order fixed by the reader.
// Their fixtures list the elements in exactly the reverse order, with UserID last in 6609, so a
// reader that followed the XML would fail. A field that is absent gives no callback rather than
// one with a default.
std::vector<ReadCase> StateCases() {
    // Some 6609 changes need partners: the media share wants both share ids, a private talk its
    // three fields, a channel its state. Without UserID the channel, data and talk changes stay
    // silent, yet the right is reported for user 4294967295. The room mode keeps its low byte, so
    // 258 (0x102) gives 2, while EnablePubChat passes -1 through. In 6612 the font is read from
    // attributes, the text may be empty but not missing, and the size is 12 unless given. 6613
    // leaves out windows of user 0.
    return {
        {"6609 only the right",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Right val=\"3\" /></cmd>",
         {"OnUserRight(7, 3)"}},
        {"6609 every state in its order",
         "<cmd id=\"6609\"><Info><Sex val=\"1\" /><DisplayName val=\"Ann\" /><Tel val=\"1\" /><Mobile "
         "val=\"2\" />"
         "<EMail val=\"a@b\" /></Info><GroupState val=\"1\" /><EnableChat val=\"0\" /><Right val=\"3\" />"
         "<AudioOutMute val=\"1\" /><VideoShareID val=\"2\" /><AudioShareID val=\"1\" /><PrivateTalk>"
         "<OptUserID val=\"3\" /><DstUserID val=\"8\" /><State val=\"1\" /></PrivateTalk><WBMarkState "
         "val=\"2\" />"
         "<VNCState val=\"1\" /><DataState val=\"2\" /><Video><ID val=\"0\" /><State val=\"2\" "
         "/></Video><Video>"
         "<ID val=\"1\" /><State val=\"0\" /></Video><Video><ID val=\"0\" /><State val=\"1\" "
         "/></Video><Audio>"
         "<ID val=\"0\" /><State val=\"1\" /></Audio><UserID val=\"7\" /></cmd>",
         {"OnUserAudioState(7, 0, 1)", "OnUserVideoState(7, [0:{State=1}, 1:{ID=1}])",
          "OnUserDataState(7, 2)", "OnUserVNCState(7, 1)", "OnUserWBMarkState(7, 2)",
          "OnUserPrivateTalkState(3, 7, 8, 1)", "OnUserMediaShare(7, 1, 2)", "OnUserAudioOutMute(7, 1)",
          "OnUserRight(7, 3)", "OnUserEnableChat(7, 0)", "OnUserGroupStateMsg(7, 1)",
          "OnUserUpdateInfo({UserID=7 Sex=1 DisplayName='Ann' Tel='1' Mobile='2' "
          "EMail='a@b'})"}},
        {"6609 audio share without video share",
         "<cmd id=\"6609\"><UserID val=\"7\" /><AudioShareID val=\"1\" /></cmd>",
         {}},
        {"6609 audio without state",
         "<cmd id=\"6609\"><UserID val=\"7\" /><Audio><ID val=\"1\" /></Audio></cmd>",
         {}},
        {"6609 without user: own states and private talk are not reported, the rest with all ones",
         "<cmd id=\"6609\"><DataState val=\"2\" /><PrivateTalk><OptUserID val=\"3\" /><DstUserID val=\"8\" />"
         "<State val=\"1\" /></PrivateTalk><Right val=\"3\" /></cmd>",
         {"OnUserRight(4294967295, 3)"}},
        {"6609 a private talk needs all three fields",
         "<cmd id=\"6609\"><UserID val=\"7\" /><PrivateTalk><DstUserID val=\"8\" /><State val=\"1\" />"
         "</PrivateTalk></cmd>",
         {}},
        {"6610 room settings in their order",
         "<cmd id=\"6610\"><EnableSendFile val=\"1\" /><EnablePubChat val=\"-1\" /><EnableP2PChat val=\"0\" "
         "/>"
         "<EnableChat val=\"1\" /><EnableRecord val=\"0\" /><Lock val=\"1\" /><Mode val=\"258\" /></cmd>",
         {"OnSetRoomMode(2)", "OnSetRoomLock(1)", "OnSetRoomRecord(0)", "OnRoomEnableChat(1)",
          "OnRoomEnableP2PChat(0)", "OnRoomEnablePubChat(-1)", "OnRoomEnableSendFile(1)"}},
        {"6610 without settings", "<cmd id=\"6610\" />", {}},
        {"6611 chair right",
         "<cmd id=\"6611\"><ChairRight val=\"3\" /><Result val=\"0\" /></cmd>",
         {"OnReqChairRightRet(3, 0)"}},
        {"6611 defaults", "<cmd id=\"6611\" />", {"OnReqChairRightRet(255, -1)"}},
        {"6612 chat with font",
         "<cmd id=\"6612\"><SrcUserID val=\"5\" /><DstUserID val=\"0\" /><Color val=\"255\" />"
         "<Text val=\"hi &amp; &lt;bye&gt;\" /><Font Name=\"Arial\" Width=\"1\" Height=\"-12\" "
         "Weight=\"700\" "
         "Underline=\"1\" StrikeOut=\"0\" CharSet=\"134\" Italic=\"1\" pointsize=\"10\" /></cmd>",
         {"OnChatMsg(5, 0, 255, 'hi & <bye>', {Height=-12 Width=1 Weight=700 Italic=1 Underline=1 "
          "CharSet=134 "
          "FaceName='Arial'}, 10)"}},
        {"6612 chat without font",
         "<cmd id=\"6612\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><Text val=\"hi\" /></cmd>",
         {"OnChatMsg(5, 9, 4294967295, 'hi', null, 12)"}},
        {"6612 font without point size, a long face name kept to 31 characters",
         "<cmd id=\"6612\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><Text val=\"\" /><Font Name=\"" +
             std::string(40, 'f') + "\" /></cmd>",
         {"OnChatMsg(5, 9, 4294967295, '', {FaceName='" + std::string(31, 'f') + "'}, 12)"}},
        {"6612 a long text is taken whole",
         "<cmd id=\"6612\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><Text val=\"" +
             std::string(2000, 't') + "\" /></cmd>",
         {"OnChatMsg(5, 9, 4294967295, '" + std::string(2000, 't') + "', null, 12)"}},
        {"6612 without text", "<cmd id=\"6612\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /></cmd>", {}},
        {"6612 without receiver", "<cmd id=\"6612\"><SrcUserID val=\"5\" /><Text val=\"hi\" /></cmd>", {}},
        {"6613 window layout without user 0",
         "<cmd id=\"6613\"><Mode val=\"1\" /><Full val=\"1\" /><DataActive val=\"1\" /><VideoRelayID "
         "val=\"2\" />"
         "<FullVideoID val=\"-1\" /><FullVideoMediaID val=\"1\" /><ValidFullMode val=\"0\" /><Video>"
         "<UserID val=\"7\" /><MediaID val=\"1\" /><Pos val=\"2\" /></Video><Video><UserID val=\"0\" />"
         "<Pos val=\"3\" /></Video><Video><UserID val=\"8\" /></Video></cmd>",
         {"OnWndState({Mode=1 Full=1 DataActive=1 VideoRelayID=2 FullVideoID=4294967295 FullVideoMediaID=1}, "
          "[{UserID=7 MediaID=1 Pos=2}, {UserID=8}], 0)"}},
        {"6613 defaults", "<cmd id=\"6613\"><Mode val=\"0\" /></cmd>", {"OnWndState({}, [], 1)"}},
        {"6613 without mode", "<cmd id=\"6613\"><Full val=\"1\" /></cmd>", {}},
        {"6614 everybody muted", "<cmd id=\"6614\" />", {"OnSilentNotify()"}},
        {"6615 caption",
         "<cmd id=\"6615\"><Duration val=\"30\" /><Data><Content val=\"Hello\" /><RollTime val=\"5\" />"
         "<FontColor val=\"255\" /></Data></cmd>",
         {"OnMeetingCharNotify('Hello', 5, 255)"}},
        {"6615 defaults",
         "<cmd id=\"6615\"><Data><Content val=\"Hi\" /></Data></cmd>",
         {"OnMeetingCharNotify('Hi', -1, 4294967295)"}},
        {"6615 without data", "<cmd id=\"6615\"><Content val=\"Hi\" /></cmd>", {}},
        {"6615 without content", "<cmd id=\"6615\"><Data><RollTime val=\"5\" /></Data></cmd>", {}},
        {"6616 file offered",
         "<cmd id=\"6616\"><SrcUserID val=\"5\" /><FileInfo><Guid val=\"" GUID_TEXT
         "\" /><Name val=\"a.txt\" />"
         "<Size val=\"100\" /><CheckCode val=\"7\" /><SrvAppID val=\"12\" /><SrvAddrLink val=\"TCP:f:1\" />"
         "</FileInfo></cmd>",
         {"OnSendFileNotify(5, " GUID_SHOWN ", 'a.txt', 100, 7, 12, 'TCP:f:1')"}},
        {"6616 defaults",
         "<cmd id=\"6616\"><FileInfo><Name val=\"x\" /></FileInfo></cmd>",
         {"OnSendFileNotify(4294967295, 00000000-0000-0000-0000-000000000000, 'x', 0, 4294967295, 0, '')"}},
        {"6616 without file", "<cmd id=\"6616\"><SrcUserID val=\"5\" /><Name val=\"x\" /></cmd>", {}},
        {"6616 without name", "<cmd id=\"6616\"><FileInfo><Size val=\"1\" /></FileInfo></cmd>", {}},
        {"6617 room locked", "<cmd id=\"6617\" />", {"OnRoomLockedWaiting()"}},
        {"6618 system message",
         "<cmd id=\"6618\"><Type val=\"5\" /><Msg val=\"Server restarts\" /></cmd>",
         {"OnSysMsg(5, 'Server restarts')"}},
        {"6618 without type", "<cmd id=\"6618\"><Msg val=\"m\" /></cmd>", {"OnSysMsg(1, 'm')"}},
        {"6618 without message", "<cmd id=\"6618\"><Type val=\"5\" /></cmd>", {}},
    };
}

// Shared-media items, mix settings, on-screen display and group rooms. In 6619 the items are
// walked one by one: some trigger a callback of their own, the play information is gathered from
// attributes or from items 2 to 4, and one OnSyncShareMediaPlayInfo follows once the walk has
// reached the end, even with no items at all. An item without its id or without RoomData ends the
// walk, and then that last callback is not made.
std::vector<ReadCase> DataItemAndGroupCases() {
    // Trace of the broken 6619 walk: the first item 1 closes the page, the second has no RoomData
    // and stops the walk, so the third closes nothing and no play information follows. Group rooms
    // behave differently: in 6623 a room without id is skipped and the next is still read, but
    // with no usable room there is no callback. Length limits differ as well: a 70-character timer
    // is cut to 63, whereas a 600-byte meeting name in 6627 becomes empty; 511 bytes still pass
    // whole.
    return {
        {"6619 only item 1",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"1\" /><RoomData><ShareMedia val=\"0\" "
         "/></RoomData></DataItem>"
         "</cmd>",
         {"OnCloseShareMediaPage()", "OnSyncShareMediaPlayInfo('', '', 0)"}},
        {"6619 everybody may annotate",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"0\" /><RoomData><AllowAllWBMark val=\"1\" /></RoomData>"
         "</DataItem></cmd>",
         {"OnAllowAllWBMarkState(1)", "OnSyncShareMediaPlayInfo('', '', 0)"}},
        {"6619 play information as attributes",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"0\" /><RoomData currTimer=\"00:01\" totalTimer=\"10:00\" "
         "PlayState=\"2\" /></DataItem></cmd>",
         {"OnSyncShareMediaPlayInfo('00:01', '10:00', 2)"}},
        {"6619 play information as items 2 to 4",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"2\" /><RoomData><currTimer val=\"00:05\" /></RoomData>"
         "</DataItem><DataItem><ItemID val=\"3\" /><RoomData><totalTimer val=\"09:00\" "
         "/></RoomData></DataItem>"
         "<DataItem><ItemID val=\"4\" /><RoomData><PlayState val=\"1\" /></RoomData></DataItem></cmd>",
         {"OnSyncShareMediaPlayInfo('00:05', '09:00', 1)"}},
        {"6619 timers kept to 63 characters",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"0\" /><RoomData currTimer=\"" + std::string(70, '1') +
             "\" /></DataItem></cmd>",
         {"OnSyncShareMediaPlayInfo('" + std::string(63, '1') + "', '', 0)"}},
        {"6619 an item without room data ends the walk",
         "<cmd id=\"6619\"><DataItem><ItemID val=\"1\" /><RoomData /></DataItem><DataItem><ItemID val=\"1\" "
         "/>"
         "</DataItem><DataItem><ItemID val=\"1\" /><RoomData /></DataItem></cmd>",
         {"OnCloseShareMediaPage()"}},
        {"6619 an item without id ends the walk",
         "<cmd id=\"6619\"><DataItem><RoomData /></DataItem></cmd>",
         {}},
        {"6619 without items", "<cmd id=\"6619\" />", {"OnSyncShareMediaPlayInfo('', '', 0)"}},
        {"6620 an empty video group takes every default",
         "<cmd id=\"6620\"><Audio /><Video /></cmd>",
         {"OnAVMixParamRep({EncoderID=8}, {Width=640 Height=480 FrameRate=10 EncoderID=3 EncoderMode=1 "
          "Bitrate=250 "
          "VBRQuality=80 KeyFrameInterval=10})"}},
        {"6620 mix settings",
         "<cmd id=\"6620\"><Audio><FecType val=\"1\" /><EncoderID val=\"7\" /></Audio><Video><Width "
         "val=\"1280\" />"
         "<Height val=\"720\" /><FrameRate val=\"25\" /><EncoderID val=\"4\" /><EncoderMode val=\"2\" />"
         "<Bitrate val=\"1000\" /><VBRQuality val=\"90\" /><KeyFrameInterval val=\"50\" /></Video></cmd>",
         {"OnAVMixParamRep({EncoderID=7 FecType=1}, {Width=1280 Height=720 FrameRate=25 EncoderID=4 "
          "EncoderMode=2 "
          "Bitrate=1000 VBRQuality=90 KeyFrameInterval=50})"}},
        {"6620 without groups",
         "<cmd id=\"6620\" />",
         {"OnAVMixParamRep({EncoderID=8}, {Width=640 Height=480 FrameRate=10 EncoderID=3 EncoderMode=1 "
          "Bitrate=250 "
          "VBRQuality=80 KeyFrameInterval=10})"}},
        {"6621 is ignored", "<cmd id=\"6621\"><Result val=\"0\" /></cmd>", {}},
        {"6622 on-screen display",
         "<cmd id=\"6622\"><DateTime><Pos val=\"3\" /><Size val=\"2\" /><Color val=\"255\" "
         "/></DateTime><UserName>"
         "<Pos val=\"1\" /><Size val=\"2\" /><Color val=\"65280\" /></UserName></cmd>",
         {"OnOSDParamNoitfy({DateTimePos=3 DateTimeSize=2 DateTimeColor=255 UserNamePos=1 UserNameSize=2 "
          "UserNameColor=65280})"}},
        {"6622 date colour default",
         "<cmd id=\"6622\"><DateTime /><UserName /></cmd>",
         {"OnOSDParamNoitfy({DateTimeColor=-1})"}},
        {"6622 without the user-name group",
         "<cmd id=\"6622\"><DateTime><Pos val=\"3\" /></DateTime></cmd>",
         {}},
        {"6623 group rooms created",
         "<cmd id=\"6623\"><RoomInfo><RoomID val=\"1\" /><Theme val=\"G1\" /><Creator val=\"7\" />"
         "<Duration val=\"30\" /><EnableJoin val=\"1\" /><EnableLeave val=\"0\" /><MaxUserCount val=\"10\" />"
         "</RoomInfo><RoomInfo><Theme val=\"no id\" /></RoomInfo><RoomInfo><RoomID val=\"2\" "
         "/></RoomInfo></cmd>",
         {"OnCreateGroupRoomMsg([{RoomID=1 Creator=7 Duration=30 MaxUserCount=10 EnableJoin=1 Theme='G1'}, "
          "{RoomID=2 MaxUserCount=4294967295 EnableJoin=1 EnableLeave=1}])"}},
        {"6623 without a room id", "<cmd id=\"6623\"><RoomInfo><Theme val=\"G1\" /></RoomInfo></cmd>", {}},
        {"6624 enter-group-room reply",
         "<cmd id=\"6624\"><RoomID val=\"2\" /><SrcUserID val=\"7\" /><Theme val=\"G2\" /><Creator val=\"3\" "
         "/>"
         "<RoomSrvNodeID val=\"gsrv\" /><Right val=\"1\" /><Token val=\"gt\" /><SrvAddr val=\"TCP:g:1\" "
         "/></cmd>",
         {"OnUserEnterGroupRoomRep(7, {RoomID=2 Creator=3 MaxUserCount=4294967295 EnableJoin=1 EnableLeave=1 "
          "Theme='G2' RoomSrvNodeID='gsrv' SrvAddr='TCP:g:1' Token='gt'}, 1)"}},
        {"6624 defaults",
         "<cmd id=\"6624\"><RoomID val=\"2\" /><RoomSrvNodeID val=\"s\" /><Token val=\"t\" /><SrvAddr "
         "val=\"a\" />"
         "</cmd>",
         {"OnUserEnterGroupRoomRep(0, {RoomID=2 MaxUserCount=4294967295 EnableJoin=1 EnableLeave=1 "
          "RoomSrvNodeID='s' SrvAddr='a' Token='t'}, 255)"}},
        {"6624 without token",
         "<cmd id=\"6624\"><RoomID val=\"2\" /><RoomSrvNodeID val=\"s\" /><SrvAddr val=\"a\" /></cmd>",
         {}},
        {"6624 without room",
         "<cmd id=\"6624\"><RoomSrvNodeID val=\"s\" /><Token val=\"t\" /><SrvAddr val=\"a\" /></cmd>",
         {}},
        {"6625 group rooms closed",
         "<cmd id=\"6625\"><RoomID val=\"5\" /><RoomID /><RoomID val=\"-1\" /></cmd>",
         {"OnCloseGroupRoomMsg([5, 4294967295])"}},
        {"6625 without rooms", "<cmd id=\"6625\" />", {}},
        {"6626 back in the main room",
         "<cmd id=\"6626\"><SrcUserID val=\"7\" /></cmd>",
         {"OnUserEnterMainRoomRep(7)"}},
        {"6626 default", "<cmd id=\"6626\" />", {"OnUserEnterMainRoomRep(0)"}},
        {"6627 meeting name passed on as UTF-8",
         "<cmd id=\"6627\"><Name val=\"Caf\xc3\xa9\" /></cmd>",
         {"OnModifyMeetingName('Caf\xc3\xa9')"}},
        {"6627 a name of 511 bytes",
         "<cmd id=\"6627\"><Name val=\"" + std::string(511, 'n') + "\" /></cmd>",
         {"OnModifyMeetingName('" + std::string(511, 'n') + "')"}},
        {"6627 a name of 600 bytes is empty",
         "<cmd id=\"6627\"><Name val=\"" + std::string(600, 'n') + "\" /></cmd>",
         {"OnModifyMeetingName('')"}},
        {"6504 allow-knock notice",
         "<cmd id=\"6504\"><UserID val=\"9\" /><Allow val=\"1\" /></cmd>",
         {"OnAllowKnockUserNotify(9, 1)"}},
        {"6504 defaults", "<cmd id=\"6504\" />", {"OnAllowKnockUserNotify(4294967295, 0)"}},
        {"6501 is a request, not read", "<cmd id=\"6501\"><Result val=\"0\" /></cmd>", {}},
        {"6628 has no message", "<cmd id=\"6628\" />", {}},
    };
}

// Messages that one user sends to another through the 6700 envelope. The envelope is checked
// first: without source, a DstUserID of its own or a sub-command id, nothing inside is reported; a
// DstUserList does not stand in for the destination. Most callbacks start with both users, but the
// roll-call start and stop and the vote messages pass on only the sender, so their expected lines
// hold a single 5.
std::vector<ReadCase> PeerCases() {
    // How an incomplete part is treated depends on the message. A vote option without text is left
    // out, and so is an item that has no option left or no type. In 6743 a Ret needs both Item and
    // Sel, and Giveup=1 empties the answers even if some were sent. In 6709 an empty ParamItem
    // still yields an empty camera, but in 6720 a paramitem without CapDevice is left out. 6738
    // wants a user other than 0, a media id and a remaining time above 0.
    return {
        {"6701 remote-control state",
         PEER("6701") "<state val=\"2\" />" END_PEER,
         {"OnVNCControlState(5, 9, 2)"}},
        {"6701 with State in upper case", PEER("6701") "<State val=\"2\" />" END_PEER, {}},
        {"6700 with a destination list instead of a user",
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserList><UserID val=\"9\" /></DstUserList>"
         "<msg id=\"6701\"><state val=\"2\" /></msg></cmd>",
         {}},
        {"6700 without source",
         "<cmd id=\"6700\"><DstUserID val=\"9\" /><msg id=\"6701\"><state val=\"2\" /></msg></cmd>",
         {}},
        {"6700 without sub-command id",
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /><msg><state val=\"2\" "
         "/></msg></cmd>",
         {}},
        {"6700 without sub-command",
         "<cmd id=\"6700\"><SrcUserID val=\"5\" /><DstUserID val=\"9\" /></cmd>",
         {}},
        {"6702 camera control",
         PEER("6702") "<cmd val=\"3\" /><ID val=\"1\" />" END_PEER,
         {"OnControlCamera(5, 9, 3, 1)"}},
        {"6702 camera 0 by default",
         PEER("6702") "<cmd val=\"3\" />" END_PEER,
         {"OnControlCamera(5, 9, 3, 0)"}},
        {"6702 without command", PEER("6702") "<ID val=\"1\" />" END_PEER, {}},
        {"6705 set video settings, booleans from the low byte",
         PEER("6705") VIDEO_FIELDS "<EnableQos val=\"0\" />" END_PEER,
         {"OnSetVideoParam(5, 9, 0, " VIDEO_SHOWN ")"}},
        {"6705 quality control on by default", PEER("6705") END_PEER, {"OnSetVideoParam(5, 9, 1, {})"}},
        {"6706 file receipt state",
         PEER("6706") "<Guid val=\"" GUID_TEXT "\" /><RecvState val=\"2\" />" END_PEER,
         {"OnTransDataFileStatus(5, 9, " GUID_SHOWN ", 2)"}},
        {"6706 without state",
         PEER("6706") "<Guid val=\"" GUID_TEXT "\" />" END_PEER,
         {"OnTransDataFileStatus(5, 9, " GUID_SHOWN ", 255)"}},
        {"6707 VV device", PEER("6707") "<VVDev val=\"-2\" />" END_PEER, {"OnSetVVDev(5, 9, -2)"}},
        {"6707 without device", PEER("6707") END_PEER, {}},
        {"6708 asks for the cameras", PEER("6708") END_PEER, {"OnCameraParamReq(5, 9)"}},
        {"6709 cameras",
         PEER("6709") "<ParamItem>" CAMERA_FIELDS "</ParamItem><ParamItem /><Other />" END_PEER,
         {"OnCameraParamRep(5, 9, [" CAMERA_SHOWN ", {}])"}},
        {"6709 no cameras", PEER("6709") END_PEER, {"OnCameraParamRep(5, 9, [])"}},
        {"6710 set a camera",
         PEER("6710") CAMERA_FIELDS END_PEER,
         {"OnSetCameraParam(5, 9, " CAMERA_SHOWN ")"}},
        {"6718 asks for the audio settings", PEER("6718") END_PEER, {"OnAudioParamReq(5, 9)"}},
        {"6719 audio settings, engine 1 by default",
         PEER("6719") "<PlayDevice val=\"Speakers\" /><CapDevice val=\"Mic A\" /><PlayDevice />"
                      "<CapDevice val=\"Mic B\" />" AUDIO_FIELDS END_PEER,
         {"OnAudioParamRep(5, 9, {" AUDIO_SHOWN
          " AudioEngine=1}, play=['Speakers'], cap=['Mic A', 'Mic B'])"}},
        {"6719 device names kept to 1023 characters",
         PEER("6719") "<CapDevice val=\"" + std::string(1100, 'c') +
             "\" /><AudioEngine val=\"2\" />" END_PEER,
         {"OnAudioParamRep(5, 9, {AudioEngine=2}, play=[], cap=['" + std::string(1023, 'c') + "'])"}},
        {"6720 video settings",
         PEER(
             "6720") "<MaxVideoWidth val=\"1280\" /><MaxVideoHeight val=\"720\" /><MaxQulity val=\"100\" />"
                     "<MaxBitRate val=\"2000\" /><MaxFrameRate val=\"30\" /><IndexCur val=\"1\" />"
                     "<EnableQos val=\"1\" /><paramitem><CapDevice val=\"Cam\" /><VideoInputList>"
                     "<Input val=\"HDMI\" /><Input /><Input val=\"SDI\" /></VideoInputList>" VIDEO_FIELDS
                     "</paramitem><paramitem><VideoInputList><Input val=\"X\" /></VideoInputList></paramitem>"
                     "<paramitem><CapDevice val=\"Cam2\" /></paramitem>" END_PEER,
         {"OnVideoParamRep(5, 9, {MaxVideoWidth=1280 MaxVideoHeight=720 MaxQulity=100 MaxBitRate=2000 "
          "MaxFrameRate=30 IndexCur=1 EnableQos=1}, [{CapDevice='Cam' Inputs=['HDMI', 'SDI'] "
          "Param=" VIDEO_SHOWN "}, {CapDevice='Cam2' Inputs=[] Param={}}])"}},
        {"6720 width all ones by default",
         PEER("6720") END_PEER,
         {"OnVideoParamRep(5, 9, {MaxVideoWidth=-1}, [])"}},
        {"6721 roll call",
         PEER("6721") "<GUID val=\"" GUID_TEXT "\" /><Duration val=\"30\" />" END_PEER,
         {"OnStartQuickRollCall(5, " GUID_SHOWN ", 30)"}},
        {"6721 without duration",
         PEER("6721") "<GUID val=\"" GUID_TEXT "\" />" END_PEER,
         {"OnStartQuickRollCall(5, " GUID_SHOWN ", 15)"}},
        {"6721 without roll call", PEER("6721") "<Duration val=\"30\" />" END_PEER, {}},
        {"6722 roll call stopped",
         PEER("6722") "<GUID val=\"" GUID_TEXT "\" />" END_PEER,
         {"OnStopQuickRollCall(5, " GUID_SHOWN ")"}},
        {"6722 without roll call", PEER("6722") END_PEER, {}},
        {"6723 roll call answered",
         PEER("6723") "<GUID val=\"" GUID_TEXT "\" />" END_PEER,
         {"OnAckQuickRollCall(5, 9, " GUID_SHOWN ")"}},
        {"6723 without roll call", PEER("6723") END_PEER, {}},
        {"6735 set audio settings",
         PEER("6735") AUDIO_FIELDS "<AudioEngine val=\"2\" />" END_PEER,
         {"OnSetAudioParam(5, 9, {" AUDIO_SHOWN " AudioEngine=2})"}},
        {"6737 asks for the video settings", PEER("6737") END_PEER, {"OnVideoParamReq(5, 9)"}},
        {"6738 video poll notice",
         PEER("6738") "<UserID val=\"7\" /><MediaID val=\"0\" /><RemainTime val=\"10\" />" END_PEER,
         {"OnVideoPollPreNotify(5, 7, 0, 10)"}},
        {"6738 remaining time 0",
         PEER("6738") "<UserID val=\"7\" /><MediaID val=\"1\" /><RemainTime val=\"0\" />" END_PEER,
         {}},
        {"6738 user 0",
         PEER("6738") "<UserID val=\"0\" /><MediaID val=\"1\" /><RemainTime val=\"10\" />" END_PEER,
         {}},
        {"6738 without media", PEER("6738") "<UserID val=\"7\" /><RemainTime val=\"10\" />" END_PEER, {}},
        {"6739 vote; an item whose only option has no text is not part of it",
         PEER("6739") VOTE_FIELDS
         "<Item><Type val=\"1\" /><Cont val=\"Where?\" /><Opt><Text val=\"Here\" /></Opt>"
         "<Opt /><Opt><Text val=\"There\" /></Opt></Item><Item><Type val=\"2\" />"
         "<Cont val=\"Why?\" /><Opt><Count val=\"1\" /></Opt></Item><Item>"
         "<Cont val=\"No type\" /><Opt><Text val=\"x\" /></Opt></Item>" END_PEER,
         {"OnStartVote(5, {ID=77 Creator=5 Name='Lunch' Desc='Pick one' Dura=10 Remem=1 Items=[{Type=1 "
          "Cont='Where?' Opts=[{Text='Here'}, {Text='There'}]}]})"}},
        {"6739 duration 15 minutes unless given",
         PEER("6739") "<ID val=\"78\" />" END_PEER,
         {"OnStartVote(5, {ID=78 Dura=15})"}},
        {"6740 vote stopped", PEER("6740") "<ID val=\"77\" />" END_PEER, {"OnStopVote(5, 77)"}},
        {"6740 without vote", PEER("6740") END_PEER, {}},
        {"6741 vote closed", PEER("6741") "<ID val=\"77\" />" END_PEER, {"OnCloseVote(5, 77)"}},
        {"6741 without vote", PEER("6741") END_PEER, {}},
        {"6742 vote result with counts",
         PEER("6742") VOTE_FIELDS
         "<Voted val=\"3\" /><Giveup val=\"1\" /><Item><Type val=\"1\" />"
         "<Cont val=\"Where?\" /><Opt><Text val=\"Here\" /><Count val=\"2\" /></Opt><Opt>"
         "<Text val=\"There\" /></Opt></Item>" END_PEER,
         {"OnBrdVoteResult(5, {ID=77 Creator=5 Name='Lunch' Desc='Pick one' Dura=10 Remem=1 Voted=3 Giveup=1 "
          "Items=[{Type=1 Cont='Where?' Opts=[{Text='Here' Count=2}, {Text='There'}]}]})"}},
        {"6743 answers; a result without selection is left out",
         PEER("6743") "<ID val=\"77\" /><Giveup val=\"0\" /><Ret><Item val=\"0\" /><Sel val=\"1\" /><Sel "
                      "val=\"2\" />"
                      "</Ret><Ret><Item val=\"1\" /></Ret><Ret><Sel val=\"1\" /></Ret><Ret><Item val=\"2\" />"
                      "<Sel val=\"0\" /></Ret>" END_PEER,
         {"OnVoteResult(5, 77, 0, [{Sel=[1, 2]}, {Item=2 Sel=[0]}])"}},
        {"6743 a voter who gave up has no answers",
         PEER("6743") "<ID val=\"77\" /><Giveup val=\"1\" /><Ret><Item val=\"0\" /><Sel val=\"1\" "
                      "/></Ret><Ret>"
                      "<Item val=\"1\" /><Sel val=\"2\" /></Ret>" END_PEER,
         {"OnVoteResult(5, 77, 1, [])"}},
        {"6743 defaults", PEER("6743") END_PEER, {"OnVoteResult(5, 0, 0, [])"}},
        {"6711 has no message", PEER("6711") "<state val=\"1\" />" END_PEER, {}},
        {"6800 is no sub-command", PEER("6800") END_PEER, {}},
    };
}

// Each test gets a new processor wired to recorders, but the rows of one table share that
// processor. Hence a row must not depend on the rows before it, and a value that leaked from one
// message into the next could show up as a stray field in a later row.
class ConfMsgReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor.SetLog(&log, kvtest::RecordingLogMgr::kLoggerId);
        // A fatal assertion in SetUp keeps the test body from running, so a processor that did not
        // start fails once here instead of in every row of a table.
        ASSERT_TRUE(processor.Init(&session));
    }

    // Feeds one message through the processor and returns the callbacks it made. The recorder is
    // new for every call, so the list holds the calls of this message alone. It is read as soon as
    // ProcessMsg returns, which means that callbacks have to be made within that call and not
    // later.
    Calls Read(const std::string& text) {
        kvtest::RecordingReadCallback callback;
        // One byte more than the text, all zero, with the text copied in from index 1, so index 0
        // stays the flag byte 0. For the 17 characters of <cmd id="6614" /> the payload is 18
        // bytes. No terminating zero follows, so the reader has to go by the length it is given.
        std::vector<uint8_t> payload(text.size() + 1, 0);
        std::memcpy(payload.data() + 1, text.data(), text.size());
        processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()), &callback);
        // Keeps the recorder past its own scope for values that the printed lines do not show,
        // such as enterRoomStart and groupRoomRecvTime. The next Read overwrites it, so a test
        // that compares two messages must save the first value in between.
        last = callback;
        return callback.calls;
    }

    // Runs a whole table even if rows fail: EXPECT_EQ records the mismatch and goes on. The trace
    // is tied to the loop body, so each failure carries the name of its own row and no other.
    void CheckCases(const std::vector<ReadCase>& cases) {
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(Read(c.text), c.calls);
        }
    }

    // The processor is given pointers to the session and the log, so both are declared before it.
    // Members are destroyed in reverse order, which means the processor goes first and its two
    // recorders still exist while it is torn down. Moving processor above them would break that.
    kvtest::RecordingSessionManager session;
    kvtest::RecordingLogMgr log;
    CConfMsgProcessor processor;
    kvtest::RecordingReadCallback last;
};

// A table has one test of its own, so a new message needs only a row in the table of its group;
// the test stays as it is. The rows run in the order in which they are listed.
TEST_F(ConfMsgReadTest, FrontServerReplies) {
    CheckCases(FrontCases());
}

TEST_F(ConfMsgReadTest, EnterRoomReply) {
    CheckCases(EnterRoomCases());
}

TEST_F(ConfMsgReadTest, ParticipantNotices) {
    CheckCases(ParticipantCases());
}

TEST_F(ConfMsgReadTest, StateSettingsChatAndFileNotices) {
    CheckCases(StateCases());
}

TEST_F(ConfMsgReadTest, DataItemsMixOsdAndGroupRoomNotices) {
    CheckCases(DataItemAndGroupCases());
}

TEST_F(ConfMsgReadTest, PeerDataMessages) {
    CheckCases(PeerCases());
}

// Servers and clients need not agree on the time, so the start is worked out from the server's two
// times alone: 1600 - 1000 = 600 seconds have passed, and the room began 600 seconds before the
// local now. At a local time of 10000 that gives 9400. Taking StartTime over as it stands would
// give 1000 and fail the lower bound.
TEST_F(ConfMsgReadTest, EnterRoomStartIsTheServersElapsedTimeBeforeNow) {
    // The real clock runs on during the test, so the result cannot be compared with one exact
    // second. It has to lie between the times taken before and after the call, each moved back by
    // 600.
    const int64_t before = std::time(nullptr);
    Read(
        "<cmd id=\"6601\"><Result val=\"0\" /><RoomInfo><StartTime val=\"1000\" /><CurTime val=\"1600\" />"
        "</RoomInfo></cmd>");
    const int64_t after = std::time(nullptr);
    EXPECT_GE(last.enterRoomStart, before - 600);
    EXPECT_LE(last.enterRoomStart, after - 600);

    // Without CurTime no elapsed time can be formed, so the start must be the moment of receipt
    // and not something derived from StartTime alone.
    Read("<cmd id=\"6601\"><Result val=\"0\" /><RoomInfo><StartTime val=\"1000\" /></RoomInfo></cmd>");
    // The time taken at the top of the test is still a valid lower bound, since it lies before
    // this message too. The upper bound has to be read anew, because the earlier one may already
    // be passed.
    EXPECT_GE(last.enterRoomStart, before);
    EXPECT_LE(last.enterRoomStart, std::time(nullptr));
}

// The codes 0 to 8 stand for fixed sizes, and a code outside that range falls back to 640 by 480,
// the same size as code 4. The rows 9 and -1 check both ends: a reader that used the code as a
// table index without checking it would go wrong there.
TEST_F(ConfMsgReadTest, EnterRoomVideoSizeCodes) {
    const struct {
        // Kept as text because it is pasted into the XML; this also lets -1 be sent just as it is
        // written.
        const char* code;
        const char* size;
    } sizes[] = {{"0", "VideoWidth=160 VideoHeight=120"},   {"1", "VideoWidth=176 VideoHeight=144"},
                 {"2", "VideoWidth=320 VideoHeight=240"},   {"3", "VideoWidth=352 VideoHeight=288"},
                 {"4", "VideoWidth=640 VideoHeight=480"},   {"5", "VideoWidth=704 VideoHeight=576"},
                 {"6", "VideoWidth=720 VideoHeight=576"},   {"7", "VideoWidth=1280 VideoHeight=720"},
                 {"8", "VideoWidth=1920 VideoHeight=1080"}, {"9", "VideoWidth=640 VideoHeight=480"},
                 {"-1", "VideoWidth=640 VideoHeight=480"}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.code);
        const Calls calls =
            Read(std::string("<cmd id=\"6601\"><Result val=\"0\" /><AVSetting><UseSetting val=\"1\" />"
                             "<VideoSize val=\"") +
                 s.code + "\" /></AVSetting></cmd>");
        // Must be fatal: the next line takes calls[0], which does not exist if the message was
        // dropped.
        ASSERT_EQ(calls.size(), 1u);
        // Looks for the whole video record and not just the two numbers. For code 0 the text is ",
        // {VideoWidth=160 VideoHeight=120}, {})": the closing part ties it to the argument before
        // the empty server record, and the braces on both sides rule out any further field in it.
        // The line received is printed when the search fails.
        EXPECT_NE(calls[0].find(std::string(", {") + s.size + "}, {})"), std::string::npos) << calls[0];
    }
}

TEST_F(ConfMsgReadTest, GroupRoomsCarryTheTickOfReceipt) {
    // The tick count follows the monotonic clock in whole milliseconds; here it stands still
    // between the moves of the test.
    platform::SyntheticClock clock(platform::SystemClock().monotonicUs());
    // The clock is set for the whole process, not for this processor, so it has to be in place
    // before the first tick is read and must be taken out again at the end of the test.
    platform::setClock(&clock);
    const uint32_t tick = WBASELIB::GetTickCount();
    Read("<cmd id=\"6623\"><RoomInfo><RoomID val=\"1\" /></RoomInfo></cmd>");
    // Saved now because the second Read replaces last.
    const uint32_t first = last.groupRoomRecvTime;
    // Microseconds: 1,234,000 of them are 1234 whole milliseconds, the amount by which the second
    // tick must exceed the first. As the clock stands still otherwise, the test can ask for
    // equality instead of a range.
    clock.advanceUs(1'234'000);
    Read("<cmd id=\"6623\"><RoomInfo><RoomID val=\"2\" /></RoomInfo></cmd>");
    // Done before the local clock goes out of scope, since the platform holds only a pointer to it
    // and later tests would read time through a dead object. The checks come after this line, so
    // the clock is already out when they run.
    platform::setClock(nullptr);
    EXPECT_EQ(first, tick);
    // Both sides are 32-bit unsigned, so a sum past 4294967295 wraps to a small number instead of
    // overflowing.
    EXPECT_EQ(last.groupRoomRecvTime, tick + 1234);
}

// The leave goes to the component log, not the levelled one, and before the callback runs, so
// the line stands even when the callback tears the meeting down.
TEST_F(ConfMsgReadTest, UserLeaveIsInTheComponentLogBeforeTheCallback) {
    // Takes a copy of the log at the moment of the callback. Looking at the log after ProcessMsg
    // would not do, because a line written after the callback would look the same by then. The
    // base class is called as well so that the call itself is still recorded.
    struct Leaving : kvtest::RecordingReadCallback {
        // Has to be set before the message is processed, as OnUserLeave uses it without a check.
        kvtest::LineRecordingLog* frameLog = nullptr;
        std::vector<std::string> linesAtCall;
        void OnUserLeave(uint32_t user) override {
            linesAtCall = frameLog->lines();
            kvtest::RecordingReadCallback::OnUserLeave(user);
        }
    };
    // The id as it is sent and the complete line it must give. The line prints the user as an
    // unsigned number, so -1 becomes 4294967295. The comparison is exact, including the spelling,
    // the blank and the line end, so a change to the wording in the processor has to be made here
    // too.
    const struct {
        const char* id;
        const char* line;
    } cases[] = {
        {"1002", "_CConfMsgProcessor::ProcessMsg recive userleave msg msgid=6605, userid=1002 \r\n"},
        {"-1", "_CConfMsgProcessor::ProcessMsg recive userleave msg msgid=6605, userid=4294967295 \r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A new recorder for each row, so the line of the first leave cannot count for the second.
        // Nothing hands it to the processor: it takes effect by existing while the message is
        // handled, so it must be created before ProcessMsg runs.
        kvtest::RecordingLog frameLog;
        Leaving leaving;
        leaving.frameLog = &frameLog;
        const std::string text = std::string("<cmd id=\"6605\"><UserID val=\"") + c.id + "\" /></cmd>";
        std::vector<uint8_t> payload(text.size() + 1, 0);
        std::memcpy(payload.data() + 1, text.data(), text.size());
        // Calls the processor directly instead of through Read, which always uses its own recorder
        // and could not take this callback. The payload is built in the same way, with the flag
        // byte 0 in front.
        processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()), &leaving);
        // Shows that the callback ran at all. Without it linesAtCall would be empty merely because
        // nothing was copied, and the next check would blame the log.
        ASSERT_EQ(leaving.calls.size(), 1u);
        EXPECT_EQ(leaving.linesAtCall, std::vector<std::string>{c.line});
    }
    // A leave without its user calls nothing and logs nothing.
    kvtest::RecordingLog frameLog;
    // The log line depends on the user being there: with UserID missing the message is dropped
    // before either the line or the callback. The recorder above is again a new one, so an empty
    // list speaks for this message alone.
    EXPECT_TRUE(Read("<cmd id=\"6605\" />").empty());
    EXPECT_TRUE(frameLog.lines().empty());
}

// A callback may write while it is called: the framer's lock is released before dispatch.
TEST_F(ConfMsgReadTest, CallbackMayWrite) {
    // Answers a notice by writing from inside the callback, on the same processor that is still in
    // the middle of ProcessMsg. The write uses the framer again, so with a lock held across
    // dispatch it might never return, and the test would hang rather than report a mismatch.
    struct Answering : kvtest::RecordingReadCallback {
        CConfMsgProcessor* processor = nullptr;
        // The room-wide mute is a handy trigger because it carries no fields. The arguments are
        // the user 7, the audio id 0 and the state 0.
        void OnSilentNotify() override { processor->WriteUserAudioState(7, 0, 0); }
    } answering;
    answering.processor = &processor;
    // Starts with the flag byte alone; the resize below keeps that byte and adds room for the text
    // behind it, giving the same layout as in Read.
    std::vector<uint8_t> payload{0};
    const std::string text = "<cmd id=\"6614\" />";
    payload.resize(1 + text.size());
    std::memcpy(payload.data() + 1, text.data(), text.size());
    processor.ProcessMsg(payload.data(), static_cast<uint32_t>(payload.size()), &answering);
    // Exactly one message: the answer went out during the callback, and neither Init nor the
    // reading of 6614 sent anything of its own. It is fatal because the next check takes the first
    // message sent.
    ASSERT_EQ(session.sent.size(), 1u);
    // The values 0 are written out as val="0" and not left out. That matters because a reader
    // treats a missing field differently: 6609, for instance, reports no audio state at all when
    // State is absent.
    EXPECT_EQ(session.text(0),
              "<cmd id=\"6509\"><UserID val=\"7\" /><Audio><ID val=\"0\" /><State val=\"0\" />"
              "</Audio></cmd>");
}

}  // namespace
