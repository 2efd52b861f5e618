// Feeds arbitrary bytes as the answer to a whole call of any command (the client's receive
// path with its own status mapping), the request going to a discarded stream instead of a
// socket.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "webservice/commands/Commands.h"

#include "../StreamProxy.h"

namespace {

template <class Command>
void Call(kvServiceHttpBindingProxy& proxy) {
    Command cmd;
    cmd.SendReq(&proxy);
}

// Every command, in the order of their types (1 to 13).
constexpr void (*kCommands[])(kvServiceHttpBindingProxy&) = {
    &Call<CCMDRegUser>,
    &Call<CCMDLoginUser>,
    &Call<CCMDAddRoom>,
    &Call<CCMDUpdateRoom>,
    &Call<CCMDDelRoom>,
    &Call<CCMDGetRoomInfo>,
    &Call<CCMDGetMyProduct>,
    &Call<CCMDReSendMail>,
    &Call<CCMDInviteMeeting>,
    &Call<CCMDThirdLoginUser>,
    &Call<CCMDGetUserInviteContentV2>,
    &Call<CCMDSendGeneralEmail>,
    &Call<CCMDGetClientVersion>,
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
    // The first byte picks the command (its type - 1); the rest is the answer, copied so that
    // nothing relies on a terminating NUL.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::ostringstream out;
    kvServiceHttpBindingProxy* proxy = fuzzws::StreamProxy(in, out);
    kCommands[data[0] % (sizeof kCommands / sizeof kCommands[0])](*proxy);
    proxy->destroy();
    delete proxy;
    return 0;
}
