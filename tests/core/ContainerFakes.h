// Recording fakes of every component the data container creates, a component factory that
// makes them by class id, and a component log that keeps its lines. Each fake writes the
// calls it receives, with their arguments, into one shared call log, and counts its
// references so that a test can tell that every reference was given back exactly once.
// Main thread only, like the container.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/IVncHostMP.h"
#include "interfaces/IVncViewMP.h"
#include "interfaces/IAVDevManager.h"
#include "interfaces/IAudioDevice.h"
#include "interfaces/IVideoDevice.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/IMultiAVMP.h"
#include "core/container/ConfEventSink.h"
#include "core/container/OptionalComponents.h"
#include "core/RecordingSessionManager.h"
#include "interfaces/IFileManager.h"
#include "keystone/framework/ComponentFactory.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/framework/FrameworkIds.h"
#include "keystone/framework/IWLog.h"
#include "support/RecordingFrameLog.h"
#include "keystone/wnetwork/IWNetwork.h"
#include "interfaces/IScreenPaint.h"
#include "interfaces/IWMultiWhiteBoard.h"

namespace kvtest {

// Every call, in order, as "Component.Operation(arguments)".
class CallLog {
public:
    // Takes the text by value and moves it in, so the strings that the fakes build for each call
    // are not copied again. The fakes share one log, so the order here is the order of calls
    // across components.
    void add(std::string call) { calls_.push_back(std::move(call)); }
    // Returns the live list, not a snapshot: a later add() or clear() changes what the caller sees
    // and can invalidate references to its elements. Copy it to compare before and after.
    const std::vector<std::string>& all() const { return calls_; }
    // The calls that begin with `prefix`, in order.
    std::vector<std::string> only(const std::string& prefix) const {
        // The matches are copied, so the result stays valid after clear().
        std::vector<std::string> out;
        // A call shorter than the prefix does not match, and an empty prefix matches every call.
        // The prefix "VideoDevice0." also selects the calls of that device's preview, whose name
        // is "VideoDevice0.Preview".
        for (const auto& c : calls_)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    // Compares the whole text, arguments and parentheses included: "MultiAVMP.Logout()" is found
    // where "MultiAVMP.Logout" is not. Use only() to search by the beginning.
    bool has(const std::string& call) const {
        for (const auto& c : calls_)
            if (c == call) return true;
        return false;
    }
    // Drops the calls but keeps the names, so objects registered before the clear still appear by
    // name in later calls.
    void clear() { calls_.clear(); }

    // Names the objects that appear as arguments.
    void name(const void* object, std::string name) { names_[object] = std::move(name); }
    // Looks objects up by address, so the pointer passed here has to equal the one given to
    // name(). A null pointer gives "null" and an address nobody registered gives "?".
    std::string nameOf(const void* object) const {
        if (!object) return "null";
        // Uses find() because operator[] would add an empty name for an unknown address, and
        // cannot be used in a const method.
        auto it = names_.find(object);
        return it == names_.end() ? "?" : it->second;
    }
    // A notify record as the event sink fills it: "notify(<id>)", or "zero" when empty.
    static std::string notify(const WBASE_NOTIFY* n) {
        // A missing record reads "null", which keeps it apart from a record that was passed but
        // holds nothing, read as "zero".
        if (!n) return "null";
        // All four fields must be 0 for "zero"; a record with only its message id set goes on to
        // the check below.
        if (n->mode == 0 && n->target == 0 && n->msgId == 0 && n->user == 0) return "zero";
        std::ostringstream s;
        // The message id is printed in either case. An id of 12 gives "notify(12)" when the record
        // leads to the sink, and "notify(12,not the sink's)" when it does not.
        s << "notify(" << n->msgId;
        // The record counts as the sink's when it is in function mode, targets
        // CConfEventSink::OnMsgCallback and carries a user value. That value is only tested for
        // being non-zero; which sink it belongs to is not checked.
        if (n->mode != WBASELIB::kNotifyFunction ||
            n->target != reinterpret_cast<uint64_t>(&CConfEventSink::OnMsgCallback) || n->user == 0)
            s << ",not the sink's";
        s << ")";
        return s.str();
    }

private:
    std::vector<std::string> calls_;
    std::map<const void*, std::string> names_;
};

// Turns each wide character into one char, with '?' for anything from 128 up, so log lines stay
// plain ASCII and keep the length of the text. A null pointer gives the word "null".
inline std::string narrow(const wchar_t* text) {
    if (!text) return "null";
    std::string out;
    for (; *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

// Prints only Data1 and Data2, enough to tell test ids apart in a log line: Data1 0x1a2b and Data2
// 0x3c give "00001a2b-003c". Ids that differ only in their later parts read the same, so a test
// needs ids that differ in the first two.
inline std::string guidText(const _GUID& g) {
    char buffer[48];
    // The text takes 8 + 1 + 4 characters and the terminator, 14 in all, so the 48 bytes are never
    // filled.
    std::snprintf(buffer, sizeof buffer, "%08x-%04x", g.Data1, g.Data2);
    return buffer;
}

// The reference count of one fake. Creation hands out one reference.
template <class Iface>
class Fake : public Iface {
public:
    // Keeps a reference to the log, which therefore has to outlive the fake. The body uses name_
    // because the parameter has already been moved from.
    Fake(CallLog& log, std::string name, const _GUID& iid) : log_(log), name_(std::move(name)), iid_(iid) {
        // Registers the address of the interface part, the pointer that QueryInterface hands out,
        // so that the fake is recognised when it is passed as an argument to another component.
        log_.name(static_cast<Iface*>(this), name_);
    }
    virtual ~Fake() = default;

    // Answers the fake's own interface and IUnknown with the same pointer and leaves every other
    // id to QueryOther().
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        // Nothing can be written through a null out pointer, so this comes before the result is
        // cleared. After that, a refused query leaves the caller with null.
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == iid_ || iid == IID_IUnknown) {
            *out = static_cast<Iface*>(this);
            // The caller owns the reference added here and must give it back with Release().
            AddRef();
            return S_OK;
        }
        // An override that accepts the id has to set *out and add the reference itself; nothing is
        // added here.
        return QueryOther(iid, out);
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    // Never deletes the object, even at zero: the factory owns the memory, so a test can still
    // read the counts afterwards. A call at zero leaves refs at 0 and sets overReleased for good.
    // After creation and one AddRef, two releases bring refs from 2 to 0, and a third sets the
    // flag.
    uint32_t Release() override {
        // Counted before the check, so releases includes the surplus calls too.
        ++releases;
        if (refs <= 0) {
            overReleased = true;
            return 0;
        }
        return uint32_t(--refs);
    }

    // Starts at 1 for the reference that creation hands out; TestFactory::CreateComponent gives
    // that one back after its query.
    int refs = 1;
    int releases = 0;
    bool overReleased = false;
    // Results of operations by name; S_OK for the others.
    std::map<std::string, HRESULT> results;
    const std::string& name() const { return name_; }

protected:
    // Hook for fakes that answer a second interface. *out is already null when this is called, so
    // refusing needs no more than the return value.
    virtual HRESULT QueryOther(const _GUID& /*iid*/, void** /*out*/) { return E_NOINTERFACE; }
    // Logs the call and answers its result.
    HRESULT rec(const std::string& op, const std::string& args = "") {
        log_.add(name_ + "." + op + "(" + args + ")");
        auto it = results.find(op);
        return it == results.end() ? S_OK : it->second;
    }
    // Gives the registered name of an object passed as an argument, so a log line shows which
    // component was handed over and not an address that changes from run to run.
    std::string nm(const void* p) const { return log_.nameOf(p); }
    CallLog& log_;

private:
    std::string name_;
    _GUID iid_;
};

// Streams the values with commas between them: join(3, 640) gives "3,640" and join() an empty
// string. Callers cast 8-bit values to int, since a stream prints those as characters, and replace
// null strings before they get here.
template <class... A>
std::string join(A... a) {
    std::ostringstream s;
    // Is 0 only for the first value, which is what leaves out the leading comma. The fold over the
    // comma operator runs from left to right, so the arguments keep their order.
    int i = 0;
    ((s << (i++ ? "," : "") << a), ...);
    return s.str();
}

// Device names and play sources behave like real state that a test can set and read. Most other
// operations are only logged and answer the result chosen for them.
class FakeAudioDevice : public Fake<IAudioDevice> {
public:
    FakeAudioDevice(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IAudioDevice) {}

    std::vector<std::wstring> capNames;
    std::vector<std::wstring> playNames;
    // The first source gets id 100, the next 101. AddSource answers 0 for failure, so ids must not
    // start there.
    uint32_t nextSource = 100;
    std::set<uint32_t> sources;  // play sources that exist

    // The counts are not logged, so asking for them adds nothing to the call list a test compares.
    int GetCapDevicesCount() override { return int(capNames.size()); }
    HRESULT GetCapDeviceInfo(int index, wchar_t* name, uint32_t capacity) override {
        return copyName(capNames, index, name, capacity);
    }
    int GetPlayDevicesCount() override { return int(playNames.size()); }
    HRESULT GetPlayDeviceInfo(int index, wchar_t* name, uint32_t capacity) override {
        return copyName(playNames, index, name, capacity);
    }
    int GetEncoderCount() override { return 0; }
    HRESULT GetEncoderInfo(int, int*, int*, wchar_t*, uint32_t) override { return rec("GetEncoderInfo"); }
    HRESULT StartCapture(int device) override { return rec("StartCapture", join(device)); }
    HRESULT StopCapture() override { return rec("StopCapture"); }
    HRESULT StartPlay(int device) override { return rec("StartPlay", join(device)); }
    HRESULT StopPlay() override { return rec("StopPlay"); }
    HRESULT AddCapDataSink(IAudioDataSink*, uint64_t) override { return rec("AddCapDataSink"); }
    HRESULT RemoveCapDataSink(IAudioDataSink*) override { return rec("RemoveCapDataSink"); }
    HRESULT AddPlayDataSink(IAudioDataSink*, uint64_t) override { return rec("AddPlayDataSink"); }
    HRESULT RemovePlayDataSink(IAudioDataSink*) override { return rec("RemovePlayDataSink"); }
    HRESULT GetPlayDataFormat(tWAVEFORMATEX*) override { return rec("GetPlayDataFormat"); }
    // Reads the value by its size: 1 means an int8_t, any other size an int. The pointer must
    // therefore be valid, and a size other than 1 must cover a whole int. An int8_t of -1 set for
    // id 5 is logged as "SetParam(5,-1,1)".
    HRESULT SetParam(int id, void* value, int size) override {
        const int v = size == 1 ? int(*static_cast<int8_t*>(value)) : *static_cast<int*>(value);
        return rec("SetParam", join(id, v, size));
    }
    // Answers without writing to the buffer, so the caller's variable keeps the value it had
    // before the call. The other getters here that take out pointers and only log do the same.
    HRESULT GetParam(int, void*, int) override { return rec("GetParam"); }
    // The source exists only if the logged call succeeds. With results["AddSource"] set to a
    // failure the answer is 0, sources stays as it was and no id is used up.
    uint32_t AddSource(_AudioSourceType kind, const tWAVEFORMATEX* format) override {
        const bool fail = FAILED(rec("AddSource", join(int(kind), format ? "format" : "null")));
        if (fail) return 0;
        sources.insert(nextSource);
        return nextSource++;
    }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return rec("SetSyncTime"); }
    // The source is erased before the result is looked up, so it is gone even when a test makes
    // this operation fail. An unknown id changes nothing but is still logged.
    HRESULT RemoveSource(uint32_t source) override {
        sources.erase(source);
        return rec("RemoveSource", join(source));
    }
    int SourceIsExist(uint32_t source) override { return sources.count(source) ? 1 : 0; }
    HRESULT WriteSource(uint32_t, uint8_t*, uint32_t) override { return rec("WriteSource"); }
    HRESULT SetSourceVolume(uint32_t, int) override { return rec("SetSourceVolume"); }
    HRESULT GetSourceVolume(uint32_t, int*, int*, int*) override { return rec("GetSourceVolume"); }
    HRESULT GetSourceEnergy(uint32_t, int*, int*, int*) override { return rec("GetSourceEnergy"); }
    HRESULT GetCapEnergy(int*, int*, int*) override { return rec("GetCapEnergy"); }
    HRESULT GetPlayEnergy(int*, int*, int*) override { return rec("GetPlayEnergy"); }
    HRESULT SetCapVolume(int v) override { return rec("SetCapVolume", join(v)); }
    HRESULT GetCapVolume(int*, int*, int*) override { return rec("GetCapVolume"); }
    HRESULT SetPlayVolume(int v) override { return rec("SetPlayVolume", join(v)); }
    HRESULT GetPlayVolume(int*, int*, int*) override { return rec("GetPlayVolume"); }
    // Without the cast the int8_t would be streamed as a character, and 0 would put a null byte in
    // the log line.
    HRESULT SetCapMute(int8_t m) override { return rec("SetCapMute", join(int(m))); }
    HRESULT GetCapMute(int8_t*) override { return rec("GetCapMute"); }
    HRESULT SetPlayMute(int8_t m) override { return rec("SetPlayMute", join(int(m))); }
    HRESULT GetPlayMute(int8_t*) override { return rec("GetPlayMute"); }
    HRESULT SetCapInputType(uint32_t t) override { return rec("SetCapInputType", join(t)); }
    HRESULT GetCapInputType(uint32_t*) override { return rec("GetCapInputType"); }
    HRESULT SetPlayLocal(int8_t) override { return rec("SetPlayLocal"); }
    HRESULT GetPlayLocal(int8_t*) override { return rec("GetPlayLocal"); }
    HRESULT SetPlaySoftMute(int8_t) override { return rec("SetPlaySoftMute"); }
    HRESULT GetPlaySoftMute(int8_t*) override { return rec("GetPlaySoftMute"); }
    HRESULT SetAudioEngine(int kind) override { return rec("SetAudioEngine", join(kind)); }
    HRESULT StartAudioDevice(int c, int p) override { return rec("StartAudioDevice", join(c, p)); }
    HRESULT StopAudioDevice() override { return rec("StopAudioDevice"); }
    HRESULT AddRawCapDataSink(IAudioDataSink*, uint64_t) override { return rec("AddRawCapDataSink"); }
    HRESULT RemoveRawCapDataSink(IAudioDataSink*) override { return rec("RemoveRawCapDataSink"); }
    HRESULT GetRawDataFormat(tWAVEFORMATEX*) override { return rec("GetRawDataFormat"); }

private:
    // Writes at most `capacity` characters, as the device does; E_INVALIDARG for no such device.
    static HRESULT copyName(const std::vector<std::wstring>& names, int index, wchar_t* out,
                            uint32_t capacity) {
        // The negative test has to come before the conversion to size_t, which would turn -1 into
        // a huge index. A capacity of 0 is refused because there would be no room for the
        // terminator and capacity - 1 below would wrap around.
        if (index < 0 || size_t(index) >= names.size() || !out || capacity == 0) return E_INVALIDARG;
        const std::wstring& n = names[size_t(index)];
        // Leaves one place for the terminator: "Microphone" has 10 characters, so a capacity of 8
        // copies 7 and gives "Microph". The type is spelled out because size_t and uint32_t differ
        // and std::min could not deduce one.
        const size_t count = std::min<size_t>(n.size(), capacity - 1);
        std::wmemcpy(out, n.data(), count);
        out[count] = L'\0';
        return S_OK;
    }
};

// Serves in two roles: the factory makes it as a component of its own, logged as "RemoteRender",
// and each FakeVideoDevice holds one as its preview.
class FakeVideoRenderManager : public Fake<IVideoRenderManager> {
public:
    FakeVideoRenderManager(CallLog& log, std::string name)
        : Fake(log, std::move(name), IID_IVideoRenderManager) {}

