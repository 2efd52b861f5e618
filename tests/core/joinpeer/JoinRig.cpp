/*
 * Runs a client's conference join against a real server process and exposes both sides to a test.
 * The server side starts a Python script, learns its ports from a ready file, talks to it over a
 * control socket and reads its record file back as events. The client side builds configuration,
 * session container and join action on a temporary home directory, with a factory that creates the
 * session manager itself and a notifier that logs callbacks. Joins progress only while the Qt
 * event loop turns, so tests start one and then spin until a condition holds. A separate watch
 * measures how long that loop was blocked.
 */
#include "core/joinpeer/JoinRig.h"

#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "keystone/baselib/WStringConvert.h"
#include "platform/AtomicFile.h"
#include "keystone/framework/FrameLog.h"
#include "keystone/sessionmanager/SessionManager.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"
#include "keystone/sessionmanager/ShortSessionSettings.h"
#include "platform/Paths.h"
#include "support/LoopbackControl.h"

namespace joinpeer {

namespace {

// Longest wait for one answer of the control port.
constexpr int kControlWaitMs = 3000;

// Two hex digits make one byte, so "78da" becomes 0x78 0xda; an odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string bytesOf(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Flag byte and text of a conference payload.
void decode(const std::string& payload, int& flag, std::string& text) {
    if (payload.empty()) return;
    // The cast to uint8_t keeps bytes above 0x7f positive where char is signed: 0xff gives 255,
    // not -1.
    flag = uint8_t(payload[0]);
    if (flag == 0) {
        text = payload.substr(1);
    } else if (flag == 1) {
        // The output limit is 64 KiB. A larger or damaged stream makes uncompress fail, and text
        // then keeps its earlier value while flag is already set.
        std::vector<Bytef> out(65536);
        uLongf n = out.size();
        if (uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(payload.data() + 1),
                       uLong(payload.size() - 1)) == Z_OK)
            text.assign(reinterpret_cast<const char*>(out.data()), n);
    }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void noPoster(MsgHandler*, CMsgMpNode*) {}

// The session tests' short constants, with quicker waits: a join runs several sessions in
// turn, and a lost connection must be resumed within a test.
SESSIONMGR::SessionManagerSettings shortSettings() {
    SESSIONMGR::SessionManagerSettings s = smtest::ShortSettings();
    s.connect.reconnectPauseMs = 100;
    s.connect.reconnectWaitMs = 20;
    s.connect.connectWaitMs = 20;
    s.connect.selectorWaitMs = 20;
    s.connect.workingWaitMs = 50;
    return s;
}

std::wstring wide(const std::string& s) {
    // UTF-8 never decodes to more wide characters than it has bytes, so the byte count plus a
    // terminator is enough.
    std::vector<wchar_t> buffer(s.size() + 1, L'\0');
    WBASELIB::ConvertUtf8ToUnicode(s.c_str(), buffer.data(), int(buffer.size()));
    return buffer.data();
}

}  // namespace

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    // Four bytes is the longest UTF-8 sequence for one character. The extra byte is withheld from
    // the converter, so the buffer ends in zero in any case.
    std::vector<char> buffer(w.size() * 4 + 1, '\0');
    WBASELIB::ConvertUnicodeToUtf8(w.c_str(), buffer.data(), int(buffer.size()) - 1);
    return buffer.data();
}

// --- MeetingServer -----------------------------------------------------------------------------

MeetingServer::MeetingServer(const std::string& script, std::vector<std::string> args) {
    std::vector<std::string> argv = {
        "/usr/bin/python3", kvtest::sourceDir() + "/service/servers/meeting_server.py",
        "--ready",          dir_.file("ready"),
        "--record",         dir_.file("record")};
    if (!script.empty()) {
        // The stream is a temporary, closed at the end of this statement, so the script is fully
        // on disk before the process starts.
        std::ofstream(dir_.file("script.json")) << script;
        argv.push_back("--script");
        argv.push_back(dir_.file("script.json"));
    }
    argv.insert(argv.end(), args.begin(), args.end());
    process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
    kvtest::waitFor([&] { return std::ifstream(dir_.file("ready")).good(); }, std::chrono::seconds(10));
    std::ifstream in(dir_.file("ready"));
    std::string role, host;
    uint16_t port = 0;
    while (in >> role >> host >> port) {
        if (role == "front") frontPort_ = port;
        if (role == "room") roomPort_ = port;
        if (role == "control") controlPort_ = port;
    }
    if (controlPort_ != 0) controlFd_ = kvtest::connectLoopback(controlPort_);
}

