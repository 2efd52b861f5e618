// The main-thread hand-off on Qt: a relay object living on the application's thread receives
// every posted function as a queued call, so functions run on the main event loop in posting
// order and never inside the post call.
#pragma once

#include <memory>
#include <mutex>

#include "platform/MainThreadPost.h"

namespace platform {

// Created and destroyed on the main thread, after the QCoreApplication exists and before it
// goes; post() may be called from any thread in between. Functions still queued when it is
// destroyed are dropped without running.
class QtMainThreadPost final : public MainThreadPost {
public:
    QtMainThreadPost();
    ~QtMainThreadPost() override;
    QtMainThreadPost(const QtMainThreadPost&) = delete;
    QtMainThreadPost& operator=(const QtMainThreadPost&) = delete;

    bool post(std::function<void()> fn) override;

private:
    class Relay;
    // Posting and dispatch meet on this lock (held only for the post itself), which makes the
    // hand-off visible to ThreadSanitizer: Qt's own locks are futexes it cannot see.
    std::mutex lock_;
    std::unique_ptr<Relay> relay_;
};

}  // namespace platform
