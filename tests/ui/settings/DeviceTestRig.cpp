// The relay rig's handler timing is measured by the relay tests' own main; these tests do
// not bound handler times.
#include "t5/T5RelayRig.h"

namespace t5test {
void resetLongestHandler() {}
int64_t longestHandlerNs() {
    return 0;
}
}  // namespace t5test
