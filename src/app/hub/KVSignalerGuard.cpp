/*
 * Turns each append into a live Qt connection plus a stored record, which the guard's destructor
 * walks to undo it.
 */
#include "app/hub/KVSignalerGuard.h"

#include <QObject>

KVSignalerInfo::KVSignalerInfo(const QObject* sender_, const char* signal_, const QObject* receiver_,
                               const char* method_, Qt::ConnectionType type_)
    : valid(true),
      sender(sender_),
      signal(signal_),
      receiver(receiver_),
      method(method_),
      type(type_),
      senderAlive_(const_cast<QObject*>(sender_)),
      receiverAlive_(const_cast<QObject*>(receiver_)) {}

void KVSignalerInfo::connect() {
    if (valid) QObject::connect(sender, signal, receiver, method, type);
}

void KVSignalerInfo::disconnect() {
    // The raw pointers may dangle by now; the QPointers become null when their object is
    // destroyed, so they are tested first.
    if (valid && senderAlive_ && receiverAlive_) QObject::disconnect(sender, signal, receiver, method);
}

KVSignalerGuard::~KVSignalerGuard() {
    for (KVSignalerInfo& info : infos_) info.disconnect();
}

void KVSignalerGuard::append(const QObject* sender, const char* signal, const QObject* receiver,
                             const char* method, Qt::ConnectionType type) {
    KVSignalerInfo info(sender, signal, receiver, method, type);
    info.connect();
    // Appending the same four values twice makes two connections; the first disconnect drops both.
    infos_.append(info);
}
