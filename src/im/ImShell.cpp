/*
 * Keeps one process-wide pointer to the installed shell and answers the static queries through it.
 * Each query walks from the shell to its container and on to the object it needs, checking every
 * link, so a caller gets false or 0 while something in the chain is absent.
 */
#include "im/ImShell.h"

#include <atomic>

#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"

namespace Im {

namespace {
std::atomic<ImShell*> g_shell{nullptr};

IConfDataContainer* container() {
    ImShell* shell = ImShell::instance();
    return shell ? shell->getContainer() : nullptr;
}
}  // namespace

ImShell* ImShell::instance() {
    return g_shell.load(std::memory_order_acquire);
}

void ImShell::install(ImShell* shell) {
    // Pairs with the acquire load in instance(): whoever sees the pointer also sees the finished
    // shell behind it.
    g_shell.store(shell, std::memory_order_release);
}

bool ImShell::appIsLogin() {
    ImShell* shell = instance();
    return shell && shell->isLogin();
}

uint32_t ImShell::accountUserId() {
    IConfDataContainer* c = container();
    IUserManager* users = c ? c->GetUserManager() : nullptr;
    return users ? users->GetAccountUserID() : 0;
}

bool ImShell::appIsInMeeting() {
    IConfDataContainer* c = container();
    return c && c->IsInMeeting();
}

bool ImShell::readLoginParam(LoginParam& out) {
    IConfDataContainer* c = container();
    IConfConfig* config = c ? c->GetConfConfig() : nullptr;
    return config && config->ReadLoginParam(out);
}

}  // namespace Im
