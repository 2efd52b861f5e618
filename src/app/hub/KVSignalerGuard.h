// String-based connections to the signal hub, remembered by their receiver so that all of
// them are dropped when the receiver's guard goes. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVector>
#include <Qt>

// One remembered connection. The two texts are stored, not copied: they are string literals
// of the program ("2" plus a signal's signature, "1" plus a slot's, or a signal text).
struct KVSignalerInfo {
    KVSignalerInfo() = default;
    KVSignalerInfo(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                   Qt::ConnectionType type);

    // QObject::connect with the record's values; the result is ignored. Nothing when invalid.
    void connect();
    // QObject::disconnect with the record's values. Nothing when invalid, and nothing once
    // the sender or the receiver is gone: Qt dropped those connections itself, and a gone
    // object must not be looked at.
    void disconnect();

    bool valid = false;
    const QObject* sender = nullptr;
    const char* signal = nullptr;
    const QObject* receiver = nullptr;
    const char* method = nullptr;
    Qt::ConnectionType type = Qt::AutoConnection;

private:
    QPointer<QObject> senderAlive_;
    QPointer<QObject> receiverAlive_;
};

class KVSignalerGuard {
public:
    KVSignalerGuard() = default;
    // Disconnects every valid record, in the order they were appended.
    virtual ~KVSignalerGuard();
    KVSignalerGuard(const KVSignalerGuard&) = delete;
    KVSignalerGuard& operator=(const KVSignalerGuard&) = delete;

    // Connects and records; a text that names no signal or slot connects nothing (Qt warns)
    // but is recorded all the same.
    void append(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
                Qt::ConnectionType type = Qt::AutoConnection);

    // The records in the order of append.
    const QVector<KVSignalerInfo>& connections() const { return infos_; }

private:
    QVector<KVSignalerInfo> infos_;
};
