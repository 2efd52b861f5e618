// Traffic on the session manager's listening sockets comes from anyone: session protocol goes
// to the session layer, anything else to the raw application whose pattern its first bytes
// begin with, and the rest is dropped. Whatever the bytes and the patterns:
//  - a raw application gets only events of the transport it asked for, whose data is longer
//    than its pattern and begins with it (bytewise, or ignoring the case of ASCII letters),
//    and only when no application registered before it takes them too; or the later events
//    of a connection it took over;
//  - every event ends freed exactly once, by whoever took it.
//
// Input: count(1), then count % 5 applications, each flags(1) length(1) pattern(length % 33);
// then events, each kind(1) length(1) data(length). Application flags bit 0: exact; bit 1:
// TCP; bit 2: UDP. Event kind bit 0: TCP (else UDP); bits 1-2: the socket (1 to 4); bit 3:
// the connection's user value is the raw application of bits 4-6 (else 0, a new one); bit 7:
// a TCP close instead of data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "FakeServices.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/SessionManager.h"
#include "keystone/sessionmanager/SessionManagerSettings.h"

namespace {

using namespace SESSIONMGR;

constexpr uint16_t kSessionAppId = 7;

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

bool Begins(const SESSIONRAWAPP& app, const WNET_EVENT* event) {
    if (!event->data || event->dataLen <= app.patternLen) return false;
    for (uint32_t i = 0; i < app.patternLen; ++i) {
        uint8_t a = event->data[i], b = app.pattern[i];
        if (!app.exact) {
            if (a >= 'A' && a <= 'Z') a = uint8_t(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = uint8_t(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    return true;
}

struct Registered {
    uint32_t id;
    SESSIONRAWAPP app;
};

// Whether `event`, taken from application `taker`, may be its.
void CheckTaken(const std::vector<Registered>& apps, const Registered& taker, const WNET_EVENT* event,
                bool tcp) {
    if (event->userData == taker.id) return;  // a connection it took over
    if (tcp ? !taker.app.tcp : !taker.app.udp)
        Fail("an application got traffic of a transport it did not ask for");
    if (!Begins(taker.app, event)) Fail("an application got data that does not begin with its pattern");
    for (const Registered& r : apps) {
        if (r.id == taker.id) break;
        if ((tcp ? r.app.tcp : r.app.udp) && Begins(r.app, event))
            Fail("a later application took what an earlier one matches");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsession::FakeServices* services = new fuzzsession::FakeServices();
    if (size < 1) return 0;
    fuzzsession::FakeNetwork& net = services->network();
    HRESULT hr = E_FAIL;
    FRAMEWORKSDK::INonDelegatingUnknown* object = CWSessionManager::CreateInstance(nullptr, services, &hr);
    if (!object) std::abort();
    object->NonDelegatingAddRef();
    void* out = nullptr;
    if (object->NonDelegatingQueryInterface(IID_ISessionManager2, &out) != S_OK) std::abort();
    object->NonDelegatingRelease();
    auto* mgr = static_cast<CWSessionManager*>(static_cast<ISessionManager2*>(static_cast<IUnknown*>(out)));
    if (mgr->Start() != S_OK) std::abort();
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Ignore, 0, 0);
    mgr->RegisterApplication(kSessionAppId, &notify, 0);

    size_t at = 1;
    std::vector<Registered> apps;
    for (int i = 0; i < data[0] % 5 && at + 2 <= size; ++i) {
        SESSIONRAWAPP app{};
        const uint8_t flags = data[at];
        const size_t length = std::min<size_t>(data[at + 1] % 33, size - at - 2);
        std::memcpy(app.pattern, data + at + 2, length);
        app.patternLen = uint32_t(length);
        app.exact = flags & 1;
        app.tcp = (flags >> 1) & 1;
        app.udp = (flags >> 2) & 1;
        at += 2 + length;
        const uint32_t id = mgr->RegisterRawApplication(&app, &notify);
        if (id) apps.push_back(Registered{id, app});
    }

    while (at + 2 <= size) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        const bool tcp = kind & 1;
        const uint32_t sock = 1 + ((kind >> 1) & 3);
        uint64_t user = 0;
        if (kind & 8) user = CRawAppManager::kFirstId + ((kind >> 4) & 7);
        const uint32_t code =
            tcp ? ((kind & 0x80) ? WNET_EVENT_TCP_CLOSED : WNET_EVENT_TCP_RECV) : WNET_EVENT_UDP_RECV;
        WNET_EVENT* event = net.Recv(code, sock, bytes, length, 0x0100007F, 4000, user);
        signed char free = 1;
        if (tcp) {
            mgr->OnTcpNetworkMsg(sock, event, free);
            if (free) net.TCP_FreeMsg(sock, event);
        } else {
            mgr->OnUdpNetworkMsg(sock, event, free);
            if (free) net.UDP_FreeMsg(sock, event);
        }
        for (const Registered& r : apps) {
            while (WNET_EVENT* taken = mgr->GetRawEvent(r.id)) {
                if (taken->event != WNET_EVENT_TCP_CLOSED)
                    CheckTaken(apps, r, taken, taken->event == WNET_EVENT_TCP_RECV);
                mgr->FreeRawEvent(r.id, taken);
            }
        }
    }
    mgr->Stop();
    mgr->Release();
    if (net.Live() != 0) Fail("an event was lost or kept past the manager");
    net.Sends().clear();
    return 0;
}
