/*
 * Writes a file through a temporary neighbour and a rename, and offers a background thread that
 * does the same for callers. Save leaves the newest path and bytes in a single slot under mutex_
 * and signals wake_; Run empties the slot, writes with the mutex released, then signals idle_, on
 * which Flush and a Save for another path wait. The test hook is process-wide and has its own
 * mutex.
 */
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSteps.h"
#include "platform/ThreadName.h"

namespace platform {

namespace {

std::mutex g_hookMutex;
AtomicWriteHook g_hook = nullptr;
void* g_hookUser = nullptr;

// Makes the rename itself durable; a folder that cannot be synced still holds the new file.
void syncFolderOf(const std::string& path) {
    // "a.cfg" gives ".", "/a.cfg" gives "/" and "/x/a.cfg" gives "/x".
    auto slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string temp = path + ".tmp";
    // O_NOFOLLOW: a planted link at the temporary name must not redirect the write.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return failStep(error, "open " + temp);
    struct stat st {};
    // Copied before any bytes go in, so that the data of a 0600 file is not written under the
    // wider creation mode.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);
    if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        // close and unlink may change errno, so the failed step's value is put back before
        // failStep is called.
        int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return failStep(error, "write " + temp);
    }
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return failStep(error, "close " + temp);
    }
    {
        // Held while the hook runs, so a hook that calls setAtomicWriteHook would deadlock.
        std::lock_guard<std::mutex> lock(g_hookMutex);
        if (g_hook) g_hook(temp, g_hookUser);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return failStep(error, "rename " + temp + " to " + path);
    }
    syncFolderOf(path);
    return true;
}

AtomicFileSaver::AtomicFileSaver(FailureReport onFailure) : onFailure_(std::move(onFailure)) {}

AtomicFileSaver::~AtomicFileSaver() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Run looks at pending_ first, so bytes saved before this are still written before the
        // thread returns.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void AtomicFileSaver::Save(const std::string& path, std::string bytes) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Bytes for another file wait until the pending ones are taken: only versions of the
        // same file replace each other.
        if (pending_ && path != path_) idle_.wait(lock, [this] { return !pending_; });
        path_ = path;
        bytes_ = std::move(bytes);
        pending_ = true;
        if (!thread_.joinable())
            thread_ = std::thread([this] {
                setThreadName("FileSaver");
                Run();
            });
    }
    wake_.notify_one();
}

bool AtomicFileSaver::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !writing_; });
    return lastOk_;
}

void AtomicFileSaver::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_) return;  // stopped with nothing left to write
        const std::string path = std::move(path_);
        const std::string bytes = std::move(bytes_);
        // Emptying the slot before the write lets Save queue a newer version meanwhile; writing_
        // keeps Flush waiting although pending_ is already false.
        pending_ = false;
        writing_ = true;
        idle_.notify_all();
        lock.unlock();
        std::string error;
        const bool ok = writeFileAtomically(path, bytes, &error);
        // Runs without the mutex but with writing_ still set, so a callback that calls Flush would
        // wait for itself.
        if (!ok && onFailure_) onFailure_(path, error);
        lock.lock();
        writing_ = false;
        lastOk_ = ok;
        idle_.notify_all();
    }
}

void setAtomicWriteHook(AtomicWriteHook hook, void* user) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = hook;
    g_hookUser = user;
}

}  // namespace platform
