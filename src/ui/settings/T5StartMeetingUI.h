// The dialog "选择会议设备": the user picks this computer or one of the free meeting-room
// devices for a meeting. One lives for the whole program; the meeting flow shows it before a
// meeting starts, the meeting window runs it modally during one. Confirming a device asks the
// device client for control; the answer starts the meeting with the device or joins the
// device to the running one. Main thread only.
#pragma once

#include <QDialog>
#include <QVector>

#include <cstdint>
#include <memory>

#include "app/windows/SettingsWindows.h"
#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "uikit/ITranslator.h"

// The device client's signals name the record unqualified.
using T5::T5DeviceInfo;

class QListWidget;
class QListWidgetItem;
class QPushButton;
class T5StartMeetingCell;
class T5StartMeetingUIPrivate;
struct T5DeviceSeams;

class T5StartMeetingUI : public QDialog, public IT5StartMeetingUI, public ITranslator {
    Q_OBJECT

public:
    // All 64 bits set: no device, the meeting runs on this computer.
    static constexpr quint64 kNoDevice = ~quint64(0);

    // `seams` (not owned) outlives the window.
    explicit T5StartMeetingUI(T5DeviceSeams& seams, QWidget* parent = nullptr);
    ~T5StartMeetingUI() override;

    // IT5StartMeetingUI.
    QWidget* widget() override { return this; }
    void reinit() override;
    void show() override { QDialog::show(); }
    void handClose() override;
    bool isHandClose() override { return isHandClose_(); }
    bool changeDevice() override;
    void runModal(bool computerOnly) override;
    bool changeToPC() const override;

    bool isHandClose_() const;
    // Replaces the rows by the computer row alone, current and ticked.
    void addPcDevice();
    T5::T5DeviceInfo getCurT5DeviceInfo() const;
    void retranslate() override;

    QListWidget* list() const { return list_; }
    // The cell of each row, in list order.
    QVector<T5StartMeetingCell*> cells() const;

signals:
    // t5 true with the device after control was granted outside a meeting; false with
    // kNoDevice for this computer or after control could not be had.
    void requestMeeting(bool t5, quint64 t5id);
    void cancelMeeting();

public slots:
    void onConfirmBtnClicked();
    void onCancelBtnClicked();
    void onListItemActived(QListWidgetItem* item);
    void onGetT5ControlBack(uint64_t t5id, bool sucess, T5::Base::T5StateType deviceState);
    void onLocalFreeT5DeviceBack(QVector<T5DeviceInfo> vecT5Device, bool isStartMeeting = false);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class T5StartMeetingUIPrivate;
    void askControl(uint64_t id);

    QListWidget* list_;
    QPushButton* confirm_;
    QPushButton* cancel_;
    T5::T5DeviceInfo current_;
    T5DeviceSeams& seams_;
    std::shared_ptr<T5StartMeetingUIPrivate> d;
};
