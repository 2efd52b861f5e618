// The user interface's one entry into the meeting-room device client: pairing, listing,
// renaming and deleting the user's devices, and controlling a device during a meeting. Each
// operation sends one request over the relay connection and reports the answer later as one
// signal, whose success flag is true exactly when the answer's status is 0. Main thread only.
#pragma once

#include "t5/T5DeviceInfo.h"
#include "t5/T5MediaType.h"
#include "t5/T5MicroService.h"

#include "T5.Base.pb.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace T5 {

class T5BizServicePrivate;

class T5BizService : public QObject {
    Q_OBJECT

public:
    // The process-wide service, created on first use.
    static T5BizService* instance();
    // The application uses instance(); tests make services of their own.
    T5BizService();
    ~T5BizService() override;

    // The application's shell (not owned; null for none): the relay address, the user, the
    // boxes and the pushes go through it.
    void setShell(T5Shell* shell);
    T5Shell* shell() const;

    // The relay connection's times and limits (before init()).
    void setConnectionSettings(const T5MicroServiceSettings& settings);
    // Reads the relay address, connects and logs in as the desktop client. An address
    // without ':' is reported in a box; with it, or with an empty host or a port outside
    // 1-65535, no connection is attempted.
    void init();
    bool isT5Connected() const;
    void setT5ConnectedState(bool connected);

    // The ids the signed-in user registered, newest first.
    QVector<int> getLocalT5DevicesInDB();
    // Looks up every registered device (signal_localT5Device), or the free ones
    // (signal_localFreeT5Device); false, and no signal, when the user has none.
    bool getLocalT5Devices();
    bool getLocalFreeT5Device(bool isStartMeeting);
    // Asks the device's state (signal_deviceAdded), waits in a nested event loop until a
    // receiver emits signal_deviceAddedCheck, then asks its information (signal_deviceInfo).
    // Ids that do not survive the table's 32-bit form are refused.
    bool addT5Device(uint64_t id);
    bool deleteDevice(uint64_t id);
    bool setT5DeviceName(uint64_t id, const QString& name);

    // Control, meeting and settings of the controlled device.
    bool getT5Control(uint64_t id, bool leaveAfter);
    bool dropT5Control(uint64_t id);
    bool t5joinMeeting(uint64_t id, uint64_t userId, uint meetingId);
    bool t5exitMeeting(uint64_t id, uint meetingId);
    bool openT5Camera(uint64_t id, bool on);
    bool openT5Microphone(uint64_t id, bool on);
    bool t5SyncChatMesssage(uint64_t id, int64_t time, QString content, QString fromUser, QString toUser);
    bool t5SyncChatWindow(uint64_t id, int64_t time);
    bool t5SwitchVideoNormalLayout(uint64_t id);
    bool t5SwitchVideoTileLayout(uint64_t id);
    bool t5SyncTimeZone(QString timezone, uint64_t id);
    bool setT5Resolution(uint64_t id, QString resolution);
    bool setT5ZoomCamera(uint64_t id, int scaling, int x, int y, int width, int height);
    bool testT5deviceAudio(uint64_t id, T5::T5MediaType type);
    bool setT5audioDevice(uint64_t id, T5::T5MediaType input, T5::T5MediaType output);
    // Uses the device last addressed on the connection.
    bool getT5DeviceInfoList();
    bool setVolumn(uint64_t id, uint volume);

signals:
    void signal_deviceAddedCheck();
    void signal_deviceAdded(uint64_t t5id, bool state, bool isValid);
    void signal_deviceInfo(bool state, T5DeviceInfo deviceInfo);
    void signal_deviceNameSeted(uint64_t t5id, bool succuess);
    void signal_localT5Device(QVector<T5DeviceInfo>);
    void signal_localFreeT5Device(QVector<T5DeviceInfo>, bool isStartMeeting = false);
    void signal_getT5Control(uint64_t t5id, bool succuess, T5::Base::T5StateType deviceState);
    void signal_t5joinMeeting(bool succuess, uint64_t t5id);
    void signal_t5exitMeeting(bool success);
    void signal_openT5Camera(uint64_t t5id, bool success);
    void signal_openT5Microphone(bool success);
    void signal_t5SyncMessage(bool success);
    void signal_t5SyncWindow(bool success);
    void signal_t5SwitchVideoLayout(bool success);
    void signal_t5SyncTimeZoon(bool success);
    void signal_setT5Resolution(bool success);
    void signal_setT5ZoomCamera(bool success);
    void signal_testT5deviceAudio(bool sucess, T5::T5MediaType deviceType);
    void signal_setT5audioDevice(bool sucess, T5::T5DeviceInfoList deviceList);
    void signal_getT5DeviceInfoList(T5::T5DeviceInfoList deviceList);
    void signal_setVolumn(bool sucess, int vol);
    void signal_server_lostT5Control(uint64_t t5id);
    void signal_server_inviteT5Control(uint64_t t5id);

private:
    friend class T5BizServicePrivate;
    std::unique_ptr<T5BizServicePrivate> d;
};

}  // namespace T5
