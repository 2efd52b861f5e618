/*
 * The hub is a function-local static; callers must not delete it.
 */
#include "app/hub/KVSignaler.h"

KVSignaler* KVSignaler::instance() {
    static KVSignaler hub;
    return &hub;
}
