// Feeds arbitrary bytes (an HTTP answer or a bare envelope) to the receive path of the
// operations the client calls: envelope, header, response element, beans, fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "webservice/schema/KvServiceSchema.h"

namespace {

template <class Response>
void receive(kvServiceHttpBindingProxy& proxy, int (kvServiceHttpBindingProxy::*recv)(Response*)) {
    Response response;
    int rc = (proxy.*recv)(&response);
    kvsoap::classifyFault(&proxy, rc);
    if (rc != SOAP_OK && proxy.fault != nullptr) {
        proxy.soap_fault_string();
        proxy.soap_fault_subcode();
    }
}

}  // namespace

// The runtime's soap_id_enter copies an element's id onto itself with strncpy (source and
// destination are the same buffer) when an unexpected child with an id is passed over:
// harmless, and inside the Debian library, not in the generated or our own code.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_fun:soap_id_enter\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the operation; the rest is the answer, copied so that nothing
    // relies on a terminating NUL.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    kvsoap::applyServiceModes(&proxy);
    proxy.is = &in;
    using P = kvServiceHttpBindingProxy;
    switch (data[0] % 9) {
        case 0:
            receive(proxy, &P::recv_getRoominfo);
            break;
        case 1:
            receive(proxy, &P::recv_loginUser);
            break;
        case 2:
            receive(proxy, &P::recv_syncThirdUser3);
            break;
        case 3:
            receive(proxy, &P::recv_getUserInviteContentV2);
            break;
        case 4:
            receive(proxy, &P::recv_getClientVersion);
            break;
        case 5:
            receive(proxy, &P::recv_sendMails);
            break;
        case 6:
            receive(proxy, &P::recv_addRoominfo);
            break;
        case 7:
            receive(proxy, &P::recv_sendGeneralMail);
            break;
        default:
            receive(proxy, &P::recv_delRoom);
            break;
    }
    proxy.is = nullptr;
    proxy.destroy();
    return 0;
}
