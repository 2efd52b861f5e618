// The meeting window's device bar: the local camera and microphone buttons with their
// choosers, the device button and the device mode (the device page over the stage), and the
// tiled-view button of the corner bar. Owned by the window's private part; main thread only.
#pragma once

#include <QPointer>
#include <cstdint>

#include "ui/meeting/MeetingTypes.h"

namespace T5 {
namespace Base {
enum T5StateType : int;
}
}  // namespace T5

class CameraChooseUI;
class IAudioDevice;
class IT5MeetingPanel;
class KVPushButton;
class MeetingUI;
class MeetingUIPrivate;
class MicrophoneChooseUI;
class QWidget;

class MeetingDeviceBar {
public:
    MeetingDeviceBar(MeetingUI& window, MeetingUIPrivate& d);

    // The construction steps: the device button shows while the user has a device recorded;
    // the clicks of the device buttons and of the tiled-view button.
    void showDeviceButton();
    void linkDeviceButtons();
    // Deletes the audio test dialog (the window is going).
    void releaseAudioTestDialog();

    void initChildWidget();
    void initPopUpDialog(CameraChooseUI* camera, MicrophoneChooseUI* microphone);
    void restoreBackgroundImage();

    // The local device buttons and their choosers.
    void initLocalDevice();
    bool haveAudioDevice();
    bool haveVideoDevice();
    void cameraBtnClicked();
    void audioBtnClicked();
    void cameraArrowClicked();
    void audioArrowClicked();
    void OnUserAudioState(DWORD dwStateUserID, BYTE bAudioState);
    void setCameraBtnState(int state);
    void setAudioBtnState(int state);
    int cameraBtnState() const;
    int audioBtnState() const;
    CameraChooseUI* getCameraChooser() const;
    MicrophoneChooseUI* getMicrophoneChooser() const;
    QWidget* getAudioTestDialog() const;

    // The device button and the device mode.
    void T5BtnClicked();
    void switchToT5Mode(bool toDevice);
    void onT5CameraOpen(uint64_t t5id, bool ok);
    void onT5MicrophoneOpen(bool ok);
    void slot_t5StartMeetingUIClosed();
    void slot_t5joinMeeting(bool ok, uint64_t t5id);
    void slot_server_lostT5Control(uint64_t t5id);
    void slot_getT5ControlBack(uint64_t t5id, bool ok, T5::Base::T5StateType state);
    void slot_flushT5DeviceInfo();
    void slot_deviceAdded(uint64_t t5id, bool ok, bool valid);
    void slot_deviceDeleted(uint64_t t5id);
    void resizeT5MeetingUI();
    QWidget* getT5Page() const;
    // The device page sized to the stage and shown.
    void showDevicePage();

    // The tiled-view button.
    void checkTiledBtn();
    void setTiledBtnStyle();
    void resetTiledBtnState();
    void onTiledBtnClicked();
    // With data shown in device mode: the data view over the whole stage, by one toggle.
    void runTileToggle();
    // The device steps while a meeting-room device is controlled and the local user does not
    // present: the tiled-view button shows and the toggle runs.
    void deviceTileStep(bool presenter);

private:
    IAudioDevice* audioDevice() const;
    void ensureT5Page();

    MeetingUI& window;
    MeetingUIPrivate& d;
    int cameraState = 0;
    int audioState = 2;
    bool t5TileToggle = false;
    // The device page over the stage with the device panel (from the settings library).
    QWidget* t5Page = nullptr;
    IT5MeetingPanel* t5Panel = nullptr;
    QPointer<CameraChooseUI> cameraChooser;
    QPointer<MicrophoneChooseUI> microphoneChooser;
    QWidget* audioTestDialog = nullptr;
    bool deviceSignalsLinked = false;
};
