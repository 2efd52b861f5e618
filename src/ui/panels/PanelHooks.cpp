/*
 * Builds the panels, chat button, whiteboard form and annotation bar that belong to this library
 * and passes the remaining requests down the chain. createPanel tries its own kinds first, so the
 * next hooks see only those that fall through. The chain may end here, in which case a forwarded
 * call does nothing or answers with null, an empty panel or a default. The whiteboard container is
 * remembered between calls, because createPanel makes it and a later initWhiteBoardView starts it.
 */
#include "ui/panels/PanelHooks.h"

#include "ui/meeting/PanelRoom.h"
#include "ui/panels/chat/ChatPushButton.h"
#include "ui/panels/chat/ChatUI.h"
#include "ui/panels/invite/InviteUI.h"
#include "ui/panels/participants/JoinRequestUI.h"
#include "ui/panels/participants/PresentListUI.h"
#include "ui/panels/participants/PresentRequestUI.h"
#include "ui/panels/whiteboard/MarkToolBar.h"

#include "ui/panels/whiteboard/CMultiWBUI.h"
#include "ui/panels/whiteboard/TabWhiteBoardForm.h"

PanelHooks::PanelHooks(PanelRoom& room, MeetingWindowHooks* next) : room_(room), next_(next) {}

// Deletes neither the room, the next hooks nor the whiteboard view, since all three are held
// without ownership.
PanelHooks::~PanelHooks() = default;

MadePanel PanelHooks::createPanel(Panel panel) {
    if (panel == PresentList) {
        // The manager installs its event filter and hands the panel to the tool bar.
        auto* present = new PresentListUI(&room_, nullptr);
        present->initConnect();
        present->setMeetingUI(room_.meetingWindow());
        return MadePanel::of(present);
    }
    if (panel == Chat) {
        auto* chat = new ChatUI(&room_, nullptr);
        chat->init();
        return MadePanel::of(chat);
    }
    if (panel == MultiWB) {
        // The whiteboard component draws into it once a meeting starts (initWhiteBoardView).
        board_ = new CMultiWBUI(&room_, nullptr);
        // Another request for this panel replaces the remembered view, and from then on
        // initWhiteBoardView ignores the earlier one.
        return MadePanel::of(board_.data());
    }
    if (panel == PresentRequest) return MadePanel::of(new PresentRequestUI(&room_, nullptr));
    if (panel == JoinRequest) return MadePanel::of(new JoinRequestUI(&room_, nullptr));
    if (panel == Invite) {
        auto* invite = new InviteUI(&room_, nullptr);
        // The invitees of the web link that started this meeting are mailed once, now.
        invite->webUrlSendEmail();
        return MadePanel::of(invite);
    }
    return next_ ? next_->createPanel(panel) : MadePanel();
}

void PanelHooks::runSettingsDialog(int page) {
    if (next_) next_->runSettingsDialog(page);
}

void PanelHooks::resetDeviceZoom() {
    if (next_) next_->resetDeviceZoom();
}

bool PanelHooks::deviceZoomIsDefault() {
    // True without next hooks fits resetDeviceZoom, which then has nothing to reset.
    return next_ ? next_->deviceZoomIsDefault() : true;
}

IChatPushButton* PanelHooks::createChatButton(QWidget* parent) {
    return new ChatPushButton(&room_, parent);
}

// A null or foreign view is ignored. Once the view is destroyed the QPointer reads null, so its
// old address no longer matches.
void PanelHooks::initWhiteBoardView(QWidget* view) {
    // Only the view made here is one the whiteboard draws into.
    if (board_ && board_.data() == view) board_->init();
}

ITabWhiteBoardForm* PanelHooks::createTabWhiteBoardForm() {
    return new TabWhiteBoardForm(&room_, nullptr);
}

QDialog* PanelHooks::createMeetingSettingsDialog() {
    return next_ ? next_->createMeetingSettingsDialog() : nullptr;
}

QDialog* PanelHooks::createSettingsDialogAt(int page) {
    return next_ ? next_->createSettingsDialogAt(page) : nullptr;
}

QWidget* PanelHooks::createAudioTestDialog() {
    return next_ ? next_->createAudioTestDialog() : nullptr;
}

IT5MeetingPanel* PanelHooks::createT5MeetingPanel(QWidget* parent) {
    return next_ ? next_->createT5MeetingPanel(parent) : nullptr;
}

// The reset handler given to the room captures the bare pointer, so it may run only while the bar
// exists.
IMarkToolBar* PanelHooks::createMarkToolBar() {
    auto* bar = new MarkToolBar(&room_, nullptr);
    // The meeting window puts the pen back when annotation starts again.
    room_.onMarkToolReset(bar, [bar] { bar->on_penBtn_clicked(); });
    return bar;
}

void PanelHooks::runT5StartMeetingUI(IT5StartMeetingUI* chooser, bool computerOnly) {
    if (next_) next_->runT5StartMeetingUI(chooser, computerOnly);
}

bool PanelHooks::t5ChooserChangedToPC(IT5StartMeetingUI* chooser) {
    return next_ ? next_->t5ChooserChangedToPC(chooser) : false;
}

// Without next hooks the base class fills the outputs. The call is qualified because an
// unqualified one would dispatch back to this override and recurse without end.
void PanelHooks::deviceVideoParam(int* x, int* y, int* zoom, QString* resolution) {
    if (next_)
        next_->deviceVideoParam(x, y, zoom, resolution);
    else
        MeetingWindowHooks::deviceVideoParam(x, y, zoom, resolution);
}
