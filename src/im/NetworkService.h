// The request/response transport beneath the contact client: one TCP connection carrying
// packets of a fixed-size header and a body whose length the header gives. It numbers requests,
// reports a request that gets no answer in time, watches the connection with a heartbeat timer
// and frames what arrives without ever waiting on the socket. The header layout and the bodies
// belong to a subclass, through the three hooks. Main thread only: created, used and destroyed
// there; every signal is emitted there.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QSharedPointer>

#include <cstdint>

class QIODevice;
class QTimerEvent;
class NetworkServicePrivate;

namespace google {
namespace protobuf {
class MessageLite;
}
}  // namespace google

class NetworkService : public QObject {
    Q_OBJECT
public:
    // Defaults of the time constants, in milliseconds.
    static constexpr int kDefaultHeartbeatMs = 150000;
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kDefaultBodyWaitMs = 30000;
    // The largest body accepted from the wire. The largest answers are message lists and
    // contact pages of about 1 MiB; four times that leaves room and still bounds the buffer
    // that a corrupt or hostile length could make the client fill.
    static constexpr uint32_t kDefaultMaxBodyLength = 4u << 20;

    // `hook` supplies call, serialize and deserialize (in this system: the object itself); it
    // is not owned.
    explicit NetworkService(NetworkService* hook);
    ~NetworkService() override;

    // Consumes one received packet, or reports with `timedOut` that the request with this
    // packet id got no answer in time (then `command` is the expected answer command and both
    // arrays are empty). The result is not used by the transport.
    virtual bool call(uint32_t packetId, uint16_t command, QByteArray& header, QByteArray& body,
                      bool timedOut);
    // Writes the whole packet of a request (header and body) into `out`; `message` is null for
    // a request without body. False drops the request.
    virtual bool serialize(uint32_t& packetId, uint16_t& command, google::protobuf::MessageLite* message,
                           QByteArray& out);
    // Reads packet id, command and body length out of a received header.
    virtual bool deserialize(uint32_t& packetId, uint16_t& command, uint32_t& bodyLength, QByteArray& header);

    // The socket; the subclass connects and queries it directly.
    QAbstractSocket* getTcpSock();

    // Sends one request and arms its time-out. True when the bytes went to the socket; false,
    // with no packet id consumed and nothing armed, while disconnected or when building or
    // writing fails. `packetId` receives the id of a sent request.
    bool request(uint16_t command, google::protobuf::MessageLite* message, uint32_t* packetId = nullptr);

    void setPkgHeaderSize(int size);
    // Takes effect at the next (re)start of the heartbeat timer.
    void setHeartbeatTime(int ms);
    // Applies to requests sent afterwards.
    void setTimeoutTime(int ms);
    // How long a packet may stay incomplete after its last byte before the connection is
    // given up.
    void setBodyWaitTime(int ms);
    // The largest body length accepted; a larger one is a protocol error that ends the
    // connection.
    void setMaxBodyLength(uint32_t bytes);

    void restartHeartbeatTimer();
    // Forgets the time-out of the request with this packet id (nothing when none is armed).
    void clearTimeoutInfo(uint32_t packetId);

    // Drops the current connection without reporting it and starts a new one to host:port.
    // Requests are accepted from now on; the socket holds them until it is connected.
    void startConnection(const QString& host, quint16 port);

    // Reads every whole packet that `in` holds and hands it on; a packet's first part stays
    // until the rest arrives. The socket's readyRead uses it on the socket; benchmarks and
    // fuzzing feed it memory devices.
    void processIncoming(QIODevice& in);

signals:
    void sig_hostConnected();
    void sig_hostDisconnected();
    void sig_socketError(QAbstractSocket::SocketError sockError);
    void sig_loseHeartbeatTimeout();
    void sig_requestTimeout(uint32_t packageId, uint16_t commandId);

public slots:
    void slt_readRead();

protected:
    // Fires request time-outs: every object timer of the service is a one-shot request timer.
    void timerEvent(QTimerEvent* event) override;

private:
    friend class NetworkServicePrivate;
    QSharedPointer<NetworkServicePrivate> d;
};
