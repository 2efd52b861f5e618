// State of T5MicroService: the addressed device and the previous control, the requests in
// flight with their time-outs, the timers, the socket and the packet reader.
#pragma once

#include "t5/T5MicroService.h"

#include <QByteArray>
#include <QHash>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

namespace T5 {

class T5MicroServicePrivate {
public:
    explicit T5MicroServicePrivate(T5MicroService* owner);

    bool haveSetT5() const { return deviceId != T5MicroService::kNoDevice; }
    void resetHeartBeatTime();
    // Sends the login with the re-login result handler.
    void reconnect2server();
    void onRelogin(T5ResponeStatus status);

    // Builds the header (and the body from `msg`, when given), registers the callback through
    // `add` under a new packet id and writes the packet; device requests are refused while no
    // device is addressed.
    template <class Add>
    bool send(uint16_t command, const google::protobuf::MessageLite* msg, Add add, bool needsDevice = true);
    bool requestByCommand(uint16_t command, T5MicroService::StatusCallback callback);
    bool requestByCommnadAndBody(uint16_t command, const google::protobuf::MessageLite& msg,
                                 T5MicroService::StatusCallback callback);
    // Writes header and body in one write and starts the request's time-out; a failed write
    // drops the callback registered under `packetId`.
    bool request(const T5PkgHeader& header, const QByteArray& body, int64_t packetId);

    // Moves every byte the socket holds through the reader into `pending`; never calls out.
    void readAvailable();
    // Hands the pending packets on in arrival order. A handler may run a nested event loop
    // that reads and dispatches more: the queue is shared, so the order holds.
    void dispatchPending();
    void handlePacket(const T5PkgHeader& header, const QByteArray& body);
    bool filterIfServerCall(const T5PkgHeader& header, const QByteArray& body);
    // Gives the request of time-out timer `timerId` status 1 and an empty answer.
    void expire(int timerId, const char* why);
    void onBodyWaitExpired();
    // Aborts the connection; the reconnect timer brings it back.
    void dropConnection();
    // A host and a port from 1 to 65535: anything else names no relay, and a port above
    // 65535 cut to 16 bits would name another one.
    bool hasAddress() const;
    // Asks an unconnected socket to connect, unless there is no address to connect to.
    void connectIfUnconnected();
    void reconnectTick();
    void tellConnected(bool connected);
    // The lost-connection notice is due: given when the link is down, held back while it is
    // up, and left to the outcome of a reconnect attempt that is under way.
    void onLostTimer();
    void tellLost();

    T5MicroService* owner;
    uint64_t deviceId = 0;
    uint32_t server = 0;
    uint32_t session = 0;
    T5::Base::DeviceType deviceType = T5::Base::DEVICE_TYPE_3;
    T5MicroServiceSettings settings;
    // Time-out timer id -> the request's packet id and expected response command, and back.
    struct InFlight {
        uint32_t packetId;
        uint16_t command;
    };
    QHash<int, InFlight> timeOuts;
    QHash<uint32_t, int> packets;
    int port = -1;
    QString host;
    bool closing = false;
    QTcpSocket* socket;
    QTimer heartBeatTimer;
    QTimer reconnectTimer;
    // The lost-connection notice, and the wait of an incomplete packet.
    QTimer lostTimer;
    bool lostPending = false;  // the notice waits for the running reconnect attempt
    QTimer bodyTimer;
    T5MicroService::ServerCall serverCall;
    std::function<void(bool)> connectedHandler;
    std::function<void(uint64_t)> reloginInMeetingHandler;
    T5CallbackContainer callbacks;
    T5Shell* shell = nullptr;

    T5PacketReader reader;
    std::deque<T5PacketReader::Packet> pending;
    bool broken = false;  // a header refused by the reader; the connection goes
    QByteArray scratch;
};

}  // namespace T5
