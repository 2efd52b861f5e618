// The meeting window's share control: this computer's own screen share, viewing another
// participant's screen in the share view with its viewer tool bar, the whiteboard view with the
// annotation tool bar, saving the whiteboard as a picture, and showing the shared data on
// another screen, and the notice when the local user is removed. Owned by the window, which links
// it to the device bar's device mode and the frame's corner bar; main thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>

#include "interfaces/IVncViewMP.h"
#include "ui/meeting/MeetingPartInterfaces.h"
#include "ui/meeting/MeetingTypes.h"

class IMarkToolBar;
class IPresentRequestUI;
class IShareUI;
class MeetingStage;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;
class QWidget;
class ShareControlToolUi;
struct RoomWndState;

class MeetingShareControl : public IMeetingDataViews {
public:
    // `shareUi` is what the viewer tool bar asks about the share (the window).
    MeetingShareControl(MeetingStage& stage, IShareUI& shareUi);
    // The device mode and the corner bar this control tells of its changes (not owned).
    void link(IMeetingDeviceMode* deviceMode, IMeetingCornerBar* cornerBar);
    // Run whenever the local user may annotate again: the annotation tool bar selects its pen.
    std::function<void()> onResetMarkToolToPencil;

    // The construction steps, in the order the window runs them: the share view over the
    // stage, the whiteboard view with the whiteboard's container view (and the presenter-request
    // dialog), and the notice label; then the save button of the frame's corner bar.
    void buildShareView();
    void buildWbView();
    void buildTip();
    void setSaveWbBtn(QPushButton* button);
    // The room's whiteboard component exists from now on; the window was built before it.
    void initWhiteBoard();
    // Deletes the presenter-request dialog (the window is going).
    void releasePresentRequest();

    int getCurShareState() const override;
    uint32_t getCurShareHostID() const;
    bool isCurShareWB() const override;

    void startVncHost();
    void stopVncHost();
    void startVncView();
    void stopVncView();
    void resizeShareView();
    void resizeWBView();
    void resizeDataViews() override;
    void hideDataViews() override;
    void showDataViewsOverStage() override;
    // The viewer's rectangle becomes (0, 0) and the size of `widget`, while a share is viewed.
    void updateViewerRect(QWidget* widget);
    void setDisplayDataExtraScreen(int screen);
    int getCurDisplayDataExtralScreen() const;
    void setWbMarkToolVisible(bool show) override;
    void saveVideoLayout();
    void restoreVideoLayout();
    void setShareShowEvent(bool shown);
    void clientSaveWBBtnClicked();
    void resetShareParent();
    void setMarkToolBar(IMarkToolBar* markToolBar);

    // The share and whiteboard notifications.
    void OnUserVNCState(DWORD dwStateUserID, BYTE bVNCState);
    void OnWndState(RoomWndState& state);
    void OnUserWBMarkState(DWORD dwStateUserID, BYTE bWBMarkState);
    void OnUserDataState(DWORD dwStateUserID, BYTE bDataState);
    // A participant was removed from the meeting; only the local user's removal is told.
    void OnUserKicked(DWORD dwKickUserID);
    // No share is viewed and no whiteboard shown any more; the viewer tool bar starts afresh.
    void forgetShare();

    QWidget* getShareView() const;
    QWidget* getShareArea() const;
    ShareControlToolUi* getShareControl() const;
    QWidget* getWbView() const;
    QWidget* getWbUi() const;
    QPushButton* getSaveWbBtn() const;
    QLabel* getTipLabel() const;
    QString getSavedWbPath() const;
    const VNCViewConfig& getViewConfig() const;
    int getSavedLayoutMode() const;

private:
    // True while an extra-screen video window shows the shared data.
    bool extraScreenShowsData() const;
    // The height of a data view on a stage `stageHeight` high.
    int dataViewHeight(int stageHeight) const;
    // Makes `view` a frameless window covering screen `screen` and shows it.
    void moveToScreen(QWidget* view, int screen);
    // Gives `view` the stage as its parent again, hidden.
    void dockOnStage(QWidget* view);
    // The video area in `mode` (no change without one), re-laid out.
    void setVideoMode(int mode);
    // Remembers the video layout unless it is the data layout, then shows the data layout.
    void enterDataLayout();
    // The annotation tool bar at the middle of the primary screen's width, a fifth down.
    void placeMarkToolBar();
    void showTip(const QString& text, Qt::TextFormat format);

    MeetingStage& d;
    QWidget& window;
    IShareUI& shareUi;
    IMeetingDeviceMode* deviceMode = nullptr;
    IMeetingCornerBar* cornerBar = nullptr;
    int shareState = 0;
    bool wbShown = false;
    uint32_t shareHostId = 0;
    bool shareShowEvent = false;
    int extraScreen = 65535;
    int savedLayoutMode = 1;

    // The share view: the viewer tool bar above the area the viewer draws in.
    QWidget* shareView = nullptr;
    ShareControlToolUi* shareControl = nullptr;
    QWidget* shareArea = nullptr;
    VNCViewConfig viewConfig{};
    // The whiteboard view with the whiteboard's container view (from the panels' library).
    QWidget* wbView = nullptr;
    QVBoxLayout* wbLayout = nullptr;
    QPointer<QWidget> wbUi;
    IMarkToolBar* markToolBar = nullptr;
    QPushButton* saveWbBtn = nullptr;
    QLabel* tipLabel = nullptr;
    QTimer* tipTimer = nullptr;
    QString savedWbPath;
    // The presenter-request dialog, parentless, deleted with the window; its face is used only
    // while the dialog is there.
    QPointer<QWidget> presentRequestUi;
    IPresentRequestUI* presentRequests = nullptr;
};
