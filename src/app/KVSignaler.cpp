/*
 * Hands out one process-wide object, built on the first call.
 */
#include "app/KVSignaler.h"

KVSignaler* KVSignaler::instance() {
    static KVSignaler hub;
    return &hub;
}
