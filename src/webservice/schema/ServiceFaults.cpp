/*
 * Looks up the local name of the fault code in a fixed table and gives the matching runtime
 * status, or the incoming status when any step finds nothing to map.
 */
#include "webservice/schema/ServiceFaults.h"

#include <cstring>

#include "soapH.h"

namespace kvsoap {

int classifyFault(struct soap* ctx, int status) {
    if (status != SOAP_FAULT || ctx == nullptr || ctx->fault == nullptr) {
        return status;
    }
    // The code as read: SOAP 1.2 keeps it in the Code record, SOAP 1.1 in faultcode.
    const char* code = ctx->fault->faultcode;
    if (ctx->version == 2 && ctx->fault->SOAP_ENV__Code != nullptr) {
        code = ctx->fault->SOAP_ENV__Code->SOAP_ENV__Value;
    }
    static const char kEnvelopePrefix[] = "SOAP-ENV:";
    // sizeof counts the closing NUL, so the - 1 compares just the nine prefix characters.
    if (code == nullptr || std::strncmp(code, kEnvelopePrefix, sizeof kEnvelopePrefix - 1) != 0) {
        return status;
    }
    const char* local = code + sizeof kEnvelopePrefix - 1;
    struct Class {
        const char* name;
        int status;
    };
    static const Class kClasses[] = {
        {"Server", SOAP_SVR_FAULT},
        {"Receiver", SOAP_SVR_FAULT},
        {"Client", SOAP_CLI_FAULT},
        {"Sender", SOAP_CLI_FAULT},
        {"MustUnderstand", SOAP_MUSTUNDERSTAND},
        {"VersionMismatch", SOAP_VERSIONMISMATCH},
    };
    for (const Class& c : kClasses) {
        // The whole name must match: "SOAP-ENV:Client" gives 1, while a dotted
        // "SOAP-ENV:Client.Auth" stays 12.
        if (std::strcmp(local, c.name) == 0) {
            return c.status;
        }
    }
    return status;
}

}  // namespace kvsoap
