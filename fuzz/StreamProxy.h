// A web-service proxy for the fuzz targets that reads its answer from a stream instead of a
// socket, and writes its request to another.
#pragma once

#include <istream>
#include <ostream>

#include "webservice/commands/Commands.h"

namespace fuzzws {

inline kvServiceHttpBindingProxy* StreamProxy(std::istream& in, std::ostream& out) {
    kvws::WebServiceSettings settings;
    kvServiceHttpBindingProxy* proxy =
        kvws::CreateServiceProxy("http://127.0.0.1:9/kvmeetingApi/kvService", settings);
    proxy->is = &in;
    proxy->os = &out;
    // No connection: the runtime opens a "socket" through this hook, then reads and writes the
    // streams above instead of it; the number only has to look valid and is never used.
    proxy->fopen = [](struct soap*, const char*, const char*, int) -> SOAP_SOCKET { return 1 << 30; };
    proxy->fclose = [](struct soap*) { return SOAP_OK; };
    return proxy;
}

}  // namespace fuzzws
