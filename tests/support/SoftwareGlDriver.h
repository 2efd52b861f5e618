// For the leak check of programs that draw with Mesa's software OpenGL (a web engine on
// Xvfb): Mesa unloads its driver before the check at exit runs, and what the driver made once
// and keeps in its own variables then shows as a leak from code no longer mapped, which no
// suppression can name. Loaded here first and never unloaded, the driver keeps it reachable.
#pragma once

#include <dlfcn.h>

namespace kvtest {

inline void keepSoftwareGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // Debian's llvmpipe driver; without it there is nothing to keep.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
}

}  // namespace kvtest
