// The client of the device relay server: the one TCP connection of the relay protocol. It
// builds and writes every request, reassembles arriving packets without ever blocking, times
// each request out, sends the heartbeat, reconnects after a loss and logs in again, and hands
// each packet to the server-call handler or to the waiting result callback. Created, used
// and destroyed on the main thread; its owner is the device service.
#pragma once

#include "t5/T5CallbackContainer.h"
#include "t5/T5PacketReader.h"

#include "T5.Base.pb.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace T5 {

class T5MicroServicePrivate;

// The connection's times and limits; the defaults are the protocol's.
struct T5MicroServiceSettings {
    int requestTimeoutMs = 30000;      // for each response
    int heartBeatIntervalMs = 150000;  // silence before a heartbeat
    int reconnectIntervalMs = 3000;    // reconnect period, and delay of the lost-connection notice
    int bodyWaitMs = 30000;            // an incomplete packet may wait this long after its last byte
    uint32_t maxBodyBytes = kT5DefaultMaxBodyBytes;
};

class T5MicroService : public QObject {
    Q_OBJECT

public:
    using StatusCallback = T5CallbackContainer::StatusCallback;
    using GetT5ControlCallback = T5CallbackContainer::GetT5ControlCallback;
    using GetT5StateCallback = T5CallbackContainer::GetT5StateCallback;
    using GetT5InfoCallback = T5CallbackContainer::GetT5InfoCallback;
    using GetT5NameCallback = T5CallbackContainer::GetT5NameCallback;
    using SetT5ResolutionCallback = T5CallbackContainer::SetT5ResolutionCallback;
    using T5DeviceInfoListCallback = T5CallbackContainer::T5DeviceInfoListCallback;
    using ServerCall = std::function<void(T5PkgHeader, const QByteArray&)>;

    // The device id that addresses no device.
    static constexpr uint64_t kNoDevice = ~uint64_t(0);

    T5MicroService();
    ~T5MicroService() override;

    // The shell told of the device pushes and of a connection that stayed down (not owned;
    // null tells nobody).
    void setShell(T5Shell* shell);

    // Takes effect for what starts afterwards (timers restart with the new values).
    void setSettings(const T5MicroServiceSettings& settings);

    void setT5ServerInfo(const QString& host, int port);
    // Stores the client kind of the login and, unless connected, (re)opens the connection;
    // with an empty host or a port outside 1-65535 it logs that once and tries nothing, and
    // neither do the reconnect ticks and heartbeats after it.
    void init(T5::Base::DeviceType type);

    void setT5Id(uint64_t id);
    uint64_t getT5Id() const;
    void setT5Server(uint32_t server);
    uint32_t getT5Server() const;
    void setT5Session(uint32_t session);
    uint32_t getT5Session() const;

    // Receives the server calls (packet id 0, command 273 or 276), replacing the previous.
    void setServerCall(ServerCall handler);
    // Told true when the socket connects and whenever data arrive, false when it disconnects.
    void setConnectedHandler(std::function<void(bool)> handler);
    // Told the device id after a re-login succeeded during a device meeting.
    void setReloginInMeetingHandler(std::function<void(uint64_t)> handler);

    // The requests. Each returns true when the packet was handed to the socket, false when
    // nothing was sent (then its callback is dropped uncalled). All but the login refuse
    // while no device is addressed. Texts travel as UTF-8.
    bool userLoginReq(StatusCallback callback);
    bool setT5NotifyReq(StatusCallback callback);
    bool getT5NotifyReq(StatusCallback callback);
    bool getT5ControlReq(GetT5ControlCallback callback);
    bool dropT5ControlReq(StatusCallback callback);
    bool inviteT5ControlReq(StatusCallback callback);
    bool joinMeetingReq(uint64_t userId, uint32_t meetingId, StatusCallback callback);
    bool leaveMeetingReq(uint32_t meetingId, StatusCallback callback);
    bool resetSystemReq(StatusCallback callback);
    bool setVolumnReq(uint32_t volume, StatusCallback callback);
    bool setLayoutReq(T5::Base::LayoutType layout, StatusCallback callback);
    bool switchWindowReq(T5::Base::WindowType window, StatusCallback callback);
    bool syncChatMessageReq(int64_t time, const QString& content, const QString& fromUser,
                            const QString& toUser, StatusCallback callback);
    bool syncChatWindownReq(int64_t time, StatusCallback callback);
    bool syncWhiteBoardDisplayReq(int zoom, int x, int y, StatusCallback callback);
    bool getT5InfoReq(GetT5InfoCallback callback);
    bool syncT5StateReq(T5::Base::T5StateType state, StatusCallback callback);
    bool toT5TipsReq(int type, int status, const QString& content, StatusCallback callback);
    bool controlT5SoundVideoReq(bool on, T5::Base::T5MediaType type, StatusCallback callback);
    bool getT5StateReq(GetT5StateCallback callback);
    bool setT5NameReq(uint64_t id, const QString& name, StatusCallback callback);
    bool getT5NameReq(GetT5NameCallback callback);
    bool setT5ResolutionReq(const QString& resolution, SetT5ResolutionCallback callback);
    bool syncTimezone(const QString& timezone, StatusCallback callback);
    bool setT5ZoomCamera(int scaling, int x, int y, int width, int height, StatusCallback callback);
    bool testT5deviceAudio(int device, StatusCallback callback);
    bool setT5audioDevice(int audioinput, int audiooutput, T5DeviceInfoListCallback callback);
    bool getT5DeviceInfoList(T5DeviceInfoListCallback callback);

signals:
    // A socket error's text, an incomplete packet, or a refused re-login ("Varlo用户被踢",
    // "Varlo登录失败").
    void error(QString text);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void slot_connected();
    void slot_disConnected();
    void slot_heartBeat();
    void slot_readyRead();
    void slot_error(QAbstractSocket::SocketError code);

private:
    friend class T5MicroServicePrivate;
    std::shared_ptr<T5MicroServicePrivate> d;
};

}  // namespace T5
