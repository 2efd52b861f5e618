/*
 * Holds the process-wide T5Shell pointer, null until install() sets it and never deleted here.
 */
#include "t5/T5Shell.h"

namespace T5 {

namespace {
T5Shell* g_shell = nullptr;
}

void T5Shell::install(T5Shell* shell) {
    g_shell = shell;
}

T5Shell* T5Shell::current() {
    return g_shell;
}

}  // namespace T5
