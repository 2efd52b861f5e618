// Ends the program through its normal shutdown on SIGTERM: the signal only writes a byte to
// a pipe, and the main loop, woken by it, quits, so the application object saves what it
// must. Made on the main thread while the application object exists; one at a time.
#pragma once

#include <memory>

class QSocketNotifier;

class TerminationSignal {
public:
    TerminationSignal();
    // Restores the previous disposition of SIGTERM.
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // Whether SIGTERM arrived while one was installed (read on the main thread).
    static bool requested();

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
