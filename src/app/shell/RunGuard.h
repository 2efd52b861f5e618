// Lets one instance of the client run at a time. The key names two objects in the user's
// runtime folder, each by the hex SHA-1 of the key and a salt: a lock file (memLockKey) that
// the running instance holds, and a local socket (sharedmemKey) on which it hears a later
// start. The lock of an owner that died is taken over. Main thread only.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

class RunGuard {
public:
    // The text a later start sends to the running instance (the login-item launcher sends
    // the same).
    static constexpr const char* kForward = "forward";

    explicit RunGuard(const QString& key);
    // release()
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    // True when another process holds the guard (false while this one holds it).
    bool isAnotherRunning();
    // True when this process holds the guard afterwards; it keeps it until release().
    bool tryToRun();
    // Gives the guard up, and stops listening.
    void release();

    // While the guard is held: listens on the socket and calls `onForward` on the main
    // thread for every "forward" received. Needs the application object; false when the
    // socket cannot be opened.
    bool listen(std::function<void()> onForward);
    // From a start that did not get the guard: sends "forward" to the running instance.
    // Blocks at most a short while; false when nobody answers on the socket.
    bool forward() const;

    const QString& key() const { return key_; }
    const QString& memLockKey() const { return memLockKey_; }
    const QString& sharedmemKey() const { return sharedmemKey_; }

    // The lower-case hex SHA-1 of the UTF-8 bytes of `key` followed by those of `salt`.
    static QString hash(const QString& key, const QString& salt);

private:
    QString key_;
    QString memLockKey_;
    QString sharedmemKey_;
    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    std::unique_ptr<QLocalServer> server_;
};
