// What the parts of the meeting window ask of each other, each through the narrow side it needs:
// the frame's corner bar, the share control's data views and the device bar's device mode. The
// window links the parts through these when it builds them; main thread only.
#pragma once

// The frame's corner button bar at the stage's top right.
class IMeetingCornerBar {
public:
    // Re-places the bar after one of its buttons was shown or hidden.
    virtual void resizeToolBtnBar() = 0;

protected:
    ~IMeetingCornerBar() = default;
};

// The share view and the whiteboard view over the stage (the share control).
class IMeetingDataViews {
public:
    // 0 nothing shared, 1 this computer shares its screen, 2 it views another's screen.
    virtual int getCurShareState() const = 0;
    virtual bool isCurShareWB() const = 0;
    // Re-sizes the data views in use after the stage changed.
    virtual void resizeDataViews() = 0;
    virtual void setWbMarkToolVisible(bool show) = 0;
    // The share view, the whiteboard view and the save button hidden (a video layout is shown).
    virtual void hideDataViews() = 0;
    // The data views in use over the whole stage (device mode goes back from the device page).
    virtual void showDataViewsOverStage() = 0;

protected:
    ~IMeetingDataViews() = default;
};

// The tiled-view button and the device page (the device bar).
class IMeetingDeviceMode {
public:
    virtual void setTiledBtnVisible(bool visible) = 0;
    // With data shown in device mode: the data view over the whole stage, by one toggle.
    virtual void runTileToggle() = 0;
    // The device steps while a meeting-room device is controlled and the local user does not
    // present: the tiled-view button shows and the toggle runs.
    virtual void deviceTileStep(bool presenter) = 0;
    // The device page sized to the stage and shown.
    virtual void showDevicePage() = 0;

protected:
    ~IMeetingDeviceMode() = default;
};
