// The join over loopback: service/servers/meeting_server.py as a child process, and a client made
// of the real data container, event sink, message processor and session manager (on the
// test socket services with short time constants) over the recording component fakes, on a
// Qt main loop. A timer on that loop measures the longest time it was kept from running.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ContainerFakes.h"
#include "core/actions/StartupRoomAction.h"
#include "core/config/ConfConfig.h"
#include "core/container/ConfDataContainer.h"
#include "core/container/ConfEventSink.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "platform/CredentialStore.h"
#include "platform/qt/QtMainThreadPost.h"
#include "support/TestSupport.h"

namespace joinpeer {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Longest time a test lets the main loop be kept from running by anything but a settings
// store. Unloaded runs stay under 5 ms and eight copies at once under 10 ms (each test
// records its longest gap). The client's configuration saves on its saver thread (as the
// application sets it up), so a busy disk no longer holds the loop; when it saved on the main
// thread, each store synced to disk and with the disk busy those gaps reached a second and
// more. A gap in which a store finished is still recorded apart and not bounded. A connect, a
// session wait or a web-service call on the main thread (seconds) still overruns this bound.
constexpr double kLoopBoundMs = 1000;
// How long a test waits after what it expects has happened, for what it does not expect.
constexpr milliseconds kSettle{150};

// One line of the meeting server's record.
struct ServerEvent {
    std::string event, server, by;
    int session = 0;
    int id = -1;
    int app = -1;
    long long to = -1;
    bool delivered = false;
    double t = 0;  // seconds since the server started
    std::string hex;
    // The payload's flag byte and its text (inflated when the flag is 1); -1 without payload.
    int flag = -1;
    std::string text;
};

// service/servers/meeting_server.py with a script, stopped and reaped on destruction.
class MeetingServer {
public:
    // `script`: the JSON text of the rules file (empty for none); `args`: further options.
    explicit MeetingServer(const std::string& script = "", std::vector<std::string> args = {"--happy"});
    ~MeetingServer();
    MeetingServer(const MeetingServer&) = delete;
    MeetingServer& operator=(const MeetingServer&) = delete;

    bool ready() const { return frontPort_ != 0 && roomPort_ != 0 && controlPort_ != 0; }
    // "TCP:127.0.0.1:PORT;" of the front server.
    std::string frontLink() const;
    uint16_t roomPort() const { return roomPort_; }
    // Sends one control command and returns the answer line (empty when none came in time).
    std::string control(const std::string& json);
    std::vector<ServerEvent> events() const;

private:
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    uint16_t frontPort_ = 0, roomPort_ = 0, controlPort_ = 0;
    int controlFd_ = -1;
};

// The factory of the recording fakes, except that the session manager is the real one.
class JoinFactory : public kvtest::TestFactory {
public:
    JoinFactory();
    ~JoinFactory();
    HRESULT CreateComponent(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out) override;
    bool servicesStarted() const { return services_.started(); }
    // The test's own components: asked first; E_NOTIMPL leaves the class to the fakes.
    std::function<HRESULT(const _GUID& clsid, const _GUID& iid, IUnknown* outer, void** out)> ownComponents;
    // The socket services the real session manager runs on.
    sessiontest::TestServices& services() { return services_; }

private:
    sessiontest::TestServices services_;
};

// The owner's side of the join: every report in order, and the answers of the password prompt.
class JoinNotify : public IStartupRoomNotify {
public:
    std::vector<std::string> log;
    // Answers of the prompt in turn; declined once they run out.
    std::deque<std::string> passwords;
    bool answerForever = false;  // answer "again" to every prompt
    int results = 0;
    // Called after each result (the running meeting is started from here).
    std::function<void(int)> onResult;

    void OnActionResult(int result, uint32_t type) override;
    void OnRoomPasswordCanceled() override { log.push_back("canceled"); }
    void OnSessionClosed() override { log.push_back("closed"); }
    void OnSessionCreateFailed() override { log.push_back("createfailed"); }
    void OnState(int state) override { log.push_back("state " + std::to_string(state)); }
    bool InputRoomPassword(std::string& password) override;
    // True once a result or a failure ended the run.
    bool ended() const;
};

// The longest time between two ticks of a 1 ms timer on the main loop while it lives, apart
// for the gaps in which a file was written and synced to disk (the settings stores).
class LoopWatch {
public:
    LoopWatch();
    ~LoopWatch();
    double longestGapMs() const { return longest_; }
    double longestStoreGapMs() const { return longestStore_; }
    // Files replaced since the watch began, on any thread.
    int stores() const { return stores_.load(); }
    void reset();

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
    double longestStore_ = 0;
    qint64 last_ = -1;
    std::atomic<bool> stored_{false};
    std::atomic<int> stores_{0};
};

// Records the watch's longest gaps in the test's properties and checks the one that no
// settings store explains against the bound.
inline void expectLoopFree(const LoopWatch& watch) {
    ::testing::Test::RecordProperty("longest_loop_gap_us", int(watch.longestGapMs() * 1000));
    ::testing::Test::RecordProperty("longest_store_gap_us", int(watch.longestStoreGapMs() * 1000));
    EXPECT_LT(watch.longestGapMs(), kLoopBoundMs);
}

// Settings of the client before a join.
struct JoinSetup {
    std::wstring userName = L"alice";
    std::string accountPassword = "s3cr3t";
    std::string email = "ann@example.com";
    uint32_t loginRoomNo = 123456;
    // The room record's own application id (a room joined by number has 0).
    uint16_t roomAppId = 0;
    // The configuration replaces its file on a saver thread, as the application has it.
    bool saveInBackground = true;
};

// One client: configuration in a folder of its own, the container on the JoinFactory, the
// sink on the Qt main thread, and the join action with its notify target.
class JoinClient {
public:
    explicit JoinClient(const std::string& frontLink, const JoinSetup& setup = JoinSetup());
    ~JoinClient();
    JoinClient(const JoinClient&) = delete;
    JoinClient& operator=(const JoinClient&) = delete;

    bool initialised() const { return initialised_; }
    // Prepares the room as the owner does and runs the action.
    bool join();
    // Runs the Qt loop until `done` holds or `limit` passes; true when it held.
    static bool spinUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(10000));
    // Runs the Qt loop for `time`.
    static void spinFor(milliseconds time);

    CConfConfig& config() { return *config_; }
    CConfDataContainer& container() { return container_; }
    CConfEventSink& sink() { return sink_; }
    CStartupRoomAction& action() { return action_; }
    JoinNotify& notify() { return notify_; }
    JoinFactory& factory() { return factory_; }

private:
    kvtest::TempDir dir_;
    platform::SyntheticCredentialStore store_;
    std::unique_ptr<CConfConfig> config_;
    JoinFactory factory_;
    CConfEventSink sink_;
    CConfDataContainer container_;
    CStartupRoomAction action_;
    JoinNotify notify_;
    JoinSetup setup_;
    bool initialised_ = false;
};

// Conversions through the framework's converter.
std::string utf8(const std::wstring& text);

}  // namespace joinpeer
