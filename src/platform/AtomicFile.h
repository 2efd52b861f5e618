// Replacing a file so that a crash or a full disk never leaves it half written: the new
// bytes go to "<path>.tmp" in the same folder, are flushed to disk, and only then renamed
// over the old file. Readers see either the old file or the new one, whole.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// Replaces `path` with `bytes`. A replaced file keeps its permission bits. False (with the
// old file untouched and the temporary file removed) when any step fails; `error` then
// says which step and why.
bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

// Tests only: called with the temporary file's path after it is complete and flushed and
// before the rename, from the writing thread. Null removes the hook.
using AtomicWriteHook = void (*)(const std::string& tempPath, void* user);
void setAtomicWriteHook(AtomicWriteHook hook, void* user);

// Replaces files with writeFileAtomically on a thread of its own, so that a caller that must
// not wait (a main loop) never waits for the disk. Save hands the bytes over and returns at
// once; bytes handed over for a path before its write began replace the earlier ones, so the
// file goes from one whole version to a later whole one. The thread starts with the first
// Save; the destructor writes what is still pending, then ends it. Safe from any thread.
class AtomicFileSaver {
public:
    // `onFailure` (may be empty) hears of a failed write, with the path and the reason, on the
    // saver's thread.
    using FailureReport = std::function<void(const std::string& path, const std::string& error)>;
    explicit AtomicFileSaver(FailureReport onFailure = FailureReport());
    ~AtomicFileSaver();
    AtomicFileSaver(const AtomicFileSaver&) = delete;
    AtomicFileSaver& operator=(const AtomicFileSaver&) = delete;

    void Save(const std::string& path, std::string bytes);
    // Waits until everything handed over is written; false when the last write failed.
    bool Flush();

private:
    void Run();

    FailureReport onFailure_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::string path_;
    std::string bytes_;
    bool pending_ = false;
    bool writing_ = false;
    bool stop_ = false;
    bool lastOk_ = true;
    std::thread thread_;
};

}  // namespace platform
