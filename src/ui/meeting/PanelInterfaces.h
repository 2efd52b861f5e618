// What the meeting window and its manager ask of panels that the meeting-panel library
// builds after this one: the annotation tool bar and the knock-request dialog implement these
// beside their own widget classes, and the window reaches them only through them.
// Main thread only.
#pragma once

#include <QString>
#include <cstdint>

class QWidget;
class ITabWhiteBoardForm;

// What the annotation tool bar draws on.
enum KV_TOOL_TYPE : int {
    KV_TOOL_WHITEBOARD = 0,
    KV_TOOL_SCREEN = 1,
};

// The annotation tool bar, a window of its own owned by the meeting manager.
class IMarkToolBar {
public:
    virtual ~IMarkToolBar() = default;
    virtual QWidget* widget() = 0;
    // Sets the target on the bar and its choosers, then shows the bar.
    virtual void showWidget(KV_TOOL_TYPE target) = 0;
    // Hides the bar with its line and colour pop-ups.
    virtual void hideWidget() = 0;
    // Resets the choosers and applies the selected tool to the current target again.
    virtual void init() = 0;
    virtual void enableDragBtn(bool enable) = 0;
    // The whiteboard tab window that tool clicks are handed to as well (not owned).
    virtual void setWBForm(ITabWhiteBoardForm* form) { (void)form; }
};

// The dialog listing the participants who knock at the locked room.
class IJoinRequestUI {
public:
    virtual ~IJoinRequestUI() = default;
    virtual void AddUser(unsigned int userId, const wchar_t* name) = 0;
    virtual void DelUser(unsigned int userId) = 0;
};

// The host's dialog of presenter requests, owned by the meeting window, which passes it the
// data-state events while the local user is the host.
class IPresentRequestUI {
public:
    virtual ~IPresentRequestUI() = default;
    virtual void OnUserDataState(unsigned int userId, unsigned char state) = 0;
};

class KVPushButton;

// The tool bar's chat widget: the inner button that the tool bar drives, inside the widget
// that carries the unread-message badge.
class IChatPushButton {
public:
    virtual ~IChatPushButton() = default;
    virtual QWidget* widget() = 0;
    virtual KVPushButton* getButton() = 0;
};

// The invite panel hides itself through this: it also clears its address input and disables
// its send button.
class IInvitePanel {
public:
    virtual ~IInvitePanel() = default;
    virtual void hide() = 0;
};

// The device panel on the meeting window's device page: the controlled device's name and
// address, and the indicator of the layout the device shows (0 normal, 1 tiled).
class IT5MeetingPanel {
public:
    virtual ~IT5MeetingPanel() = default;
    virtual QWidget* widget() = 0;
    virtual void setLabelDeviceName(const QString& name) = 0;
    virtual void setLabelDeviceIp(const QString& ip) = 0;
    // The video area's layout mode (1 normal, 2 tiled).
    virtual void videoLayoutChange(int mode) = 0;
    virtual void setLayoutState(int state) = 0;
};

// The whiteboard tab window shown beside the floating share window during a whiteboard share.
class ITabWhiteBoardForm {
public:
    virtual ~ITabWhiteBoardForm() = default;
    virtual QWidget* widget() = 0;
    virtual void showWidget() = 0;
    virtual void setMultiWBUI(QWidget* view) = 0;
    // The annotation bar's tool, for every board of the window.
    virtual void markTool_changed(unsigned int tool) = 0;
};
