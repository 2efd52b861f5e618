// Hand-off of work to the main thread's event loop. A posted function runs later on the
// main thread, never inside the post call (also when posted from the main thread), in the
// order of posting; posting never waits for the main thread.
#pragma once

#include <functional>

namespace platform {

class MainThreadPost {
public:
    virtual ~MainThreadPost() = default;
    // Queues `fn` for the main thread; callable from any thread. False when it cannot be queued.
    virtual bool post(std::function<void()> fn) = 0;
};

// The hand-off in force, or null before start-up installs one.
MainThreadPost* mainThreadPost();

// Installs `p` (borrowed; it must outlive every post) or removes it with nullptr.
void setMainThreadPost(MainThreadPost* p);

// A hand-off that tests drive: posts wait until the thread acting as main calls runPending().
// Thread-safe.
class SyntheticMainThreadPost final : public MainThreadPost {
public:
    SyntheticMainThreadPost();
    ~SyntheticMainThreadPost() override;
    SyntheticMainThreadPost(const SyntheticMainThreadPost&) = delete;
    SyntheticMainThreadPost& operator=(const SyntheticMainThreadPost&) = delete;

    bool post(std::function<void()> fn) override;
    // Runs the functions queued before this call, oldest first; returns how many ran.
    // Functions they post wait for the next call, as on a real event loop.
    int runPending();
    int pending() const;

private:
    struct State;
    State* state_;
};

}  // namespace platform
