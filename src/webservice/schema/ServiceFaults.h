// Classification of a SOAP fault read by a call of the meeting web service.
#pragma once

struct soap;

namespace kvsoap {

// Gives the status a call reports for `status`, the runtime's result of that call.
// The runtime tells Client/Sender (1), Server/Receiver (2), MustUnderstand (8) and
// VersionMismatch (39) apart only when the peer's envelope used the prefix "SOAP-ENV";
// a peer that named the envelope namespace otherwise ("soap", "soap11env", "env") gets the
// catch-all 12. For such a 12 this reads the fault code, which the reader has already
// rewritten to the "SOAP-ENV:" prefix of our namespace table, and gives its class.
// Every other status is given back unchanged.
int classifyFault(struct soap* ctx, int status);

}  // namespace kvsoap
