/*
 * Wraps one dlopen handle; addresses from GetFunction must not be used after FreeLibrary, another
 * LoadLibrary or the destructor.
 */
#include "keystone/baselib/WDynamicLibrary.h"

#include <dlfcn.h>

namespace WBASELIB {

WDynamicLibrary::~WDynamicLibrary() {
    FreeLibrary();
}

bool WDynamicLibrary::LoadLibrary(const char* path) {
    if (!path) return false;
    // The old library is closed first, so a failed load leaves none open.
    FreeLibrary();
    handle_ = dlopen(path, RTLD_NOW);
    if (!handle_) {
        dlerror();  // clear the loader's error text
        return false;
    }
    return true;
}

void* WDynamicLibrary::GetFunction(const char* name) {
    if (!handle_ || !name) return nullptr;
    void* fn = dlsym(handle_, name);
    if (!fn) dlerror();
    return fn;
}

void WDynamicLibrary::FreeLibrary() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace WBASELIB
