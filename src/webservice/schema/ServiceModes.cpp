/*
 * Overwrites both modes of a context, dropping flags set there earlier.
 */
#include "webservice/schema/ServiceModes.h"

namespace kvsoap {

void applyServiceModes(struct soap* ctx) {
    soap_imode(ctx, kInputMode);
    soap_omode(ctx, kOutputMode);
}

}  // namespace kvsoap
