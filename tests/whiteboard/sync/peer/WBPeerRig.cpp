/*
 * Runs the Python whiteboard server as a child process and connects engine clients to it over
 * loopback, all driven from the test's thread. The server announces its ports in a ready file,
 * appends what happens to a record file, and answers JSON commands on a control connection; the
 * accessors here turn these into structs and strings. On the client side a session queues events
 * until it is pumped, its handler passes them to the document sync, and the sync and the board
 * call each other. Tests then compare a client's summary text with the server's.
 */
#include "whiteboard/sync/peer/WBPeerRig.h"

#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "keystone/baselib/WNotify.h"
#include "support/LoopbackControl.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"

namespace wbpeer {

namespace {

constexpr int kControlWaitMs = 3000;

// Session events are taken by polling on the test's thread; the notification has nothing
// to hand over.
int NoNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

// A file that does not exist yet reads as an empty string, so asking for events before the first
// record gives an empty list.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

std::string GuidHex(const _GUID& guid) {
    static const char* digits = "0123456789abcdef";
    const auto* p = reinterpret_cast<const uint8_t*>(&guid);
    std::string s;
    for (size_t i = 0; i < sizeof guid; ++i) {
        // High nibble first, bytes in memory order: on a little-endian machine a GUID starting
        // with 0x0A0B0C0D gives "0d0c0b0a".
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// --- WBServer ----------------------------------------------------------------------------------

WBServer::WBServer(std::vector<std::string> args) {
    std::vector<std::string> argv = {
        "/usr/bin/python3", kvtest::sourceDir() + "/service/servers/whiteboard_server.py",
        "--ready",          dir_.file("ready"),
        "--record",         dir_.file("record")};
    argv.insert(argv.end(), args.begin(), args.end());
    process_.reset(new kvtest::PeerProcess(argv, dir_.file("output")));
    // A timeout is not reported here: the ports then stay 0 and the descriptor -1, which ready()
    // turns into false. Tests must check ready() before using the server.
    kvtest::waitFor([&] { return std::ifstream(dir_.file("ready")).good(); }, std::chrono::seconds(10));
    std::ifstream in(dir_.file("ready"));
    std::string role, host;
    uint16_t port = 0, controlPort = 0;
    // Each entry is a role, a host and a port. The host is read only to step over it, as link()
    // always uses 127.0.0.1.
    while (in >> role >> host >> port) {
        if (role == "wb") port_ = port;
        if (role == "control") controlPort = port;
    }
    if (controlPort != 0) controlFd_ = kvtest::connectLoopback(controlPort);
}

WBServer::~WBServer() {
    if (controlFd_ >= 0) close(controlFd_);
}

std::string WBServer::link() const {
    return "TCP:127.0.0.1:" + std::to_string(port_) + ";";
}

std::string WBServer::control(const std::string& json) {
    return kvtest::controlLine(controlFd_, json, std::chrono::milliseconds(kControlWaitMs));
}

std::vector<ServerEvent> WBServer::events() const {
    std::vector<ServerEvent> out;
    // The whole record is parsed anew on each call, so polling this sees new events, and a line
    // skipped as unfinished is picked up by a later call.
    std::istringstream in(ReadAll(dir_.file("record")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.back() != '}') continue;  // a line still being written
        ServerEvent e;
        e.event = kvtest::jsonField(line, "event");
        e.session = int(kvtest::jsonNumber(line, "session", 0));
        e.id = int(kvtest::jsonNumber(line, "id", -1));
        e.flag = int(kvtest::jsonNumber(line, "flag", -1));
        e.body = kvtest::jsonField(line, "body");
        e.user = kvtest::jsonNumber(line, "user", -1);
        e.check = kvtest::jsonNumber(line, "check", -1);
        e.guid = kvtest::jsonField(line, "guid");
        e.accepted = kvtest::jsonField(line, "accepted") == "true";
        e.path = kvtest::jsonField(line, "path");
        out.push_back(e);
    }
    return out;
}

std::vector<ServerEvent> WBServer::received(int id) const {
    std::vector<ServerEvent> out;
    for (const ServerEvent& e : events())
        if (e.event == "recv" && e.id == id) out.push_back(e);
    return out;
}

std::string WBServer::summary(const _GUID& guid) {
    const std::string answer = control("{\"summary\": \"" + GuidHex(guid) + "\"}");
    return kvtest::jsonField(answer, "summary");
}

// --- Session -----------------------------------------------------------------------------------

Session::Session(ISessionManager2* mgr, const std::string& link, uint16_t appId, Handler handler)
    : mgr_(mgr), handler_(std::move(handler)) {
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&NoNotify, 200, 0);
    // An id of 0 counts as no session: Pump then takes nothing and the destructor closes nothing.
    id_ = mgr_->CreateSession(link.c_str(), SESSIONTYPE_CONTROL, appId, &notify);
}

Session::~Session() {
    if (id_) mgr_->CloseSession(id_);
}

bool Session::Pump() {
    bool any = false;
    // Bounded, so that a flood cannot keep one client's turn forever.
    for (int i = 0; i < 10000 && id_; ++i) {
        SESSION_EVENT* ev = mgr_->GetEvent(id_);
        if (!ev) break;
        any = true;
        // The event is freed as soon as the handler returns, so a handler must copy whatever it
        // wants to keep of the data.
        handler_(*ev);
        mgr_->FreeEvent(id_, ev);
    }
    return any;
}

// --- WBClient ----------------------------------------------------------------------------------

WBClient::WBClient(ISessionManager2* mgr, IMemoryAllocator* pool, const std::string& link, const Login& login)
    : login_(login) {
    board_.Initialized(&delegate_, nullptr, 800, 1024);
    board_.SetRequestNetWork(&sync_);
    sync_.SetNetWorkResponse(&board_);
    // The handler runs only inside Pump, so a creation event queued right away still finds the
    // sync attached below.
    session_.reset(new Session(mgr, link, 30, [this](const SESSION_EVENT& ev) {
        if (ev.type == SESSION_EVENT_CREATED)
            sync_.SendLoginReq(login_.userId, login_.checkCode, login_.document);
        if (ev.type == SESSION_EVENT_DATA) sync_.ProcessMsg(ev.data, ev.dataLen);
    }));
    sync_.AttachSession(mgr, pool, session_->id());
}

WBClient::~WBClient() {
    // The members die in reverse order, the sync before the board, so the board must first let go
    // of its pointer to it. The session goes next, because its handler calls into the sync.
    board_.SetRequestNetWork(nullptr);
    session_.reset();
    sync_.ReleaseProcessor();
}

wbtest::HeadlessContainerView* WBClient::View(int wbId) {
    // The newest view of the board: a board closed and opened again has a view of each.
    for (auto it = delegate_.views.rbegin(); it != delegate_.views.rend(); ++it) {
        korvani::IDoc* doc = (*it)->GetDoc();
        // The newest match decides: if the board is closed (zoom -1) the answer is null, not an
        // older view.
        if (doc && doc->GetWBId() == wbId) return board_.GetZoom(wbId) == -1 ? nullptr : it->get();
    }
    return nullptr;
}

std::string WBClient::Summary() {
    // Keyed by board id, so the text does not depend on the order in which boards were opened.
    std::map<int, korvani::IDoc*> boards;
    for (auto& v : delegate_.views) {
        korvani::IDoc* doc = v->GetDoc();
        // Skips closed boards and views left over from an earlier opening of the same board.
        if (doc && View(doc->GetWBId()) == v.get()) boards[doc->GetWBId()] = doc;
    }
    std::vector<std::string> lines;
    for (const auto& entry : boards) {
        korvani::IDoc* doc = entry.second;
        lines.push_back("board " + std::to_string(entry.first) + " " + std::to_string(doc->GetPageCount()) +
                        " " + std::to_string(doc->GetPageWidth(0)) + "x" +
                        std::to_string(doc->GetPageHeight(0)));
        for (int p = 0; p < doc->GetPageCount(); ++p) {
            korvani::IPage* page = doc->GetPage(p);
            for (int k = 0; k < page->GetDrawObjects(); ++k) {
                korvani::IDrawObject* o = page->GetDrawObjectIndex(k);
                // The document's form: marker strokes (kind 3) are type 4, the colour 0x00BBGGRR.
                const uint32_t rgba = o->GetColorRgba();
                // Red is the top byte of the engine's value and the low alpha byte is dropped:
                // 0x11223344 becomes 0x332211, written in decimal as 3351057.
                const uint32_t lc = ((rgba >> 8) & 0xFF) << 16 | ((rgba >> 16) & 0xFF) << 8 | (rgba >> 24);
                std::string line = "obj " + std::to_string(entry.first) + " " + std::to_string(p + 1) + " " +
                                   std::to_string(o->GetObjectId()) + " " +
                                   std::to_string(o->GetObjectType() == 3 ? 4 : 3) + " " +
                                   std::to_string(o->GetLineStyle()) + " " +
                                   std::to_string(o->GetLineWidth()) + " " + std::to_string(lc) + " ";
                std::string pts;
                for (const korvani::Point_t& pt : *o->GetData())
                    pts += (pts.empty() ? "" : " ") + std::to_string(pt.x) + "," + std::to_string(pt.y);
                lines.push_back(line + pts);
            }
        }
    }
    // The active board comes last, and is left out when there is none (-1).
    if (board_.GetActiveWB() != -1) lines.push_back("sel " + std::to_string(board_.GetActiveWB()));
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : "|") + l;
    return out;
}

// The condition is tested after a full round of pumping. A client missing from the list handles no
// events meanwhile, so pass each one the condition depends on.
bool SpinUntil(const std::vector<WBClient*>& clients, const std::function<bool()>& done, milliseconds limit) {
    return kvtest::waitFor(
        [&] {
            for (WBClient* c : clients) c->Pump();
            return done();
        },
        limit, milliseconds(2));
}

}  // namespace wbpeer