    // Answers id 1 for every render, whatever result is set for "AddRender". The notify record is
    // not kept, so no message ever comes from this fake.
    uint32_t AddRender(void*, WBASE_NOTIFY*) override {
        rec("AddRender");
        return 1;
    }
    HRESULT SetSyncTime(uint32_t, IPlaySyncTime*) override { return rec("SetSyncTime"); }
    HRESULT RemoveRender(uint32_t) override { return rec("RemoveRender"); }
    HRESULT Write(uint32_t, uint8_t*, uint32_t) override { return rec("Write"); }
    HRESULT SetRenderPos(uint32_t, tagRECT*) override { return rec("SetRenderPos"); }
    HRESULT Show(uint32_t, int8_t) override { return rec("Show"); }
    HRESULT ShowText(uint32_t, const wchar_t*) override { return rec("ShowText"); }
    HRESULT OnDraw(uint32_t) override { return rec("OnDraw"); }
    HRESULT SavePicture(uint32_t, const wchar_t*) override { return rec("SavePicture"); }
    HRESULT GetState(uint32_t, VideoRender_State*) override { return rec("GetState"); }
    HRESULT ShowText2(uint32_t, const wchar_t*, uint32_t, int, int, int, int) override {
        return rec("ShowText2");
    }
    HRESULT ShowText3(uint32_t, int, const wchar_t*, uint32_t, int, int, int, int) override {
        return rec("ShowText3");
    }
    HRESULT SetDisplayMode(uint32_t, int) override { return rec("SetDisplayMode"); }
    HRESULT ReadLastFrame(uint32_t, uint8_t*, uint32_t*) override { return rec("ReadLastFrame"); }
    HRESULT SetRawDataCallback(uint32_t, void*, VideoRenderRawDataCallback) override {
        return rec("SetRawDataCallback");
    }
    HRESULT SetRenderWnd(uint32_t, void*) override { return rec("SetRenderWnd"); }
    HRESULT GetRenderPos(uint32_t, tagRECT*) override { return rec("GetRenderPos"); }
    HRESULT GetRenderWinPos(uint32_t, tagRECT*) override { return rec("GetRenderWinPos"); }
};

// Lists the 15 fields in a fixed order, capture settings first and encoder settings after them, so
// the frame rate appears twice: fourth for the capture, eleventh for the encoder. StartCapture and
// SetParam share this text, which lets a test compare their arguments directly.
inline std::string captureText(const Video_CapEnc_Param* v) {
    if (!v) return "null";
    return join(v->DevIndex, v->Width, v->Height, v->FrameRate, v->VideoInput, v->VideoStandard,
                int(v->Denoise), int(v->VSlip), v->Encoder.CodecType, v->Encoder.EncoderMode,
                v->Encoder.FrameRate, v->Encoder.Quality, v->Encoder.Quality2, v->Encoder.Bitrate,
                v->Encoder.KeyFrameInterval);
}

// A video device; it answers IID_IVideoRenderManager with its local preview.
class FakeVideoDevice : public Fake<IVideoDevice> {
public:
    // The name is copied into the base and not moved, because the preview's name is built from it
    // afterwards: "VideoDevice0" gets "VideoDevice0.Preview".
    FakeVideoDevice(CallLog& log, std::string name, int cameras)
        : Fake(log, name, IID_IVideoDevice), preview(log, name + ".Preview"), cameras(cameras) {}

