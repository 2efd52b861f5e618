// The base library's plain log type. It only appears as the optional log parameter of the
// timer manager and the socket layer's configuration, which every caller passes as null.
#pragma once

namespace WBASELIB {

class WLog;

}  // namespace WBASELIB
