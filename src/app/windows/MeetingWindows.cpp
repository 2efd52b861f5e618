#include "app/windows/MeetingWindows.h"

#include <mutex>

namespace {
// Written on the main thread; read there by the hand-off of framework messages and, through
// withCurrent, on any thread.
std::mutex g_mutex;
IMeetingUI* g_current = nullptr;
}  // namespace

IMeetingUI::IMeetingUI(bool publishNow) {
    if (publishNow) publish();
}

void IMeetingUI::publish() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_current = this;
}

IMeetingUI::~IMeetingUI() {
    withdraw();
}

void IMeetingUI::withdraw() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_current == this) g_current = nullptr;
}

IMeetingUI* IMeetingUI::share() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_current;
}

void IMeetingUI::withCurrent(const std::function<void(IMeetingUI*)>& fn) {
    std::lock_guard<std::mutex> lock(g_mutex);
    fn(g_current);
}