    // Part of the device and not created by the factory. Its count starts at 1 for the device
    // itself, which never releases it, so it is back at 1 once the users have let go.
    FakeVideoRenderManager preview;
    // Set by a test to make the device refuse the render interface, as a device without a local
    // preview.
    bool previewMissing = false;
    int cameras;  // what GetCapDevicesCount answers

    int GetCapDevicesCount() override { return cameras; }
    HRESULT GetCapDeviceInfo(int, wchar_t*, uint32_t) override { return rec("GetCapDeviceInfo"); }
    // Logged under a name of its own, so that the log and the results map can tell this overload
    // from the one above.
    HRESULT GetCapDeviceInfo(VideoCapDeviceInfo*, uint32_t) override { return rec("GetCapDeviceInfo2"); }
    HRESULT NotifyCapDeviceChange() override { return rec("NotifyCapDeviceChange"); }
    HRESULT StartCapture(Video_CapEnc_Param* p) override { return rec("StartCapture", captureText(p)); }
    HRESULT StopCapture() override { return rec("StopCapture"); }
    HRESULT AddDataSink(IVideoDataSink*, uint64_t) override { return rec("AddDataSink"); }
    HRESULT RemoveDataSink(IVideoDataSink*) override { return rec("RemoveDataSink"); }
    HRESULT SetParam(const Video_CapEnc_Param* p) override { return rec("SetParam", captureText(p)); }
    HRESULT GetParam(Video_CapEnc_Param*) override { return rec("GetParam"); }
    HRESULT ShowPropertyPage(void*) override { return rec("ShowPropertyPage"); }
    HRESULT ShowConfigPage(void*) override { return rec("ShowConfigPage"); }
    HRESULT ShowCrossbar(void*) override { return rec("ShowCrossbar"); }
    int GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int, wchar_t*, uint32_t, int*) override { return rec("GetVideoInputInfo"); }
    HRESULT GetVideoColor(int, long*) override { return rec("GetVideoColor"); }
    HRESULT SetVideoColor(int, int) override { return rec("SetVideoColor"); }
    HRESULT SetVideoInput(uint32_t, int, int8_t) override { return rec("SetVideoInput"); }
    HRESULT SetText(const wchar_t*) override { return rec("SetText"); }
    HRESULT SetText2(const wchar_t*, uint32_t, int, int, int, int) override { return rec("SetText2"); }
    HRESULT SetText3(int, const wchar_t*, uint32_t, int, int, int, int) override { return rec("SetText3"); }
    HRESULT Enable(int8_t e) override { return rec("Enable", join(int(e))); }
    HRESULT WriteVideoSample(double, uint8_t*, long) override { return rec("WriteVideoSample"); }
    HRESULT AdjustVideoParamByWndSize(uint16_t, uint16_t) override {
        return rec("AdjustVideoParamByWndSize");
    }
    HRESULT SetHwAccParam(HWAccParamType, const void*, int) override { return rec("SetHwAccParam"); }

protected:
    // Hands out the embedded preview as the device's second interface.
    HRESULT QueryOther(const _GUID& iid, void** out) override {
        if (iid != IID_IVideoRenderManager || previewMissing) return E_NOINTERFACE;
        *out = static_cast<IVideoRenderManager*>(&preview);
        // The reference goes to the preview's own count, not the device's, so the caller must
        // release it through the pointer received here. Releasing the device instead would leave
        // both counts wrong.
        preview.AddRef();
        return S_OK;
    }
};

// Reports no audio or video devices; the lists that tests set up belong to FakeAudioDevice and
// FakeVideoDevice.
class FakeAVDevManager : public Fake<IAVDevManager> {
public:
    FakeAVDevManager(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IAVDevManager) {}
    HRESULT AddAudioPlugin(IAVPlugin*, wchar_t*) override { return rec("AddAudioPlugin"); }
    HRESULT AddVideoPlugin(IAVPlugin*, wchar_t*) override { return rec("AddVideoPlugin"); }
    HRESULT RemoveAudioPlugin(IAVPlugin*) override { return rec("RemoveAudioPlugin"); }
    HRESULT RemoveVideoPlugin(IAVPlugin*) override { return rec("RemoveVideoPlugin"); }
    int GetAudioCapDevCount() override { return 0; }
    HRESULT GetAudioCapDevInfo(int, wchar_t*, uint32_t) override { return rec("GetAudioCapDevInfo"); }
    int GetVideoCapDevCount() override { return 0; }
    HRESULT GetVideoCapDevInfo(int, wchar_t*, uint32_t) override { return rec("GetVideoCapDevInfo"); }
    int GetVideoCapDevInfo(VideoCapDeviceInfo*, uint32_t) override { return 0; }
    HRESULT NotifyCapDeviceChange() override { return rec("NotifyCapDeviceChange"); }
};

class FakeMultiAVMP : public Fake<IMultiAVMP> {
public:
    FakeMultiAVMP(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IMultiAVMP) {}
    // Set by a test; GetMixerUserID hands it out.
    uint32_t mixerUserId = 0;

