#include "im/NetworkService.h"

#include <QDebug>
#include <QHash>
#include <QIODevice>
#include <QPair>
#include <QTcpSocket>
#include <QTimer>
#include <QTimerEvent>

class NetworkServicePrivate {
public:
    explicit NetworkServicePrivate(NetworkService* q, NetworkService* hook)
        : q(q), hook(hook), socket(new QTcpSocket(q)) {
        bodyWait.setSingleShot(true);
    }

    // The packet being read, between its header and the last byte of its body.
    struct Incoming {
        bool inBody = false;
        QByteArray header;
        QByteArray body;
        qint64 received = 0;
        uint32_t packetId = 0;
        uint16_t command = 0;
        uint32_t length = 0;
    };

    // Forgets a packet in progress: the next byte read starts a new header.
    void resetReader() {
        incoming = Incoming();
        bodyWait.stop();
    }

    // Gives a handled body's buffer to the next packet. One buffer of a few KiB per packet
    // would cost more than the copy into it: glibc merges its small free blocks whenever a
    // block of that size is asked for, and a decoded page frees hundreds of small strings.
    // Buffers above kReusedBodyBytes are let go, so a rare large answer is not kept.
    void keepForReuse(QByteArray& body) {
        static constexpr int kReusedBodyBytes = 256 * 1024;
        if (incoming.body.isEmpty() && body.isDetached() && body.capacity() <= kReusedBodyBytes)
            incoming.body.swap(body);
    }

    // A framing fault leaves the stream unusable: the connection is aborted, which the socket
    // reports as a disconnection when it was connected, so the loss is handled as any other.
    void abortConnection() {
        ++generation;
        resetReader();
        socket->abort();
    }

    // The answer command that the request with this packet id waits for, or -1.
    int waitingCommand(uint32_t packetId) const {
        const auto p = packets.constFind(packetId);
        if (p == packets.constEnd()) return -1;
        const auto t = timeouts.constFind(p.value());
        return t == timeouts.constEnd() ? -1 : int(t.value().second);
    }

    NetworkService* q;
    NetworkService* hook;
    QTcpSocket* socket;
    QTimer heartbeat;
    QTimer bodyWait;

    int headerSize = 0;
    bool disconnected = false;
    uint32_t nextPacketId = 0;
    int heartbeatMs = NetworkService::kDefaultHeartbeatMs;
    int timeoutMs = NetworkService::kDefaultTimeoutMs;
    int bodyWaitMs = NetworkService::kDefaultBodyWaitMs;
    uint32_t maxBodyLength = NetworkService::kDefaultMaxBodyLength;

    // Object-timer id -> {packet id, answer command}, and packet id -> object-timer id; the two
    // always change together.
    QHash<int, QPair<uint32_t, uint16_t>> timeouts;
    QHash<uint32_t, int> packets;

    Incoming incoming;
    // Changes whenever the stream is cut, so that a read pass stops when a hook it called
    // (or the disconnection it caused) replaced the connection.
    uint64_t generation = 0;
};

