// A meeting window for the running meeting: every notify call is written to a call log as
// "Notify.Operation(arguments)", and a test may attach a reaction to an operation (run once,
// from inside the call) to deliver further notices while the action is still in a handler.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "core/ContainerFakes.h"
#include "core/actions/IConfMainNotify.h"
#include "core/config/ConfigRecords.h"

namespace kvtest {

// Each override turns its arguments into text and passes it to rec, which logs the call and then
// runs a waiting reaction. The text is what tests compare, so changing a field, its order or an
// operation's name here breaks their expected strings. Large records are cut down to a few fields
// or a count.
class RecordingMainNotify : public IConfMainNotify {
public:
    // Keeps a reference, so the log must outlive this object. The "Notify." prefix tells these
    // lines from those of other fakes writing to the same log.
    explicit RecordingMainNotify(CallLog& log) : log_(log) {}

    // Runs once, from inside the next call of that operation, after it is logged.
    std::map<std::string, std::function<void()>> reactions;
    // The last records passed by reference, for checks the call text leaves out.
    RoomUserInfo lastEntered;
    // A copy, so it stays readable after the caller's record is gone; the next reply overwrites
    // it.
    RemoteVideoParam lastVideoRep;

    void OnActionResult(int result, uint32_t type) override { rec("OnActionResult", join(result, type)); }
    void OnUserOnline(RoomUserInfo& u) override { rec("OnUserOnline", join(u.UserID)); }
    // The record is saved before rec runs, so a reaction attached to OnUserEnter already finds
    // this user in lastEntered.
    void OnUserEnter(RoomUserInfo& u) override {
        lastEntered = u;
        rec("OnUserEnter", join(u.UserID, narrow(u.DisplayName.c_str())));
    }
    void OnUserLeave(uint32_t u) override { rec("OnUserLeave", join(u)); }
    void OnUserAVInfoState(uint32_t u) override { rec("OnUserAVInfoState", join(u)); }
    // uint8_t is a character type, which streams print as a character; the int casts make sure a
    // byte of 1 is logged as the number 1. The other byte arguments are cast for the same reason.
    void OnUserAudioState(uint32_t u, uint8_t c, uint8_t s) override {
        rec("OnUserAudioState", join(u, int(c), int(s)));
    }
    void OnUserDataState(uint32_t u, uint8_t s) override { rec("OnUserDataState", join(u, int(s))); }
    // The bytes are named s then c here, but c then s in OnUserAudioState. Each text follows its
    // own parameter order, so an expected string for one cannot be reused for the other.
    void OnUserVideoState(uint32_t u, uint8_t s, uint8_t c) override {
        rec("OnUserVideoState", join(u, int(s), int(c)));
    }
    void OnUserVNCState(uint32_t u, uint8_t s) override { rec("OnUserVNCState", join(u, int(s))); }
    void OnUserMediaShare(uint32_t u, uint8_t a, uint8_t v) override {
        rec("OnUserMediaShare", join(u, int(a), int(v)));
    }
    void OnUserAudioOutMute(uint32_t u, uint8_t m) override { rec("OnUserAudioOutMute", join(u, int(m))); }
    // The last byte is logged too, so a test can check the old value handed over along with the
    // new one.
    void OnUserPrivateTalkState(uint32_t o, uint32_t u, uint32_t d, uint8_t s, uint8_t old) override {
        rec("OnUserPrivateTalkState", join(o, u, d, int(s), int(old)));
    }
    // Takes the record by value and logs four of its fields under the operation's odd spelling,
    // which expected strings and reaction keys must repeat exactly.
    void OnProprcessUserPrivateTalkState(PRIVATETALKINFO i) override {
        rec("OnProprcessUserPrivateTalkState", join(i.OptUserID, i.UserID, i.DstUserID, int(i.State)));
    }
    void OnUserUpdateInfo(const RoomUserInfo& u) override {
        rec("OnUserUpdateInfo", join(u.UserID, narrow(u.DisplayName.c_str())));
    }
    void OnUserWBMarkState(uint32_t u, uint8_t s) override { rec("OnUserWBMarkState", join(u, int(s))); }
    void OnAllowAllWBMarkState(int s) override { rec("OnAllowAllWBMarkState", join(s)); }
    void OnCloseShareMediaPage() override { rec("OnCloseShareMediaPage"); }
    void OnSyncShareMediaPlayInfo(wchar_t* c, wchar_t* t, int s) override {
        rec("OnSyncShareMediaPlayInfo", join(narrow(c), narrow(t), s));
    }
    void OnSetRoomMode(uint8_t m) override { rec("OnSetRoomMode", join(int(m))); }
    void OnSetRoomLock(uint8_t l) override { rec("OnSetRoomLock", join(int(l))); }
    void OnSetRoomRecord(uint8_t e) override { rec("OnSetRoomRecord", join(int(e))); }
    // The font is logged just as present or null, so its contents are not compared. The text is
    // narrowed to fit the log's plain strings.
    void OnChatMsg(uint32_t s, uint32_t d, uint32_t c, const wchar_t* t, tagLOGFONTW* f, int p) override {
        rec("OnChatMsg", join(s, d, c, narrow(t), f ? "font" : "null", p));
    }
    void OnMeetingCharNotify(std::wstring t, int r, uint32_t c) override {
        rec("OnMeetingCharNotify", join(narrow(t.c_str()), r, c));
    }
    // The window positions are reduced to their count: two layouts with the same mode, count and
    // last flag give the same line.
    void OnWndState(RoomWndState& s, const std::list<RECORD_VIDEOITEMPOS>& v, int8_t f) override {
        rec("OnWndState", join(int(s.Mode), v.size(), int(f)));
    }
    void OnVNCControlState(uint32_t s, uint32_t d, uint8_t st) override {
        rec("OnVNCControlState", join(s, d, int(st)));
    }
    // Logs how many capture and playback devices came, not which ones; a test that needs the
    // devices has to look elsewhere.
    void OnAudioParamRep(uint32_t s, uint32_t d, RemoteAudioParam& p) override {
        rec("OnAudioParamRep", join(s, d, p.CapDevices.size(), p.PlayDevices.size()));
    }
    // Copied before the call is logged, so both a reaction and a later check can read the items
    // that the text only counts.
    void OnVideoParamRep(uint32_t s, uint32_t d, RemoteVideoParam& p) override {
        lastVideoRep = p;
        rec("OnVideoParamRep", join(s, d, p.Items.size()));
    }
    void OnCameraParamRep(uint32_t s, uint32_t d, std::list<RemoteCameraParam>& p) override {
        rec("OnCameraParamRep", join(s, d, p.size()));
    }
    void OnKnockUserNotify(uint32_t u, const wchar_t* n, int8_t o) override {
        rec("OnKnockUserNotify", join(u, narrow(n), int(o)));
    }
    // Both the id and the name are references the callee could change; they are just read here, so
    // the caller's values stay as they were.
    void OnSendFileNotify(uint32_t s, _GUID& g, std::wstring& n, uint32_t size, uint32_t check, uint16_t app,
                          std::string& link) override {
        rec("OnSendFileNotify", join(s, guidText(g), narrow(n.c_str()), size, check, app, link));
    }
    void OnTransDataFileStatus(uint32_t s, uint32_t d, _GUID& g, uint8_t st) override {
        rec("OnTransDataFileStatus", join(s, d, guidText(g), int(st)));
    }
    // One field from each record is enough to show that the right pair arrived; the remaining
    // fields go unchecked.
    void OnAVMixParamRep(const AudioMixParam& a, const VideoMixParam& v) override {
        rec("OnAVMixParamRep", join(a.EncoderID, v.Width));
    }
    void OnSysMsg(int t, const wchar_t* text) override { rec("OnSysMsg", join(t, narrow(text))); }
    void OnStartQuickRollCall(uint32_t s, const _GUID& g, uint32_t d) override {
        rec("OnStartQuickRollCall", join(s, guidText(g), d));
    }
    void OnStopQuickRollCall(uint32_t s, const _GUID& g) override {
        rec("OnStopQuickRollCall", join(s, guidText(g)));
    }
    void OnAckQuickRollCall(uint32_t s, uint32_t d, const _GUID& g) override {
        rec("OnAckQuickRollCall", join(s, d, guidText(g)));
    }
    void OnUserRight(uint32_t u, uint8_t r) override { rec("OnUserRight", join(u, int(r))); }
    void OnReqChairRightRet(uint8_t r, int res) override { rec("OnReqChairRightRet", join(int(r), res)); }
    void OnRoomEnableChat(int8_t e) override { rec("OnRoomEnableChat", join(int(e))); }
    void OnRoomEnableP2PChat(int8_t e) override { rec("OnRoomEnableP2PChat", join(int(e))); }
    void OnRoomEnablePubChat(int8_t e) override { rec("OnRoomEnablePubChat", join(int(e))); }
    void OnRoomEnableSendFile(int8_t e) override { rec("OnRoomEnableSendFile", join(int(e))); }
    void OnUserEnableChat(uint32_t u, int8_t e) override { rec("OnUserEnableChat", join(u, int(e))); }
    void OnVideoPollPreNotify(uint32_t s, uint32_t u, uint8_t m, uint32_t r) override {
        rec("OnVideoPollPreNotify", join(s, u, int(m), r));
    }
    void OnOSDParamNoitfy(const VideoOSDParam& p) override {
        rec("OnOSDParamNoitfy", join(p.DateTimePos, p.UserNamePos));
    }
    void OnSilentNotify() override { rec("OnSilentNotify"); }
    void OnUserKicked(uint32_t u) override { rec("OnUserKicked", join(u)); }
    void OnCloseRoom(int r) override { rec("OnCloseRoom", join(r)); }
    void OnWillCloseRoom(int r) override { rec("OnWillCloseRoom", join(r)); }
    // The vote itself is left out of the line, so a test sees who started it but cannot check its
    // contents here.
    void OnStartVote(uint32_t s, const CVoteInfo&) override { rec("OnStartVote", join(s)); }
    void OnStopVote(uint32_t s, uint32_t v) override { rec("OnStopVote", join(s, v)); }
    void OnCloseVote(uint32_t s, uint32_t v) override { rec("OnCloseVote", join(s, v)); }
    void OnBrdVoteResult(uint32_t s, const CVoteInfo&) override { rec("OnBrdVoteResult", join(s)); }
    void OnVoteResult(uint32_t s, uint32_t v, int8_t g, const std::list<VoteItemResult>& r) override {
        rec("OnVoteResult", join(s, v, int(g), r.size()));
    }
    // A null pointer becomes the word null instead of being dereferenced, so a test can tell a
    // forwarded null from a real item. The item's id and name are not logged.
    void OnAddFile(const WFILELISTITEM* i) override { rec("OnAddFile", i ? "item" : "null"); }
    void OnDelFile(const _GUID* g) override { rec("OnDelFile", g ? guidText(*g) : "null"); }
    void OnAddDir(const WFILELISTITEM* i) override { rec("OnAddDir", i ? "item" : "null"); }
    void OnDelDir(const _GUID* g) override { rec("OnDelDir", g ? guidText(*g) : "null"); }
    // The result is logged whatever its value, so accepted and refused renames both show up and
    // differ in the last argument.
    void OnRenameRep(const _GUID& g, const wchar_t* n, uint16_t r) override {
        rec("OnRenameRep", join(guidText(g), narrow(n), r));
    }
    void OnMoveFileRep(const _GUID& g, const _GUID& t, uint16_t r) override {
        rec("OnMoveFileRep", join(guidText(g), guidText(t), r));
    }
    void OnCreateGroupRoomMsg(const std::list<GroupRoomInfo>& r) override {
        rec("OnCreateGroupRoomMsg", join(r.size()));
    }
    void OnUserGroupStateMsg(uint32_t u, uint8_t s) override { rec("OnUserGroupStateMsg", join(u, int(s))); }
    // Of the room record just the RoomID is kept, placed between the two plain arguments.
    void OnUserEnterGroupRoomRep(uint32_t s, const GroupRoomInfo& r, uint8_t right) override {
        rec("OnUserEnterGroupRoomRep", join(s, r.RoomID, int(right)));
    }
    void OnUserEnterMainRoomRep(uint32_t s) override { rec("OnUserEnterMainRoomRep", join(s)); }
    // The list is counted and left unchanged, although the reference would allow edits.
    void OnCloseGroupRoomMsg(std::list<uint32_t>& ids) override {
        rec("OnCloseGroupRoomMsg", join(ids.size()));
    }
    void OnSessionReconnecting(uint16_t s) override { rec("OnSessionReconnecting", join(s)); }
    void OnSessionReconnected(uint16_t s) override { rec("OnSessionReconnected", join(s)); }
    void OnSessionClosed(uint16_t s) override { rec("OnSessionClosed", join(s)); }