MeetingServer::~MeetingServer() {
    if (controlFd_ >= 0) close(controlFd_);
}

std::string MeetingServer::frontLink() const {
    return "TCP:127.0.0.1:" + std::to_string(frontPort_) + ";";
}

std::string MeetingServer::control(const std::string& json) {
    return kvtest::controlLine(controlFd_, json, std::chrono::milliseconds(kControlWaitMs));
}

// Parses the whole record again on each call, so a line skipped as incomplete shows up in a later
// call. Absent numbers read as -1, except session and t, which read as 0.
std::vector<ServerEvent> MeetingServer::events() const {
    std::vector<ServerEvent> out;
    std::istringstream in(readAll(dir_.file("record")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '}') continue;  // a line still being written
        ServerEvent e;
        e.event = kvtest::jsonField(line, "event");
        e.server = kvtest::jsonField(line, "server");
        e.by = kvtest::jsonField(line, "by");
        e.session = int(kvtest::jsonNumber(line, "session", 0));
        e.id = int(kvtest::jsonNumber(line, "id", -1));
        e.app = int(kvtest::jsonNumber(line, "app", -1));
        e.to = kvtest::jsonNumber(line, "to", -1);
        e.delivered = kvtest::jsonField(line, "delivered") == "true";
        const std::string t = kvtest::jsonField(line, "t");
        e.t = t.empty() ? 0 : std::stod(t);
        e.hex = kvtest::jsonField(line, "hex");
        if (!e.hex.empty()) decode(bytesOf(e.hex), e.flag, e.text);
        out.push_back(e);
    }
    return out;
}

// --- JoinFactory -------------------------------------------------------------------------------

JoinFactory::JoinFactory() : services_(true) {}

JoinFactory::~JoinFactory() = default;

HRESULT JoinFactory::CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) {
    if (ownComponents) {
        const HRESULT own = ownComponents(clsid, iid, outer, out);
        // E_NOTIMPL is the hook's way to decline a class; any other result, failures included, is
        // final.
        if (own != E_NOTIMPL) return own;
    }
    if (!(clsid == CLSID_SessionManager2)) return TestFactory::CreateComponent(clsid, iid, outer, out);
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT result = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object =
        SESSIONMGR::CWSessionManager::CreateInstance(nullptr, &services_, &result);
    if (!object) return E_FAIL;
    // Holds a reference across the query. On success the caller's interface reference keeps the
    // object alive after the release; on failure the release drops the last one held here.
    object->NonDelegatingAddRef();
    result = object->NonDelegatingQueryInterface(iid, out);
    object->NonDelegatingRelease();
    return result;
}

// --- JoinNotify --------------------------------------------------------------------------------

void JoinNotify::OnActionResult(int result, uint32_t type) {
    log.push_back("result " + std::to_string(result) + "," + std::to_string(type));
    ++results;
    if (onResult) onResult(result);
}

// With answerForever set, the queue is left untouched and the prompt never runs dry. Otherwise
// each queued password answers one prompt, and an empty queue returns false.
bool JoinNotify::InputRoomPassword(std::string& password) {
    log.push_back("password?");
    if (answerForever) {
        password = "again";
        return true;
    }
    if (passwords.empty()) return false;
    password = passwords.front();
    passwords.pop_front();
    return true;
}

bool JoinNotify::ended() const {
    for (const std::string& l : log)
        if (l.rfind("result", 0) == 0 || l == "closed" || l == "createfailed" || l == "canceled") return true;
    return false;
}

// --- LoopWatch ---------------------------------------------------------------------------------