NetworkService::NetworkService(NetworkService* hook)
    : QObject(nullptr), d(new NetworkServicePrivate(this, hook)) {
    QTcpSocket* socket = d->socket;
    connect(socket, &QTcpSocket::connected, this, [this] {
        d->disconnected = false;
        ++d->generation;
        d->resetReader();
        d->heartbeat.start(d->heartbeatMs);
        emit sig_hostConnected();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        d->disconnected = true;
        ++d->generation;
        d->resetReader();
        emit sig_hostDisconnected();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { emit sig_socketError(error); });
    connect(socket, &QTcpSocket::readyRead, this, &NetworkService::slt_readRead);
    connect(&d->heartbeat, &QTimer::timeout, this, &NetworkService::sig_loseHeartbeatTimeout);
    connect(&d->bodyWait, &QTimer::timeout, this, [this] {
        qWarning().nospace() << "ERROR: --- packet " << d->incoming.packetId << " (command "
                             << d->incoming.command << ") still incomplete " << d->bodyWaitMs
                             << " ms after its last byte; connection aborted";
        d->abortConnection();
    });
}

NetworkService::~NetworkService() = default;

bool NetworkService::call(uint32_t, uint16_t, QByteArray&, QByteArray&, bool) {
    return false;
}

bool NetworkService::serialize(uint32_t&, uint16_t&, google::protobuf::MessageLite*, QByteArray&) {
    return false;
}

bool NetworkService::deserialize(uint32_t&, uint16_t&, uint32_t&, QByteArray&) {
    return false;
}

QAbstractSocket* NetworkService::getTcpSock() {
    return d->socket;
}

bool NetworkService::request(uint16_t command, google::protobuf::MessageLite* message, uint32_t* packetId) {
    if (d->disconnected) return false;
    QByteArray out;
    uint16_t cmd = command;
    if (!d->hook->serialize(d->nextPacketId, cmd, message, out)) {
        qWarning() << "serialize failed";
        return false;
    }
    const qint64 written = d->socket->write(out);
    qDebug() << "request data length ==" << written;
    if (written == -1) {
        qWarning() << " ----ERROR: --- request data length == -1";
        return false;
    }
    const uint32_t id = d->nextPacketId;
    const int timer = startTimer(d->timeoutMs, Qt::CoarseTimer);
    d->timeouts.insert(timer, qMakePair(id, uint16_t(command + 1)));
    d->packets.insert(id, timer);
    if (packetId) *packetId = id;
    ++d->nextPacketId;
    return true;
}

void NetworkService::setPkgHeaderSize(int size) {
    d->headerSize = size;
}

void NetworkService::setHeartbeatTime(int ms) {
    d->heartbeatMs = ms;
}

void NetworkService::setTimeoutTime(int ms) {
    d->timeoutMs = ms;
}

void NetworkService::setBodyWaitTime(int ms) {
    d->bodyWaitMs = ms;
}

void NetworkService::setMaxBodyLength(uint32_t bytes) {
    d->maxBodyLength = bytes;
}

void NetworkService::restartHeartbeatTimer() {
    d->heartbeat.start(d->heartbeatMs);
}

void NetworkService::clearTimeoutInfo(uint32_t packetId) {
    const int timer = d->packets.value(packetId, 0);
    d->timeouts.remove(timer);
    d->packets.remove(packetId);
    // A timer that would fire for nothing is stopped now rather than left to run out, so a
    // busy connection does not carry one idle timer per answered request.
    if (timer != 0) killTimer(timer);
}

void NetworkService::startConnection(const QString& host, quint16 port) {
    d->abortConnection();
    d->disconnected = false;
    d->socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void NetworkService::slt_readRead() {
    qDebug() << "socket read read...";
    restartHeartbeatTimer();
    processIncoming(*d->socket);
}

void NetworkService::processIncoming(QIODevice& in) {
    NetworkServicePrivate::Incoming& p = d->incoming;
    const uint64_t generation = d->generation;
    // Each pass consumes a whole header or some body bytes, or stops: bounded by the input.
    for (;;) {
        if (!p.inBody) {
            if (d->headerSize <= 0 || in.bytesAvailable() < d->headerSize) break;
            p.header = in.read(d->headerSize);
            d->hook->deserialize(p.packetId, p.command, p.length, p.header);
            if (p.length > d->maxBodyLength) {
                qWarning().nospace() << "ERROR: --- packet " << p.packetId << " (command " << p.command
                                     << ") announces a body of " << p.length << " bytes, over the limit of "
                                     << d->maxBodyLength << "; connection aborted";
                d->abortConnection();
                return;
            }
            p.inBody = true;
            // Sized once, within the bound just checked, and filled in place.
            p.body.resize(int(p.length));
            p.received = 0;
        }
        const qint64 missing = qint64(p.length) - p.received;
        if (missing > 0) {
            const qint64 available = in.bytesAvailable();
            if (available <= 0) break;
            const qint64 got = in.read(p.body.data() + p.received, qMin(missing, available));
            if (got > 0) p.received += got;
            if (p.received < qint64(p.length)) break;
        }
        const uint32_t packetId = p.packetId;
        const uint16_t command = p.command;
        QByteArray header = std::move(p.header);
        QByteArray body;
        body.swap(p.body);
        p.inBody = false;
        p.received = 0;
        d->bodyWait.stop();
        // Only the answer a request waits for ends its time-out; any other packet that happens
        // to carry the same id leaves it armed.
        if (d->waitingCommand(packetId) == int(command)) clearTimeoutInfo(packetId);
        d->hook->call(packetId, command, header, body, false);
        if (generation != d->generation) return;
        d->keepForReuse(body);
    }
    if (p.inBody || in.bytesAvailable() > 0)
        d->bodyWait.start(d->bodyWaitMs);
    else
        d->bodyWait.stop();
}

void NetworkService::timerEvent(QTimerEvent* event) {
    const int timer = event->timerId();
    killTimer(timer);
    const auto entry = d->timeouts.find(timer);
    if (entry != d->timeouts.end()) {
        const uint32_t packetId = entry.value().first;
        const uint16_t command = entry.value().second;
        d->timeouts.erase(entry);
        d->packets.remove(packetId);
        QByteArray header;
        QByteArray body;
        d->hook->call(packetId, command, header, body, true);
        emit sig_requestTimeout(packetId, command);
    }
    QObject::timerEvent(event);
}