    // Logs the three components by their registered names, so a test sees whether the right ones
    // were connected and in the right order. One that is not registered reads "?".
    HRESULT Initialize(IUnknown* a, IUnknown* r, IUnknown* s) override {
        return rec("Initialize", join(nm(a), nm(r), nm(s)));
    }
    // The meeting id is shortened by guidText and the notify record is judged by CallLog::notify.
    // Without a link and with an empty record, a line ends in ",null,zero)".
    HRESULT Login(const _GUID& meeting, uint32_t user, uint32_t check, uint16_t app, const char* link,
                  WBASE_NOTIFY* notify) override {
        return rec("Login",
                   join(guidText(meeting), user, check, app, link ? link : "null", CallLog::notify(notify)));
    }
    HRESULT Logout() override { return rec("Logout"); }
    HRESULT AddSource(uint8_t type, uint8_t id, IUnknown* source) override {
        return rec("AddSource", join(int(type), int(id), nm(source)));
    }
    HRESULT RemoveSource(uint8_t type, uint8_t id) override {
        return rec("RemoveSource", join(int(type), int(id)));
    }
    HRESULT RemoveAllSource() override { return rec("RemoveAllSource"); }
    HRESULT EnableAutoAdjust(uint8_t type, uint8_t id, int8_t on) override {
        return rec("EnableAutoAdjust", join(int(type), int(id), int(on)));
    }
    // The inner join makes the limits part of one flat list: source 1 with 640, 480, 15 and 300 is
    // logged as "SetVideoSourceMaxParam(1,640,480,15,300)". Without limits it is
    // "SetVideoSourceMaxParam(1,null)".
    HRESULT SetVideoSourceMaxParam(uint8_t id, const VideoMaxParam* p) override {
        return rec(
            "SetVideoSourceMaxParam",
            join(int(id), p ? join(p->MaxWidth, p->MaxHeight, p->MaxFrameRate, p->MaxBitrate) : "null"));
    }
    HRESULT EnableSend(uint8_t, uint8_t, int8_t) override { return rec("EnableSend"); }
    HRESULT StartRecvMedia(uint32_t user, uint8_t type, uint8_t id, uint32_t target) override {
        return rec("StartRecvMedia", join(user, int(type), int(id), target));
    }
    HRESULT StopRecvMedia(uint32_t user, uint8_t type, uint8_t id) override {
        return rec("StopRecvMedia", join(user, int(type), int(id)));
    }
    HRESULT PauseRecvMedia(uint32_t, uint8_t, uint8_t, int8_t) override { return rec("PauseRecvMedia"); }
    HRESULT SetDataSink(uint32_t, uint64_t, uint8_t, uint8_t, IMediaDataSink*) override {
        return rec("SetDataSink");
    }
    // Neither logged nor open to a chosen result: it succeeds in every case, and a test controls
    // only the id.
    HRESULT GetMixerUserID(uint32_t& out) override {
        out = mixerUserId;
        return S_OK;
    }
    HRESULT GetQosState(MULTIAV_QOSSTATE*) override { return rec("GetQosState"); }
    HRESULT EnableReuseUdpPort(int8_t on) override { return rec("EnableReuseUdpPort", join(int(on))); }
};

class FakeWhiteBoard : public Fake<IWMultiWhiteBoard> {
public:
    FakeWhiteBoard(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IWMultiWhiteBoard) {}
    // The poster is logged only as present or "null"; which function it is does not show.
    HRESULT Initialize(IUnknown* s, IUnknown* f, WBASE_NOTIFY* n, WBMainThreadPoster poster) override {
        return rec("Initialize", join(nm(s), nm(f), CallLog::notify(n), poster ? "poster" : "null"));
    }
    // The parent window is logged as a word because its address differs between runs. The document
    // id is optional and reads "null" when it is not given.
    HRESULT Create(void* parent, uint32_t kind, const _GUID* doc, uint32_t user, uint32_t check, uint16_t app,
                   const char* link) override {
        return rec("Create", join(parent ? "parent" : "null", kind, doc ? guidText(*doc) : "null", user,
                                  check, app, link ? link : "null"));
    }
    HRESULT Destroy() override { return rec("Destroy"); }
    HRESULT SetMaxCount(uint32_t n) override { return rec("SetMaxCount", join(n)); }
    HRESULT Clear() override { return rec("Clear"); }
    // Always answers 0 and leaves no trace in the log, unlike the overload below that takes a list
    // item.
    uint32_t Open(const wchar_t*) override { return 0; }
    HRESULT Open(const WFILELISTITEM&) override { return rec("Open"); }
    HRESULT Save(uint32_t, uint32_t, const wchar_t*) override { return rec("Save"); }
    HRESULT Close(uint32_t) override { return rec("Close"); }
    void* GetHwnd() override { return nullptr; }
    HRESULT SetAccessMode(uint32_t mode) override { return rec("SetAccessMode", join(mode)); }
    HRESULT SetLanguage(int) override { return rec("SetLanguage"); }
    HRESULT SetParentGuid(_GUID&) override { return rec("SetParentGuid"); }
    const wchar_t* GetFileFilter() override { return nullptr; }
    int IsSupportFileExName(const wchar_t*) override { return 1; }
    // Accepts null settings, logged as "SetDocShareSetting(null)". The casts keep the two save
    // flags from being printed as characters.
    HRESULT SetDocShareSetting(WBDocShareSetting* s) override {
        return rec("SetDocShareSetting",
                   s ? join(s->OutType, int(s->SaveNotify), int(s->SaveInServer)) : "null");
    }
    HRESULT SetFileFixedFolder(const wchar_t* folder) override {
        return rec("SetFileFixedFolder", narrow(folder));
    }
    HRESULT SetDrawTool(uint32_t, uint32_t) override { return rec("SetDrawTool"); }
    uint32_t GetCurDrawTool(uint32_t) override { return 0; }
    HRESULT SetLineWidth(uint32_t, uint32_t) override { return rec("SetLineWidth"); }
    uint32_t GetLineWidth(uint32_t) override { return 0; }
    HRESULT SetLineStyle(uint32_t, uint32_t) override { return rec("SetLineStyle"); }
    uint32_t GetLineStyle(uint32_t) override { return 0; }
    HRESULT SetDrawColor(uint32_t, uint32_t) override { return rec("SetDrawColor"); }
    uint32_t GetDrawColor(uint32_t) override { return 0; }
    int SaveActiveWB(uint32_t, const wchar_t*) override { return 0; }
    HRESULT SetWBZoom(uint32_t, int) override { return rec("SetWBZoom"); }
    int GetWBZoom(uint32_t) override { return 0; }
    uint32_t GetActiveWB() override { return 0; }
    HRESULT Active(uint32_t) override { return rec("Active"); }
    HRESULT SetSinkSource(WBSinkSource) override { return rec("SetSinkSource"); }
    int GetWBServerStatus() override { return 0; }
};

class FakeFileManager : public Fake<IFileManager> {
public:
    FakeFileManager(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IFileManager) {}
    // The listener from the latest Login, which a test can call to play the file server's part. It
    // is a plain pointer with no reference taken, and Logout does not reset it.
    IFileListNotify* listener = nullptr;

