// The user texts of the error codes that reach the user interface: the conference core's
// last-error codes (file transfer 1 to 255, client devices 256 to 4096, server results from
// 4097) and the results of the web-service actions ((SOAP status << 16) | server code).
// Every text is translated in the context QObject. An unknown code gets its table's fall-back
// text and one line with the code in hex in the framework's log, while that log exists.
// Stateless: any thread.
#pragma once

#include <QString>

class KVErrorMessage {
public:
    static QString GetErrorMsg(unsigned int code);
    static QString ProtocolResultToMsg(int result);
    static QString ClientErrorToMsg(unsigned int code);
    static QString FileErrorCodeToMsg(unsigned int code);
    static QString WebServiceResultToMsg(int result);
};
