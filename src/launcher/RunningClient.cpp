#include "launcher/RunningClient.h"

#include <QCryptographicHash>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Paths.h"

namespace {

// The raise message of the client's guard.
constexpr char kForward[] = "forward";
// How long the launcher waits to connect, and then for the client to take the message.
constexpr int kWaitMs = 2000;

bool ownedByThisUser(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

bool peerIsThisUser(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred &&
           cred.uid == getuid();
}

}  // namespace

QString clientSocketPath(const QString& appID) {
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(appID.toUtf8());
    sha1.addData(QByteArrayLiteral("_sharedmemKey"));
    return QString::fromStdString(platform::runtimeDir()) + QLatin1Char('/') +
           QString::fromLatin1(sha1.result().toHex());
}

bool raiseRunningClient(const QString& appID) {
    const std::string path = clientSocketPath(appID).toStdString();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path || !ownedByThisUser(path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A client too busy to accept must not hold the log-in up.
    const timeval limit{kWaitMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    bool sent = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && peerIsThisUser(fd)) {
        const size_t length = std::strlen(kForward);
        sent = send(fd, kForward, length, MSG_NOSIGNAL) == ssize_t(length);
        // The client takes the message and hangs up; closing first could cut it off.
        shutdown(fd, SHUT_WR);
        pollfd p{fd, POLLIN, 0};
        char byte;
        if (sent && poll(&p, 1, kWaitMs) == 1) (void)recv(fd, &byte, 1, MSG_DONTWAIT);
    }
    close(fd);
    return sent;
}
