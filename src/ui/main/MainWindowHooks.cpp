/*
 * Keeps one hook table shared by callers.
 */
#include "ui/main/MainWindowHooks.h"

// Built empty on first call; changes through the reference persist.
MainWindowHooks& MainWindowHooks::current() {
    static MainWindowHooks table;
    return table;
}
