#include "ui/panels/whiteboard/WBPanelAccess.h"

#include <QDebug>
#include <QSet>
#include <QString>

#include "app/windows/MeetingWindows.h"
#include "core/container/IConfDataContainer.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/participants/PanelAccess.h"

namespace panels {
namespace wb {

namespace {

Sources& installed() {
    static Sources s;
    return s;
}

}  // namespace

void install(const Sources& sources) {
    installed() = sources;
}

void reset() {
    installed() = Sources();
}

IWMultiWhiteBoard* whiteBoard() {
    if (installed().whiteBoard) return installed().whiteBoard();
    IConfDataContainer* c = container();
    return c ? c->GetWhiteBoard() : nullptr;
}

IScreenPaint* screenPaint() {
    if (installed().screenPaint) return installed().screenPaint();
    IConfDataContainer* c = container();
    return c ? c->GetScreenPaint() : nullptr;
}

IWMultiWhiteBoard* createWhiteBoard(QWidget* parent) {
    if (installed().createWhiteBoard) return installed().createWhiteBoard(parent);
    IConfDataContainer* c = container();
    return c ? c->CreateWhiteBoard(parent, 0) : nullptr;
}

MeetingWindowState meetingWindowState() {
    if (installed().meetingWindowState) return installed().meetingWindowState();
    CMeetingManager* manager = PanelHooks::meetingManager();
    MeetingUI* window = manager ? manager->meetingUi() : nullptr;
    if (!window) return MeetingWindowState::None;
    if (window->isRealFullScreen()) return MeetingWindowState::FullScreen;
    if (window->isRealMax()) return MeetingWindowState::Maximised;
    return MeetingWindowState::Normal;
}

void stopSharing() {
    if (installed().stopSharing) {
        installed().stopSharing();
        return;
    }
    CMeetingManager* manager = PanelHooks::meetingManager();
    IFloatingWindow* share = manager ? manager->getShareUi() : nullptr;
    if (share)
        share->stopBtnClicked();
    else
        logMissingOnce("floating share window");
}

void logMissingOnce(const char* what) {
    static QSet<QString> logged;
    const QString key = QString::fromUtf8(what);
    if (logged.contains(key)) return;
    logged.insert(key);
    qWarning() << "whiteboard panels: no" << key << "- the action is dropped";
}

}  // namespace wb
}  // namespace panels
