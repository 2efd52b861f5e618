/*
 * Keeps one process-wide shell pointer; the release store pairs with the acquire load, so a reader
 * also sees what was written before install.
 */
#include "uikit/UiCommonShell.h"

#include <atomic>

namespace kvuicommon {

namespace {
std::atomic<UiCommonShell*> g_shell{nullptr};
}

UiCommonShell* UiCommonShell::instance() {
    return g_shell.load(std::memory_order_acquire);
}

void UiCommonShell::install(UiCommonShell* shell) {
    g_shell.store(shell, std::memory_order_release);
}

int UiCommonShell::currentLanguage() {
    const UiCommonShell* shell = instance();
    return shell ? shell->curLanguage() : NoLanguage;
}

}  // namespace kvuicommon
