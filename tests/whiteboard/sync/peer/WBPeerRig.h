// Whiteboard clients against service/servers/whiteboard_server.py over loopback: the server as a
// child process with its record and control port, and clients made of the engine on headless
// views, the document side and a session of the real session manager. Session events are
// taken on the test's own thread and handed to the processor there, as the main thread will.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "keystone/sessionmanager/ISessionManager2.h"
#include "support/TestSupport.h"
#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/sync/WBDocSync.h"

namespace wbpeer {

using std::chrono::milliseconds;

// One line of the server's record.
struct ServerEvent {
    std::string event;
    int session = 0;
    int id = -1;
    int flag = -1;
    std::string body;  // hex, inflated
    long long user = -1;
    long long check = -1;
    std::string guid;
    bool accepted = false;
    std::string path;  // of a node message
};

class WBServer {
public:
    explicit WBServer(std::vector<std::string> args = {});
    ~WBServer();
    WBServer(const WBServer&) = delete;
    WBServer& operator=(const WBServer&) = delete;

    bool ready() const { return port_ != 0 && controlFd_ >= 0; }
    // "TCP:127.0.0.1:PORT;"
    std::string link() const;
    // One command and its answer line (empty when none came in time).
    std::string control(const std::string& json);
    std::vector<ServerEvent> events() const;
    // The events of one message id, in order.
    std::vector<ServerEvent> received(int id) const;
    // The server's summary of its document for `guid` ("board ...|obj ...|sel ..."), empty
    // when it keeps none.
    std::string summary(const _GUID& guid);

private:
    kvtest::TempDir dir_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    uint16_t port_ = 0;
    int controlFd_ = -1;
};

// Hex of the 16 bytes of a GUID as held in memory.
std::string GuidHex(const _GUID& guid);

// A control session whose events are taken on the caller's thread by Pump.
class Session {
public:
    using Handler = std::function<void(const SESSION_EVENT&)>;
    Session(ISessionManager2* mgr, const std::string& link, uint16_t appId, Handler handler);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    uint16_t id() const { return id_; }
    // Takes every queued event and hands it to the handler; true when there was one.
    bool Pump();

private:
    ISessionManager2* mgr_;
    Handler handler_;
    uint16_t id_ = 0;
};

struct Login {
    uint32_t userId = 1001;
    uint32_t checkCode = 4711;
    _GUID document = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};
};

// One meeting participant: the engine on headless views with the document side as its
// network, logged in over its own session when that is created.
class WBClient {
public:
    WBClient(ISessionManager2* mgr, IMemoryAllocator* pool, const std::string& link,
             const Login& login = Login());
    ~WBClient();
    WBClient(const WBClient&) = delete;
    WBClient& operator=(const WBClient&) = delete;

    bool Pump() { return session_->Pump(); }
    CKVWhiteBoard& board() { return board_; }
    wbtest::ScriptedDelegate& delegate() { return delegate_; }
    CWBDocSync& sync() { return sync_; }
    uint16_t sessionId() const { return session_->id(); }
    // The open board's container view, null when it is not open.
    wbtest::HeadlessContainerView* View(int wbId);
    // The engine's content in the server's summary form, for the boards open here.
    std::string Summary();

private:
    wbtest::ScriptedDelegate delegate_;
    CKVWhiteBoard board_;
    CWBDocSync sync_;
    Login login_;
    std::unique_ptr<Session> session_;
};

// Pumps the clients until `done` holds or `limit` passes.
bool SpinUntil(const std::vector<WBClient*>& clients, const std::function<bool()>& done,
               milliseconds limit = milliseconds(10000));

}  // namespace wbpeer
