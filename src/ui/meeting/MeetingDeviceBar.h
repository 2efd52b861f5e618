// The meeting window's device bar: the local camera and microphone buttons with their
// choosers, the device button and the device mode (the device page over the stage), and the
// tiled-view button of the corner bar. Owned by the window, which links it to the share
// control's data views and the frame's corner bar; main thread only.
#pragma once

#include <QPointer>
#include <cstdint>

#include "ui/meeting/MeetingPartInterfaces.h"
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
class MeetingStage;
class MicrophoneChooseUI;
class QWidget;

class MeetingDeviceBar : public IMeetingDeviceMode {
public:
    explicit MeetingDeviceBar(MeetingStage& stage);
    // The data views and the corner bar this bar tells of its changes (not owned).
    void link(IMeetingDataViews* views, IMeetingCornerBar* cornerBar);

    // The construction steps: the device button shows while the user has a device recorded;
    // the tiled-view button of the frame's corner bar.
    void showDeviceButton();
    void setTiledBtn(KVPushButton* button);
    // Deletes the audio test dialog (the window is going).
    void releaseAudioTestDialog();

    // The meeting manager's set-up, in the order the window runs it (the window links the
    // arrow buttons and the device client's results between them): the audio test dialog,
    // the device page.
    void createAudioTestDialog();
    void ensureT5Page();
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
    void OnUserVideoState(DWORD dwStateUserID, BYTE bState);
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
    void showDevicePage() override;

    // The tiled-view button.
    void checkTiledBtn();
    void setTiledBtnStyle();
    void resetTiledBtnState();
    void onTiledBtnClicked();
    KVPushButton* getTiledBtn() const;
    void setTiledBtnVisible(bool visible) override;
    void runTileToggle() override;
    void deviceTileStep(bool presenter) override;

private:
    IAudioDevice* audioDevice() const;

    MeetingStage& d;
    QWidget& window;
    IMeetingDataViews* dataViews = nullptr;
    IMeetingCornerBar* cornerBar = nullptr;
    KVPushButton* tiledBtn = nullptr;
    int cameraState = 0;
    int audioState = 2;
    bool t5TileToggle = false;
    // The device page over the stage with the device panel (from the settings library).
    QWidget* t5Page = nullptr;
    IT5MeetingPanel* t5Panel = nullptr;
    QPointer<CameraChooseUI> cameraChooser;
    QPointer<MicrophoneChooseUI> microphoneChooser;
    QWidget* audioTestDialog = nullptr;
};