    HRESULT Initialize(IUnknown* s, const wchar_t* up, const wchar_t* down) override {
        return rec("Initialize", join(nm(s), narrow(up), narrow(down)));
    }
    HRESULT Login(uint16_t app, const char* link, const char* roomNode, uint32_t room, uint32_t nameType,
                  const char* userNode, const wchar_t* user, const char* pwd, const char* roomPwd,
                  IFileListNotify* notify) override {
        // Stored before the result is looked up, so it is set even when a test makes Login fail.
        listener = notify;
        // Every text may be null and is then logged as "null". The listener shows by name only if
        // the test registered it in the call log; otherwise it reads "?".
        return rec("Login", join(app, link ? link : "null", roomNode ? roomNode : "null", room, nameType,
                                 userNode ? userNode : "null", narrow(user), pwd ? pwd : "null",
                                 roomPwd ? roomPwd : "null", nm(notify)));
    }
    HRESULT Logout() override { return rec("Logout"); }
    HRESULT AddDir(_GUID*, const _GUID&, const wchar_t*) override { return rec("AddDir"); }
    HRESULT DeleteDir(_GUID*) override { return rec("DeleteDir"); }
    HRESULT DeleteFile(_GUID*) override { return rec("DeleteFile"); }
    HRESULT Rename(_GUID*, const wchar_t*) override { return rec("Rename"); }
    HRESULT MoveFile(_GUID*, _GUID*) override { return rec("MoveFile"); }
    // The calls that start a transfer answer 0 and are not logged, so no transfer ever runs in
    // this fake.
    uint32_t StartSendFile(_GUID*, const wchar_t*, const wchar_t*, WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(WFILELISTITEM*, const wchar_t*, const wchar_t*, WBASE_NOTIFY*) override {
        return 0;
    }
    HRESULT GetFileSrvInfo(uint32_t, uint32_t*, uint16_t*, char*, uint32_t) override {
        return rec("GetFileSrvInfo");
    }
    uint32_t StartRecvFile(_GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, int8_t,
                           WBASE_NOTIFY*) override {
        return 0;
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, WSUBFILEITEM*) override { return rec("GetSubFileInfo"); }
    HRESULT TransferSubFile(uint32_t, uint32_t, uint32_t, int8_t) override { return rec("TransferSubFile"); }
    HRESULT StopFile(uint32_t) override { return rec("StopFile"); }
    HRESULT GetProgress(uint32_t, uint32_t*, uint32_t*) override { return rec("GetProgress"); }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return rec("GetFileUrl"); }
    uint32_t GetErrorCode(uint32_t) override { return 0; }
    int EnableSaveFileInServer() override { return 0; }
    HRESULT Refresh() override { return rec("Refresh"); }
};

class FakeVncHost : public Fake<IVncHostMP> {
public:
    FakeVncHost(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IVncHostMP) {}
    HRESULT Initialize(IUnknown* s, const WBASE_NOTIFY* n) override {
        return rec("Initialize", join(nm(s), CallLog::notify(n)));
    }
    // Of the configuration only the encoding is logged, with -1 standing for no configuration at
    // all.
    HRESULT StartHost(const _GUID& g, uint32_t user, uint32_t check, uint16_t app, const char* link,
                      const VNCHostConfig* c) override {
        return rec("StartHost",
                   join(guidText(g), user, check, app, link ? link : "null", c ? c->encoding : -1));
    }
    HRESULT SetConfig(const VNCHostConfig*) override { return rec("SetConfig"); }
    HRESULT GetConfig(VNCHostConfig*) override { return rec("GetConfig"); }
    HRESULT StopHost() override { return rec("StopHost"); }
};

class FakeVncView : public Fake<IVncViewMP> {
public:
    FakeVncView(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IVncViewMP) {}
    HRESULT Initialize(IUnknown* s, const WBASE_NOTIFY* n) override {
        return rec("Initialize", join(nm(s), CallLog::notify(n)));
    }
    // Both user ids are logged, the local one first, so a mix-up of viewer and host shows in the
    // line. Of the configuration only the zoom is logged, or -1 without one.
    HRESULT StartView(const _GUID& g, uint32_t local, uint32_t remote, uint32_t check, uint16_t app,
                      const char* link, const VNCViewConfig* c) override {
        return rec("StartView", join(guidText(g), local, remote, check, app, link ? link : "null",
                                     c ? c->zoomPercent : -1));
    }
    HRESULT SetConfig(const VNCViewConfig*) override { return rec("SetConfig"); }
    HRESULT GetConfig(VNCViewConfig*) override { return rec("GetConfig"); }
    HRESULT StopView() override { return rec("StopView"); }
};

class FakeScreenPaint : public Fake<IScreenPaint> {
public:
    FakeScreenPaint(CallLog& log, std::string name) : Fake(log, std::move(name), IID_IScreenPaint) {}
    HRESULT Create(WBASE_NOTIFY* n) override { return rec("Create", CallLog::notify(n)); }
    HRESULT Destroy() override { return rec("Destroy"); }
    HRESULT Show(int8_t s) override { return rec("Show", join(int(s))); }
    HRESULT SetLanguage(int l) override { return rec("SetLanguage", join(l)); }
    HRESULT EnablePaint(int8_t) override { return rec("EnablePaint"); }
    // Answers 0 whatever the setter above was given; the two overloads share no state.
    int8_t EnablePaint() override { return 0; }
    HRESULT SetDrawTool(uint32_t) override { return rec("SetDrawTool"); }
    uint32_t GetCurDrawTool() override { return 0; }
    HRESULT SetLineWidth(uint32_t) override { return rec("SetLineWidth"); }
    uint32_t GetLineWidth() override { return 0; }
    HRESULT SetLineStyle(uint32_t) override { return rec("SetLineStyle"); }
    HRESULT SetDrawColor(uint32_t) override { return rec("SetDrawColor"); }
    uint32_t GetDrawColor() override { return 0; }
};

// The session manager: payloads sent are kept (RecordingSessionManager), closes and address
// preferences are logged, and each session has a queue of events a test puts in.
class FakeSessionManager : public RecordingSessionManager {
public:
    // Names are looked up by address, so the object is registered as ISessionManager2, the
    // interface through which the factory hands it out.
    explicit FakeSessionManager(CallLog& log) : log_(log) {
        log_.name(static_cast<ISessionManager2*>(this), "Sessions");
    }

