// The whiteboard components as the panels get them in a meeting: the framework with the session
// manager and multi-whiteboard modules (once per process, with the Qt main-thread post), and a
// whiteboard component logged into service/servers/whiteboard_server.py over loopback. Shared by the
// tab window and annotation bar tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "interfaces/IScreenPaint.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "platform/qt/QtMainThreadPost.h"

class QWidget;

namespace wbpaneltest {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Turns the event loop until `done` holds or `limit` passes.
bool spinUntil(const std::function<bool()>& done, milliseconds limit = seconds(15));
// Runs the event loop for `span`.
void settle(milliseconds span);

class Framework {
public:
    static Framework& get();
    bool ready() const { return sessions != nullptr; }
    // New components by class id; null when the framework did not start.
    IWMultiWhiteBoard* newWhiteBoard();
    IScreenPaint* newScreenPaint();

    IComponentFactory* factory = nullptr;
    ISessionManager2* sessions = nullptr;

private:
    Framework();
    platform::QtMainThreadPost post_;
};

// A document id no other login of this process has used.
_GUID freshDocument();

// Initialises `wb` with the framework's session manager and creates it in `parent` for
// `document` at `link` ("TCP:127.0.0.1:PORT;"), with full access. The login itself completes
// later, in the event loop: wait for GetWBServerStatus() == 5.
bool createAt(IWMultiWhiteBoard* wb, QWidget* parent, const std::string& link, const _GUID& document);

// A notify target that takes every message and does nothing, for components whose
// notifications the test does not read.
WBASE_NOTIFY* quietNotify();

// Destroys and releases a component made by the framework; null is ignored.
void destroy(IWMultiWhiteBoard* wb);
void destroy(IScreenPaint* paint);

}  // namespace wbpaneltest
