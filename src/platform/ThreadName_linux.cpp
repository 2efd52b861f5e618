/*
 * Cuts the name to 15 characters first, because pthread_setname_np() refuses a longer one
 * outright.
 */
#include "platform/ThreadName.h"

#include <pthread.h>

#include <cstdio>

namespace platform {

void setThreadName(const char* name) {
    if (!name || !*name) return;
    char kept[16];
    std::snprintf(kept, sizeof kept, "%s", name);
    pthread_setname_np(pthread_self(), kept);
}

}  // namespace platform
