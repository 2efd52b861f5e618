/*
 * Holds the process-wide pointer to the hand-off in force, and a mutex-guarded queue whose
 * functions run only inside runPending().
 */
#include "platform/MainThreadPost.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace platform {

namespace {
std::atomic<MainThreadPost*> g_post{nullptr};
}  // namespace

MainThreadPost* mainThreadPost() {
    // Pairs with the release store below: a thread that sees the pointer also sees the object as
    // built before it was installed.
    return g_post.load(std::memory_order_acquire);
}

void setMainThreadPost(MainThreadPost* p) {
    g_post.store(p, std::memory_order_release);
}

struct SyntheticMainThreadPost::State {
    mutable std::mutex lock;
    std::deque<std::function<void()>> queue;
};

SyntheticMainThreadPost::SyntheticMainThreadPost() : state_(new State) {}
SyntheticMainThreadPost::~SyntheticMainThreadPost() {
    delete state_;
}

bool SyntheticMainThreadPost::post(std::function<void()> fn) {
    // Calling an empty std::function would throw later in runPending(), so it is refused here.
    if (!fn) return false;
    std::lock_guard<std::mutex> g(state_->lock);
    state_->queue.push_back(std::move(fn));
    return true;
}

int SyntheticMainThreadPost::runPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> g(state_->lock);
        // Taking the whole queue lets the functions run unlocked, so one that calls post() neither
        // deadlocks nor joins this batch.
        batch.swap(state_->queue);
    }
    int n = 0;
    for (auto& fn : batch) {
        fn();
        ++n;
    }
    return n;
}

int SyntheticMainThreadPost::pending() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return int(state_->queue.size());
}

}  // namespace platform