    // The core calls none of these.
    void OnMainRoomUserOnline(RoomUserInfo&) override { rec("OnMainRoom*"); }
    // The main-room calls share one text without arguments. It does not say which one came, but
    // any of them spoils an exact comparison of the log. A reaction stored under "OnMainRoom*"
    // would run on whichever comes first.
    void OnMainRoomUserEnter(RoomUserInfo&) override { rec("OnMainRoom*"); }
    void OnMainRoomUserLeave(uint32_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserAVInfoState(uint32_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserAudioState(uint32_t, uint8_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserDataState(uint32_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserVideoState(uint32_t, uint8_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserAudioOutMute(uint32_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserPrivateTalkState(uint32_t, uint32_t, uint32_t, uint8_t, uint8_t) override {
        rec("OnMainRoom*");
    }
    void OnMainRoomUserRight(uint32_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserEnableChat(uint32_t, int8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserGroupStateMsg(uint32_t, uint8_t) override { rec("OnMainRoom*"); }
    void OnMainRoomUserUpdateInfo(const RoomUserInfo&) override { rec("OnMainRoom*"); }
    void OnMainRoomUserKicked(uint32_t) override { rec("OnMainRoom*"); }
    void OnMainRoomCloseRoom(int) override { rec("OnMainRoom*"); }
    void OnMainRoomChatMsg(uint32_t, uint32_t, uint32_t, const wchar_t*, tagLOGFONTW*, int) override {
        rec("OnMainRoom*");
    }
    void OnMainRoomSysMsg(int, const wchar_t*) override { rec("OnMainRoom*"); }

    // The null check is needed because building a std::string from a null pointer is undefined
    // behaviour.
    void OnModifyMeetingName(const char* name) override { rec("OnModifyMeetingName", name ? name : "null"); }
    void OnVncHostNotify(uint32_t code) override { rec("OnVncHostNotify", std::to_string(code)); }

private:
    // The line is added before the reaction runs, so nested calls appear after the one that caused
    // them: a reaction on OnUserEnter that triggers OnUserLeave logs enter, then leave. Reactions
    // are looked up by the bare operation name, without the prefix or arguments.
    void rec(const std::string& op, const std::string& args = "") {
        log_.add("Notify." + op + "(" + args + ")");
        auto it = reactions.find(op);
        if (it == reactions.end()) return;
        // Moved into a local because the erase below destroys the stored function, which must stay
        // alive while it runs.
        std::function<void()> reaction = std::move(it->second);
        // Erased before the call, so if the reaction causes the same operation again, that call is
        // logged but does not start the reaction a second time. The reaction may also store a new
        // one under the same name, which a later erase would delete.
        reactions.erase(it);
        // Runs on the caller's stack, so the notify call does not return until the reaction has
        // finished. An empty function stored in the map would throw std::bad_function_call here.
        reaction();
    }
    // Not owned; lines from this window and from other users of the log keep their common order.
    CallLog& log_;
};

}  // namespace kvtest
