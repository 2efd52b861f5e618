// Feeds arbitrary bytes (an HTTP answer or a bare envelope) to the receive path of every
// operation the client calls: envelope, header, response element, beans, fault.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "webservice/schema/KvServiceSchema.h"

namespace {

using P = kvServiceHttpBindingProxy;

template <class Response, int (P::*Receive)(Response*)>
void Op(P& proxy) {
    Response response;
    int rc = (proxy.*Receive)(&response);
    kvsoap::classifyFault(&proxy, rc);
    if (rc != SOAP_OK && proxy.fault != nullptr) {
        proxy.soap_fault_string();
        proxy.soap_fault_subcode();
    }
}

// The operations of the client's commands, in the order of their command types (1 to 13).
constexpr void (*kOps[])(P&) = {
    &Op<_ns1__regUserResponse, &P::recv_regUser>,
    &Op<_ns1__loginUserResponse, &P::recv_loginUser>,
    &Op<_ns1__addRoominfoResponse, &P::recv_addRoominfo>,
    &Op<_ns1__editRoominfoResponse, &P::recv_editRoominfo>,
    &Op<_ns1__delRoomResponse, &P::recv_delRoom>,
    &Op<_ns1__getRoominfoResponse, &P::recv_getRoominfo>,
    &Op<_ns1__getMyProductsResponse, &P::recv_getMyProducts>,
    &Op<_ns1__resendMailResponse, &P::recv_resendMail>,
    &Op<_ns1__sendMailsResponse, &P::recv_sendMails>,
    &Op<_ns1__syncThirdUser3Response, &P::recv_syncThirdUser3>,
    &Op<_ns1__getUserInviteContentV2Response, &P::recv_getUserInviteContentV2>,
    &Op<_ns1__sendGeneralMailResponse, &P::recv_sendGeneralMail>,
    &Op<_ns1__getClientVersionResponse, &P::recv_getClientVersion>,
};

}  // namespace

// The runtime's soap_id_enter copies an element's id onto itself with strncpy (source and
// destination are the same buffer) when an unexpected child with an id is passed over:
// harmless, and inside the Debian library, not in the generated or our own code.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_via_fun:soap_id_enter\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the operation (its command type - 1); the rest is the answer,
    // copied so that nothing relies on a terminating NUL.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    kvServiceHttpBindingProxy proxy(kvsoap::kInputMode);
    kvsoap::applyServiceModes(&proxy);
    proxy.is = &in;
    kOps[data[0] % (sizeof kOps / sizeof kOps[0])](proxy);
    proxy.is = nullptr;
    proxy.destroy();
    return 0;
}
