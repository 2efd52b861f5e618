#include "im/ImShell.h"

#include <atomic>

namespace Im {

namespace {
std::atomic<ImShell*> g_shell{nullptr};
}

ImShell* ImShell::instance() {
    return g_shell.load(std::memory_order_acquire);
}

void ImShell::install(ImShell* shell) {
    g_shell.store(shell, std::memory_order_release);
}

bool ImShell::appIsLogin() {
    ImShell* shell = instance();
    return shell && shell->isLogin();
}

}  // namespace Im