LoopWatch::LoopWatch() {
    clock_.start();
    // Called by every atomic file replacement, on its writing thread, once the file is synced.
    platform::setAtomicWriteHook(
        [](const std::string&, void* self) {
            auto* watch = static_cast<LoopWatch*>(self);
            watch->stored_ = true;
            ++watch->stores_;
        },
        this);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const qint64 now = clock_.nsecsElapsed();
        // Reading and clearing in one atomic step matters because the hook may set the flag from
        // another thread; a store is charged to one gap only.
        const bool stored = stored_.exchange(false);
        // The gap between two ticks shows how long the loop was held up: ticks at 5 ms and 47 ms
        // give 42. A negative last_ means there is no earlier tick to measure from.
        if (last_ >= 0) {
            double& longest = stored ? longestStore_ : longest_;
            longest = std::max(longest, double(now - last_) / 1e6);
        }
        last_ = now;
    });
    timer_.start();
}

LoopWatch::~LoopWatch() {
    // The hook holds a bare pointer to this object, so it must be gone before the object is.
    platform::setAtomicWriteHook(nullptr, nullptr);
}

void LoopWatch::reset() {
    longest_ = 0;
    longestStore_ = 0;
    // Makes the next tick a new starting point, so time before the reset is not counted. The
    // stores_ count carries on.
    last_ = -1;
    stored_ = false;
}

// --- JoinClient --------------------------------------------------------------------------------

JoinClient::JoinClient(const std::string& frontLink, const JoinSetup& setup) : setup_(setup) {
    platform::setHomeDirOverride(dir_.path());
    config_ = std::make_unique<CConfConfig>(&store_);
    config_->SetConfigPath(wide(dir_.path() + "/"), wide(dir_.path()));
    config_->InitConfig();
    config_->LoadConfig(nullptr);
    config_->SetSaveInBackground(setup.saveInBackground);
    LoginParam login;
    // Read first and then written back, so login fields not set here keep their loaded values.
    config_->ReadLoginParam(login);
    login.LastUserName = setup.userName;
    login.UserPwd = setup.accountPassword;
    login.LoginAddrLink = frontLink;
    config_->WriteLoginParam(login);

    FWReleaseLogger();  // the component log of this client is the factory's recording one
    // The short waits are in force only around Init; the defaults are put back right after it,
    // whether or not it succeeded.
    SESSIONMGR::SetSessionManagerSettings(shortSettings());
    sink_.SetContainer(&container_);
    initialised_ = factory_.servicesStarted() &&
                   container_.Init(&factory_, &sink_, config_.get(), nullptr, nullptr, noPoster);
    SESSIONMGR::SetSessionManagerSettings(SESSIONMGR::SessionManagerSettings{});
    action_.SetDataContainer(&container_);
    action_.SetEventSink(&sink_);
    action_.SetNotify(&notify_);
    action_.SetFrontLogin(true);
}

JoinClient::~JoinClient() {
    // Detached before the container is released, so that events raised during the release do not
    // reach a test's callback.
    sink_.SetEventCallback(nullptr);
    container_.Release();
    FWReleaseLogger();
    platform::setHomeDirOverride("");
}

bool JoinClient::join() {
    RoomInfo& room = container_.GetCurrentRoom();
    // Clears what an earlier join left in the container's room, so the same client can join again.
    room = RoomInfo();
    room.LoginRoomNo = setup_.loginRoomNo;
    room.RoomAppID = setup_.roomAppId;
    action_.SetUserEmail(setup_.email);
    return action_.Excute();
}

namespace {
// Waits for the loop's next events; the ticker wakes it at least every 2 ms.
void spinOnce() {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
}  // namespace

// The condition is tested before the deadline, so one that already holds succeeds even with a zero
// limit. A slow event handler can overrun the limit, as time is checked only between turns.
bool JoinClient::spinUntil(const std::function<bool()>& done, milliseconds limit) {
    QTimer ticker;
    ticker.start(2);
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= end) return false;
        spinOnce();
    }
    return true;
}

void JoinClient::spinFor(milliseconds time) {
    QTimer ticker;
    ticker.start(2);
    const auto end = Clock::now() + time;
    while (Clock::now() < end) spinOnce();
}

}  // namespace joinpeer
