// Finding the client that already runs for this user, and bringing it forward. The client's
// single-instance guard listens on a local socket in the user's runtime folder, named by the
// hex SHA-1 of its key and "_sharedmemKey", and shows its window when a later start sends it
// "forward". Only that socket counts: it must be a socket owned by this user, and the process
// listening on it must run as this user; a refused connection means that no client runs.
#pragma once

#include <QString>

// The socket the client with single-instance key `appID` listens on.
QString clientSocketPath(const QString& appID);

// True when the client with key `appID` runs and was sent the raise message. Waits a short,
// bounded while for the client to take it.
bool raiseRunningClient(const QString& appID);
