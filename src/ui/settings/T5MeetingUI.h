// The meeting window's panel while the meeting runs on a meeting-room device: the layout
// indicator, the device's name and address, and "返回PC", which hands the meeting back to this
// computer. It also takes the device client's answers to the settings sent to the controlled
// device, keeps that device's record current and toasts failures, and leaves device mode when
// the device stops being busy. Main thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "uikit/ITranslator.h"

class KVLabel;
class QLabel;
class QPushButton;
class T5MeetingUIPrivate;
struct T5DeviceSeams;

class T5MeetingUI : public QWidget, public ITranslator {
    Q_OBJECT

public:
    // `seams` (not owned) outlives the window.
    explicit T5MeetingUI(T5DeviceSeams& seams, QWidget* parent = nullptr);
    ~T5MeetingUI() override;

    void setLabelDeviceName(const QString& name);
    void setLabelDeviceIp(const QString& address);
    KVLabel* getT5LogoLabel() const { return logo_; }
    // 1 normal layout (state 0), 2 tiled (state 1); other values change nothing.
    void videoLayoutChange(int layout);
    void retranslate() override;

public slots:
    void onReturnPCBtnClicked();
    void slot_t5DeviceNameChanged(QString name);
    void onT5SwitchVideoLayout(bool success);
    void slot_t5SyncTimeZone(bool success);
    void slot_setT5Resolution(bool success);
    void slot_setT5ZoomCamera(bool success);
    void slot_setT5audioDevice(bool success, T5::T5DeviceInfoList deviceList);
    void slot_setVolumn(bool sucess, int vol);
    void slot_t5StateChanged(uint64_t id, T5::Base::T5StateType type);

protected:
    void changeEvent(QEvent* event) override;

private:
    void failed();

    KVLabel* logo_;
    QLabel* name_;
    QLabel* ip_;
    QPushButton* returnPc_;
    T5DeviceSeams& seams_;
    std::shared_ptr<T5MeetingUIPrivate> d;
};
