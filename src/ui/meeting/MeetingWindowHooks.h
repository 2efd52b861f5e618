// What the meeting window needs of the libraries built after it (the panels, the settings
// and device dialogs, the device camera's zoom state): the program builds one and hands it to
// the meeting manager in its MeetingContext, tests hand a recording one. Main thread.
#pragma once

#include <QString>
#include <type_traits>

#include "ui/meeting/MeetingSubUI.h"
#include "ui/meeting/PanelInterfaces.h"

class IT5StartMeetingUI;
class QDialog;

// A panel the hooks made, with the faces the meeting window uses, filled by the maker from the
// panel's own class; each face is null where the panel lacks it.
struct MadePanel {
    // Owned by the caller; null when none was built.
    QWidget* widget = nullptr;
    // The tool bar's side panel: chat, participants, invite.
    MeetingSubUI* side = nullptr;
    IInvitePanel* invite = nullptr;
    IJoinRequestUI* joinRequests = nullptr;
    IPresentRequestUI* presentRequests = nullptr;

    template <class T>
    static MadePanel of(T* panel) {
        static_assert(std::is_base_of<QWidget, T>::value, "a panel is a widget");
        MadePanel made;
        made.widget = panel;
        if constexpr (std::is_base_of<MeetingSubUI, T>::value) made.side = panel;
        if constexpr (std::is_base_of<IInvitePanel, T>::value) made.invite = panel;
        if constexpr (std::is_base_of<IJoinRequestUI, T>::value) made.joinRequests = panel;
        if constexpr (std::is_base_of<IPresentRequestUI, T>::value) made.presentRequests = panel;
        return made;
    }
};

class MeetingWindowHooks {
public:
    // MultiWB is the whiteboard's container view, which the meeting window holds.
    enum Panel {
        Chat,
        PresentList,
        ShareChoose,
        Invite,
        JoinRequest,
        CameraChoose,
        MicrophoneChoose,
        MultiWB,
        PresentRequest
    };

    virtual ~MeetingWindowHooks() = default;
    // A new panel or dialog without parent, owned by the caller; an empty record when none is
    // built.
    virtual MadePanel createPanel(Panel panel) = 0;
    // Runs the settings dialog at the page.
    virtual void runSettingsDialog(int page) = 0;
    // The device camera's zoom, position and resolution return to their defaults.
    virtual void resetDeviceZoom() = 0;
    // True while the zoom state is the default one.
    virtual bool deviceZoomIsDefault() = 0;
    // The meeting tool bar's chat widget, a child of `parent`; null when none is built.
    virtual IChatPushButton* createChatButton(QWidget* parent) {
        (void)parent;
        return nullptr;
    }
    // A new settings dialog without parent, already set up for use inside a meeting, owned by
    // the caller; null when none is built.
    virtual QDialog* createMeetingSettingsDialog() { return nullptr; }
    // A settings dialog like createMeetingSettingsDialog's, opened at `page`; it may carry the
    // signal meetingIdChagned(QString). Null when none is built: runSettingsDialog(page) then.
    virtual QDialog* createSettingsDialogAt(int page) {
        (void)page;
        return nullptr;
    }
    // The audio test dialog of the meeting window, without parent; null when none is built.
    virtual QWidget* createAudioTestDialog() { return nullptr; }
    // The device panel shown on the device page, a child of `parent`; null when none is built.
    virtual IT5MeetingPanel* createT5MeetingPanel(QWidget* parent) {
        (void)parent;
        return nullptr;
    }
    // The whiteboard tab window of the floating share window, without parent, owned by the
    // caller; null when none is built.
    virtual ITabWhiteBoardForm* createTabWhiteBoardForm() { return nullptr; }
    // The annotation tool bar of a meeting, without parent, owned by the caller; null when none
    // is built.
    virtual IMarkToolBar* createMarkToolBar() { return nullptr; }
    // Has the whiteboard component draw into `view` (the MultiWB panel) for the meeting that
    // starts: called once the room's components exist, for every meeting the window serves.
    virtual void initWhiteBoardView(QWidget* view) { (void)view; }
    // Runs the device chooser (the meeting manager's) modally; with `computerOnly` it offers
    // only this computer.
    virtual void runT5StartMeetingUI(IT5StartMeetingUI* chooser, bool computerOnly) {
        (void)chooser;
        (void)computerOnly;
    }
    // True when the chooser's last showing ended with this computer confirmed.
    virtual bool t5ChooserChangedToPC(IT5StartMeetingUI* chooser) {
        (void)chooser;
        return false;
    }
    // The stored zoom state of the device camera: position, zoom and resolution ("w*h").
    virtual void deviceVideoParam(int* x, int* y, int* zoom, QString* resolution) {
        *x = 0;
        *y = 0;
        *zoom = 0;
        *resolution = QStringLiteral("1280*720");
    }
};
