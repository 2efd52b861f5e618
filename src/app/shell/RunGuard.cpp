#include "app/shell/RunGuard.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <memory>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace {

// The most a forwarding peer may send before it is cut off.
constexpr qint64 kMaxForwardBytes = 64;
// How long a later start waits for the running instance to take its message.
constexpr int kForwardWaitMs = 2000;

}  // namespace

QString RunGuard::hash(const QString& key, const QString& salt) {
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(key.toUtf8());
    sha1.addData(salt.toUtf8());
    return QString::fromLatin1(sha1.result().toHex());
}

RunGuard::RunGuard(const QString& key)
    : key_(key),
      memLockKey_(hash(key, QStringLiteral("_memLockKey"))),
      sharedmemKey_(hash(key, QStringLiteral("_sharedmemKey"))) {
    const QString dir = QString::fromStdString(platform::runtimeDir());
    lockPath_ = dir + QLatin1Char('/') + memLockKey_;
    socketPath_ = dir + QLatin1Char('/') + sharedmemKey_;
}

RunGuard::~RunGuard() {
    release();
}

bool RunGuard::isAnotherRunning() {
    if (lock_) return false;
    QLockFile probe(lockPath_);
    // Only a dead owner makes a lock stale, however long the owner has held it.
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool RunGuard::tryToRun() {
    if (lock_) return true;
    auto lock = std::make_unique<QLockFile>(lockPath_);
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return false;
    lock_ = std::move(lock);
    return true;
}

void RunGuard::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

bool RunGuard::listen(std::function<void()> onForward) {
    if (!lock_ || !QCoreApplication::instance()) return false;
    if (server_) return true;
    // The holder of the lock owns the socket name; a socket left by a dead owner goes.
    QLocalServer::removeServer(socketPath_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath_)) return false;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [raw, onForward] {
        while (QLocalSocket* peer = raw->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            auto text = std::make_shared<QByteArray>();
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, text, onForward] {
                text->append(peer->read(kMaxForwardBytes - text->size()));
                const bool isForward = *text == kForward;
                if (isForward || text->size() >= kMaxForwardBytes) peer->disconnectFromServer();
                if (isForward && onForward) onForward();
            });
        }
    });
    server_ = std::move(server);
    return true;
}

bool RunGuard::forward() const {
    const QByteArray path = socketPath_.toUtf8();
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool sent = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const size_t length = std::strlen(kForward);
        sent = send(fd, kForward, length, MSG_NOSIGNAL) == ssize_t(length);
        // Wait for the running instance to read it and hang up, so it is not cut off.
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char byte;
        if (sent && poll(&p, 1, kForwardWaitMs) == 1) (void)recv(fd, &byte, 1, MSG_DONTWAIT);
    }
    close(fd);
    return sent;
}
