#include "app/windows/MeetingWindows.h"

namespace {
// Read and written on the main thread only: the hand-off of framework messages looks it up
// there (birdgeMsgToUiThread).
IMeetingUI* g_current = nullptr;
}  // namespace

IMeetingUI::IMeetingUI() {
    g_current = this;
}

IMeetingUI::~IMeetingUI() {
    if (g_current == this) g_current = nullptr;
}

IMeetingUI* IMeetingUI::share() {
    return g_current;
}