    // What Start() answers; the other logged operations here always succeed.
    HRESULT startResult = S_OK;
    // While this is 0, GetSessionInfo fails as if there were no connection.
    uint32_t loginServerIp = 0;
    // Starts at 0, not at 1 as in Fake: the one object lives in the factory from the beginning,
    // and each creation adds its own reference.
    int refs = 0;  // references handed out
    int releases = 0;
    bool overReleased = false;

    // The base class decides which interfaces are answered. The reference is added here, and only
    // on success, so a refused query adds none.
    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        const HRESULT hr = RecordingSessionManager::QueryInterface(iid, out);
        if (SUCCEEDED(hr)) AddRef();
        return hr;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    // Follows the same rule as Fake::Release, written again because this class does not derive
    // from Fake: a call at zero keeps the count at 0 and sets overReleased.
    uint32_t Release() override {
        ++releases;
        if (refs <= 0) {
            overReleased = true;
            return 0;
        }
        return uint32_t(--refs);
    }
    HRESULT Start() override {
        log_.add("Sessions.Start()");
        return startResult;
    }
    HRESULT Stop() override {
        log_.add("Sessions.Stop()");
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override {
        log_.add("Sessions.CloseSession(" + std::to_string(id) + ")");
        return S_OK;
    }
    HRESULT SetPreferAddr(uint32_t ip) override {
        log_.add("Sessions.SetPreferAddr(" + std::to_string(ip) + ")");
        return S_OK;
    }
    // The session id is ignored, so every session reports the same remote address. The record is
    // cleared first; only remoteIp carries a value, and the call is not logged.
    HRESULT GetSessionInfo(uint16_t, SESSIONINFO* info) override {
        if (!info || loginServerIp == 0) return E_FAIL;
        *info = SESSIONINFO{};
        info->remoteIp = loginServerIp;
        return S_OK;
    }

    // Queues an event for `session`; data events carry a copy of `data`.
    void queue(uint16_t session, uint32_t type, const std::string& data = std::string()) {
        // Each event is allocated on its own, so its address stays the same when store_ grows and
        // the pointers in the queues stay valid.
        auto e = std::make_unique<Event>();
        e->bytes.assign(data.begin(), data.end());
        e->event = SESSION_EVENT{};
        e->event.type = type;
        e->event.sessionId = session;
        // Only data events point at the bytes. For any other type the text passed in is stored but
        // not linked to the event, so its data fields keep their cleared values.
        if (type == SESSION_EVENT_DATA) {
            e->event.data = e->bytes.data();
            e->event.dataLen = uint32_t(e->bytes.size());
        }
        // The pointer must be queued before the next line, which moves ownership away and leaves e
        // null.
        queues_[session].push_back(&e->event);
        // Events stay in the store until the fake is destroyed, so a pointer remains valid even
        // after FreeEvent.
        store_.push_back(std::move(e));
    }
    // Counts the events still waiting; those already taken with GetEvent are not included. A
    // session that never had an event gives 0.
    size_t queued(uint16_t session) const {
        auto it = queues_.find(session);
        return it == queues_.end() ? 0 : it->second.size();
    }
    // Counts every FreeEvent call, the wrong ones too. A test that expects each event back once
    // compares this with the number it queued and expects wrongFrees to be 0.
    int freed = 0;
    int wrongFrees = 0;

    // Hands out events in the order they were queued, and null when none is left. An unknown
    // session simply gets an empty queue.
    SESSION_EVENT* GetEvent(uint16_t session) override {
        auto& q = queues_[session];
        if (q.empty()) return nullptr;
        SESSION_EVENT* e = q.front();
        q.pop_front();
        // Remembers the event as handed out, which is how FreeEvent tells a first return from a
        // second one.
        out_.insert(e);
        return e;
    }
    HRESULT FreeEvent(uint16_t session, SESSION_EVENT* e) override {
        // The tests run from left to right: null is caught before the event is read, and the erase
        // happens only when the session matches. It finds nothing for an event freed twice or
        // never handed out. An event returned under the wrong session stays marked as handed out.
        if (!e || e->sessionId != session || !out_.erase(e)) ++wrongFrees;
        ++freed;
        return S_OK;
    }

private:
    // Keeps the payload next to the event that points into it, so both live equally long.
    struct Event {
        SESSION_EVENT event;
        std::vector<uint8_t> bytes;
    };
    CallLog& log_;
    // These pointers do not own the events; store_ does.
    std::map<uint16_t, std::deque<SESSION_EVENT*>> queues_;
    std::vector<std::unique_ptr<Event>> store_;
    std::set<SESSION_EVENT*> out_;
};

// A network that does nothing: calls answer 0 or null, nothing is logged and no event ever
// arrives. It exists so that the container finds the interface and its references can be counted.
class FakeNetwork : public IWNetwork {
public:
    // Starts at 1 for the factory's own reference, so it must be back at 1 in the end and not at
    // 0.
    int refs = 1;
    int releases = 0;
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return uint32_t(++refs); }
    // A plain count without the floor that Fake has: one release too many leaves refs at 0, which
    // expectAllReleased reports because it expects 1.
    uint32_t Release() override {
        ++releases;
        return uint32_t(--refs);
    }
    void SetProxy(WNET_PROXY*) override {}
    uint32_t TestProxy(WNET_PROXY*, char*, uint16_t) override { return 0; }
    uint32_t TCP_AddListen(uint32_t, uint16_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_RemoveListen(uint32_t) override { return 0; }
    uint32_t TCP_Connect(uint32_t, uint16_t, uint32_t, WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t TCP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t TCP_PauseRead(uint32_t, signed char) override { return 0; }
    uint32_t TCP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t TCP_Send(uint32_t, char*, int) override { return 0; }
    WNET_EVENT* TCP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t TCP_FreeMsg(uint32_t, WNET_EVENT*) override { return 0; }
    uint32_t TCP_SetParam(uint32_t, int, void*, int*) override { return 0; }
    uint32_t TCP_GetParam(uint32_t, int, void*, int*) override { return 0; }
    uint32_t TCP_Close(uint32_t) override { return 0; }
    uint32_t UDP_Create(uint32_t, uint16_t, WBASE_NOTIFY*, uint64_t) override { return 0; }
    uint32_t UDP_SetNotify(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t UDP_SetUserData(uint32_t, uint64_t) override { return 0; }
    uint32_t UDP_JoinGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_LeaveGroup(uint32_t, uint32_t) override { return 0; }
    uint32_t UDP_Send(uint32_t, char*, int, uint32_t, uint16_t) override { return 0; }
    WNET_EVENT* UDP_PopupMsg(uint32_t, uint32_t) override { return nullptr; }
    uint32_t UDP_FreeMsg(uint32_t, WNET_EVENT*) override { return 0; }
    uint32_t UDP_SetParam(uint32_t, int, void*, int*) override { return 0; }
    uint32_t UDP_GetParam(uint32_t, int, void*, int*) override { return 0; }
    uint32_t UDP_Close(uint32_t) override { return 0; }
    uint32_t Ping(uint32_t, WBASE_NOTIFY*) override { return 0; }
    uint32_t GetPingResult(uint32_t, uint32_t*, uint32_t*, uint32_t*) override { return 0; }
    uint32_t RemovePing(uint32_t, WBASE_NOTIFY*) override { return 0; }
    WNET_EVENT* TCP_AllocMsg() override { return nullptr; }
    WNET_EVENT* UDP_AllocMsg() override { return nullptr; }
    uint32_t GetProxy(WNET_PROXY*) override { return 0; }
};

// A component log that keeps the lines the core prints.
class RecordingFrameLog : public LineRecordingLog {
public:
    RecordingFrameLog() : LineRecordingLog(L"MeetingCore", 3, 2) {}
};

class RecordingLogAllocator : public IWLogAllocator {
public:
    // The log is only pointed to, not owned, and has to outlive the allocator.
    explicit RecordingLogAllocator(IWLog* log) : log_(log) {}
    // One entry per request, as "name,level,mode".
    std::vector<std::string> allocs;

    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The allocator belongs to the factory and is not counted, so references to it play no part in
    // the release checks.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    // Hands out the same log whatever name is asked for, so lines of all names end up in one
    // place. No reference is added to it here.
    HRESULT Alloc(const wchar_t* name, int level, int mode, IWLog** out) override {
        allocs.push_back(join(narrow(name), level, mode));
        *out = log_;
        return S_OK;
    }
    // Recorded just as a call of Alloc; the extra flag is ignored and does not show in allocs.
    HRESULT Alloc2(const wchar_t* name, int level, int mode, signed char, IWLog** out) override {
        return Alloc(name, level, mode, out);
    }
    HRESULT SetLogSaveDays(int) override { return S_OK; }

private:
    IWLog* log_;
};

// Makes the fakes by class id and keeps them for inspection. A class id in `refuse` (by its
// name) fails, as one no module provides; ThirdComManager, WExplorer and MediaGraber always do.
class TestFactory : public IComponentFactory {
public:
    // Both initialisers use members declared earlier, so log exists before sessions is built and
    // frameLog before logAllocator. Keep that order of declaration.
    TestFactory() : sessions(log), logAllocator(&frameLog) {
        log.name(static_cast<ISessionManager2*>(&sessions), "Sessions");
    }
    // The process's component log must not outlive the fake it points to.
    ~TestFactory() {
        // The exchange clears the global only if it still points to this factory's log; a log
        // installed by someone else since then stays. It needs a variable for the expected value,
        // because it writes the value found there on failure.
        IWLog* mine = &frameLog;
        g_pFrameLog.compare_exchange_strong(mine, nullptr);
    }
    // A copy would share fakes that refer to the first factory's log by address, so copying is
    // ruled out.
    TestFactory(const TestFactory&) = delete;
    TestFactory& operator=(const TestFactory&) = delete;

    // Declared before everything that refers to it, so it is built first and destroyed last.
    CallLog log;
    FakeSessionManager sessions;
    FakeNetwork network;
    RecordingFrameLog frameLog;
    RecordingLogAllocator logAllocator;
    // Holds the names className() gives, which can differ from those in the log: use
    // "WMultiWhiteBoard" here, not "WhiteBoard", and "VideoDevice" for all video devices.
    std::set<std::string> refuse;
    // Makes the query for the network fail with E_NOINTERFACE.
    bool refuseNetwork = false;
    // Handed to each video device as it is made; a later change reaches only devices made after
    // it.
    int cameras = 2;
    // Applied to each fake as it is made.
    std::vector<std::wstring> capNames{L"Microphone"};
    std::vector<std::wstring> playNames{L"Speaker"};
    // Outer key is the name the fake logs under, such as "VideoDevice0", "RemoteRender" or
    // "WhiteBoard"; the inner key is the operation. Fill it before the component is created, since
    // the entry is copied at that moment. It does not reach the session manager or a device's
    // preview.
    std::map<std::string, std::map<std::string, HRESULT>> results;  // by component name

    // These lists hold the fakes in order of creation. The pointers stay valid until the factory
    // is destroyed, even when the container has released everything.
    std::vector<FakeAudioDevice*> audios;
    std::vector<FakeVideoDevice*> videos;
    std::vector<FakeVideoRenderManager*> renders;
    std::vector<FakeAVDevManager*> devManagers;
    std::vector<FakeMultiAVMP*> medias;
    std::vector<FakeWhiteBoard*> whiteBoards;
    std::vector<FakeFileManager*> fileManagers;
    std::vector<FakeVncHost*> hosts;
    std::vector<FakeVncView*> views;
    std::vector<FakeScreenPaint*> paints;

    HRESULT QueryInterface(const _GUID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // When the network is refused, the id matches nothing further down and ends in
        // E_NOINTERFACE.
        if (iid == IID_IWNetwork && !refuseNetwork) {
            network.AddRef();
            *out = static_cast<IWNetwork*>(&network);
            return S_OK;
        }
        // No reference is added, since the allocator does not count any.
        if (iid == IID_IWLogAllocator) {
            *out = static_cast<IWLogAllocator*>(&logAllocator);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The factory does not count references either; it lives as long as the test keeps it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT EnumCategory(const _GUID&, EnumCategoryCallback, uint64_t) override { return E_NOTIMPL; }

    // Looks up the name, makes the fake and queries it for the interface wanted. A new fake goes
    // from 1 reference to 2 with the query and back to 1, the caller's. If the query fails the
    // count drops to 0, and the fake stays in its list without a leaked reference.
    HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const std::string name = className(clsid);
        // Logged before any refusal, so failed attempts show as well, for example "Create
        // WExplorer". An outer object only adds the word "aggregated"; the fake is never told
        // about it.
        log.add("Create " + name + (outer ? " aggregated" : ""));
        if (refuse.count(name) || name == "ThirdComManager" || name == "WExplorer" || name == "MediaGraber" ||
            name == "?")
            return E_FAIL;
        IUnknown* made = make(name);
        if (!made) return E_FAIL;
        const HRESULT hr = made->QueryInterface(iid, out);
        made->Release();  // the caller's reference is the one QueryInterface added
        return hr;
    }

    // Every fake handed out has given back all its references, none twice.
    void expectAllReleased() {
        // A generic lambda, because each list holds a different type of fake; they share refs,
        // overReleased and name().
        auto check = [](auto& list) {
            for (auto* f : list) {
                EXPECT_EQ(f->refs, 0) << f->name();
                EXPECT_FALSE(f->overReleased) << f->name();
            }
        };
        check(audios);
        check(videos);
        // The previews are checked apart from the lists, since they are members of their devices
        // and end at 1 instead of 0.
        for (auto* v : videos) {
            EXPECT_EQ(v->preview.refs, 1) << v->preview.name() << " (own reference only)";
            EXPECT_FALSE(v->preview.overReleased) << v->preview.name();
        }
        check(renders);
        check(devManagers);
        check(medias);
        check(whiteBoards);
        check(fileManagers);
        check(hosts);
        check(views);
        check(paints);
        EXPECT_EQ(sessions.refs, 0);
        EXPECT_FALSE(sessions.overReleased);
        EXPECT_EQ(network.refs, 1) << "the factory's own reference only";
    }

    static std::string className(const _GUID& c) {
        // Built once, on the first call, and searched from the front. A new component needs an
        // entry here and a branch in make(); without the entry its name is "?" and creation fails.
        static const std::pair<_GUID, const char*> names[] = {
            {CLSID_SessionManager2, "SessionManager2"},
            {CLSID_ThirdComManager, "ThirdComManager"},
            {CLSID_AVDevManager, "AVDevManager"},
            {CLSID_AudioDevice, "AudioDevice"},
            {CLSID_VideoDevice, "VideoDevice"},
            {CLSID_VideoRenderManager, "VideoRenderManager"},
            {CLSID_MultiAVMP, "MultiAVMP"},
            {CLSID_FileManager2, "FileManager2"},
            {CLSID_WMultiWhiteBoard, "WMultiWhiteBoard"},
            {CLSID_WExplorer, "WExplorer"},
            {CLSID_VncHostMP, "VncHostMP"},
            {CLSID_WScreenPaint, "WScreenPaint"},
            {CLSID_VncViewMP, "VncViewMP"},
            {CLSID_MediaGraber, "MediaGraber"},
        };
        for (const auto& [g, n] : names)
            if (g == c) return n;
        return "?";
    }

private:
    // Builds a fake of type T with the shared log, gives it the results set for its name, stores
    // it for the factory's lifetime and adds it to the list that tests read.
    template <class T, class... A>
    T* keep(std::vector<T*>& list, const std::string& name, A&&... a) {
        auto object = std::make_unique<T>(log, name, std::forward<A>(a)...);
        auto rit = results.find(name);
        if (rit != results.end()) object->results = rit->second;
        T* raw = object.get();
        // The deleter casts back to T, which lets one vector of shared_ptr<void> own fakes of
        // every type and still run the right destructor.
        owned_.push_back(std::shared_ptr<void>(object.release(), [](void* p) { delete static_cast<T*>(p); }));
        list.push_back(raw);
        return raw;
    }
    // Returns a component carrying one reference that the caller must release, or null for a name
    // with no fake, which CreateComponent turns into E_FAIL.
    IUnknown* make(const std::string& name) {
        if (name == "SessionManager2") {
            // Every request gets the same session manager. The reference added here matches the
            // one a new fake starts with, so CreateComponent can treat both alike.
            sessions.AddRef();
            return static_cast<ISessionManager2*>(&sessions);
        }
        if (name == "AudioDevice") {
            // The names are copied into the fake, so changing the factory's lists later does not
            // affect a device already made.
            FakeAudioDevice* a = keep(audios, "AudioDevice");
            a->capNames = capNames;
            a->playNames = playNames;
            return a;
        }
        // The number is the size of the list before the new device joins it, so the first is
        // "VideoDevice0" and the second "VideoDevice1".
        if (name == "VideoDevice")
            return keep(videos, "VideoDevice" + std::to_string(videos.size()), cameras);
        if (name == "VideoRenderManager") return keep(renders, "RemoteRender");
        if (name == "AVDevManager") return keep(devManagers, "AVDevManager");
        if (name == "MultiAVMP") return keep(medias, "MultiAVMP");
        if (name == "WMultiWhiteBoard") return keep(whiteBoards, "WhiteBoard");
        if (name == "FileManager2") return keep(fileManagers, "FileManager");
        if (name == "VncHostMP") return keep(hosts, "VncHost");
        if (name == "VncViewMP") return keep(views, "VncView");
        if (name == "WScreenPaint") return keep(paints, "ScreenPaint");
        return nullptr;
    }
    // Declared last and so destroyed first, while the log that the fakes refer to still exists.
    std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace kvtest
