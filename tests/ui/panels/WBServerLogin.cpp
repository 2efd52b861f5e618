/*
 * Starts the component framework on first use and hands out whiteboard components driven by the Qt
 * event loop. Framework::get() builds the single instance, whose constructor installs the
 * main-thread post and then brings up the factory and session manager. createAt() takes a
 * component from newWhiteBoard() and starts its login; replies arrive as posted calls, so a test
 * has to turn the loop with spinUntil() or settle() to see progress.
 */
#include "WBServerLogin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "keystone/baselib/MsgToUIThread.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/sessionmanager/SessionManagerModule.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "support/TestSupport.h"
#include "whiteboard/module/MultiWhiteBoardModule.h"

namespace wbpaneltest {

namespace {

// Session nodes reach the component on the main thread, as in the application.
void handOff(MsgHandler* handler, CMsgMpNode* node) {
    // Only the two raw pointers are captured, so the handler and node must still be alive when the
    // event loop runs the call.
    platform::mainThreadPost()->post([handler, node] { handler->handleMsg(node); });
}

int ignoreNotify(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

template <class T>
T* create(IComponentFactory* factory, const _GUID& clsid, const _GUID& iid) {
    // The out pointer is read back as IUnknown before the downcast, because a direct cast from
    // void* to T would skip any base-class pointer adjustment.
    void* out = nullptr;
    if (!factory || factory->CreateComponent(clsid, iid, nullptr, &out) != S_OK) return nullptr;
    return static_cast<T*>(static_cast<IUnknown*>(out));
}

}  // namespace

bool spinUntil(const std::function<bool()>& done, milliseconds limit) {
    return kvtest::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return done();
        },
        limit, milliseconds(5));
}

void settle(milliseconds span) {
    // The condition is false on each poll, so the wait cannot end early and lasts the whole span.
    kvtest::neverWithin(
        [] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return false;
        },
        span);
}

namespace {

Framework* g_framework = nullptr;

// A closed session waits some seconds in the session manager before it goes with its connector,
// whose thread has long ended: the manager is stopped once the tests are done, so that no such
// thread is left unjoined at exit.
class StopSessionsAtEnd : public testing::Environment {
public:
    void TearDown() override {
        // Both pointers can be null here: no test called Framework::get(), or start-up failed.
        if (g_framework && g_framework->sessions) g_framework->sessions->Stop();
    }
};

// Registered during static initialisation, before main() runs the tests; googletest owns and
// deletes the object.
[[maybe_unused]] testing::Environment* const g_stopSessions =
    testing::AddGlobalTestEnvironment(new StopSessionsAtEnd);

}  // namespace

Framework::Framework() {
    g_framework = this;
    platform::setMainThreadPost(&post_);
    static const ComponentEntry entries[] = {PMDll_FrameWork, PMDll_SessionManager, PMDll_MultiWhiteBoard};
    FWSetComponentEntrys(entries, 3);
    FWSetNetworkService(&CFWNetwork::CreateService);
    // Returning here leaves sessions null, which makes ready() false and the new* methods return
    // null.
    if (FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory) != S_OK || !factory) return;
    sessions = create<ISessionManager2>(factory, CLSID_SessionManager2, IID_ISessionManager2);
    if (sessions && sessions->Start() != S_OK) sessions = nullptr;
}

Framework& Framework::get() {
    static Framework f;
    return f;
}

IWMultiWhiteBoard* Framework::newWhiteBoard() {
    return ready() ? create<IWMultiWhiteBoard>(factory, CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard)
                   : nullptr;
}

IScreenPaint* Framework::newScreenPaint() {
    return ready() ? create<IScreenPaint>(factory, CLSID_WScreenPaint, IID_IScreenPaint) : nullptr;
}

_GUID freshDocument() {
    // Incremented before use, so the first id begins with 0x51000001 and the next with 0x51000002.
    static uint32_t next = 0x51000000;
    return _GUID{++next, 0x0102, 0x0304, {9, 8, 7, 6, 5, 4, 3, 2}};
}

WBASE_NOTIFY* quietNotify() {
    static WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&ignoreNotify, 204, 0);
    return &notify;
}

bool createAt(IWMultiWhiteBoard* wb, QWidget* parent, const std::string& link, const _GUID& document) {
    Framework& f = Framework::get();
    if (!wb || !f.ready()) return false;
    // Create runs only if Initialize succeeded. On false the caller still owns wb and must destroy
    // it.
    if (wb->Initialize(f.sessions, nullptr, quietNotify(), &handOff) != S_OK ||
        wb->Create(parent, 2, &document, 1002, 1, 30, link.c_str()) != S_OK)
        return false;
    wb->SetAccessMode(WB_ACCESS_FULL);
    return true;
}

void destroy(IWMultiWhiteBoard* wb) {
    if (!wb) return;
    wb->Destroy();
    wb->Release();
}

void destroy(IScreenPaint* paint) {
    if (!paint) return;
    paint->Destroy();
    paint->Release();
}

}  // namespace wbpaneltest
