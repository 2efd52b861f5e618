/*
 * Runs file tasks one after another on its own thread, highest priority first, and posts a message
 * when each ends; the two derived classes pack or unpack gzip files. AddTask puts a task in the
 * sorted list and wakes ThreadProcEx, which works on a copy while the entry stays listed.
 * m_TaskLock guards the list and is not held during the file work, so tasks can be added or
 * reordered meanwhile. Stop sets the flag that both the loop and the gzip functions watch.
 */
#include "file/filemp/FileTaskThread.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "file/filemp/FileMPLog.h"
#include "file/filemp/FilePaths.h"

CFileTaskThread::~CFileTaskThread() {
    Stop();
}

bool CFileTaskThread::Start(WBASE_NOTIFY&) {
    // Clears the flag left by an earlier Stop; otherwise the new thread would end at once.
    m_bStop = false;
    SetThreadName("FileTask");
    return StartThread();
}

// The caller holds m_TaskLock. A task goes behind those of equal priority: 99 put into 100, 99, -1
// lands just before the -1.
void CFileTaskThread::InsertLocked(FileTask task) {
    auto at = m_Tasks.begin();
    while (at != m_Tasks.end() && at->nPriority >= task.nPriority) ++at;
    m_Tasks.insert(at, std::move(task));
}

int CFileTaskThread::AddTask(uint32_t id, const wchar_t* source, const wchar_t* target, int priority) {
    FileTask task;
    task.dwTaskId = id;
    task.nPriority = priority;
    // A null path becomes an empty one, which utf8Paths refuses, so the task ends as failed.
    task.strSource = source ? source : L"";
    task.strTarget = target ? target : L"";
    {
        std::lock_guard<std::mutex> guard(m_TaskLock);
        m_Tasks.remove_if([id](const FileTask& t) { return t.dwTaskId == id; });
        InsertLocked(std::move(task));
    }
    m_TaskAdded.notify_all();
    return 1;
}

// False when the id is not listed. A task already running is not interrupted, as the thread works
// on its own copy and still posts the result.
bool CFileTaskThread::RemoveTask(uint32_t id) {
    std::lock_guard<std::mutex> guard(m_TaskLock);
    const size_t before = m_Tasks.size();
    m_Tasks.remove_if([id](const FileTask& t) { return t.dwTaskId == id; });
    return m_Tasks.size() != before;
}

bool CFileTaskThread::SetTaskPriority(uint32_t id, int priority) {
    std::lock_guard<std::mutex> guard(m_TaskLock);
    for (auto it = m_Tasks.begin(); it != m_Tasks.end(); ++it) {
        if (it->dwTaskId != id) continue;
        // An unchanged priority leaves the task in place, so it keeps its turn among equals.
        // Otherwise it is taken out and inserted again, behind its new equals.
        if (it->nPriority != priority) {
            FileTask task = std::move(*it);
            m_Tasks.erase(it);
            task.nPriority = priority;
            InsertLocked(std::move(task));
        }
        return true;
    }
    return false;
}

// A running task is still listed and so counts until its work has ended, unless RemoveTask took it
// out.
uint32_t CFileTaskThread::GetTaskCount() {
    std::lock_guard<std::mutex> guard(m_TaskLock);
    return uint32_t(m_Tasks.size());
}

void CFileTaskThread::SetMsgAllocator(FileMsgAllocator* allocator) {
    m_pAllocator = allocator;
}

void CFileTaskThread::SetMsgQueue(FileMsgQueue* queue) {
    m_pQueue = queue;
}

void CFileTaskThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_TaskLock);
        // Set under the lock so that the thread cannot test the flag, miss the wake-up and then
        // wait for ever.
        m_bStop = true;
    }
    m_TaskAdded.notify_all();
    // The check allows repeated calls, which happen when the derived and the base destructor both
    // stop the thread.
    if (IsStarted()) StopThread();
    std::lock_guard<std::mutex> guard(m_TaskLock);
    // Tasks that never ran are dropped without a message.
    m_Tasks.clear();
}

void CFileTaskThread::Notify(int failed, uint32_t id) {
    PostFileMsg(m_pAllocator.load(), m_pQueue.load(), FILEMP_MSG_TASK, uint64_t(failed), int64_t(id), 0);
}

uint32_t CFileTaskThread::ThreadProcEx() {
    while (!m_bStop) {
        FileTask task;
        {
            std::unique_lock<std::mutex> guard(m_TaskLock);
            // The condition is tested again after each wake-up, so a spurious one does no harm.
            m_TaskAdded.wait(guard, [&] { return m_bStop.load() || !m_Tasks.empty(); });
            if (m_bStop) break;
            task = m_Tasks.front();
        }
        const bool ok = ExcuteTask(task);
        // Work cut short by a stop is not reported, neither as done nor as failed.
        if (m_bStop) break;
        {
            std::lock_guard<std::mutex> guard(m_TaskLock);
            // Removed by id, since a new priority may have moved another task to the front
            // meanwhile. This comes before the message, so its handler finds the task no longer
            // counted.
            m_Tasks.remove_if([&](const FileTask& t) { return t.dwTaskId == task.dwTaskId; });
        }
        Notify(ok ? 0 : 1, task.dwTaskId);
    }
    return 0;
}

CFileEncryptThread::~CFileEncryptThread() {
    // The thread calls the virtual ExcuteTask, so it must end while this derived part still
    // exists; the base destructor would be too late.
    Stop();
}

bool CFileEncryptThread::ExcuteTask(FileTask& task) {
    // An empty source gives 0 bytes, which counts as success; only -1 is a failure.
    return EncryptFile(task.strSource.c_str(), task.strTarget.c_str(), &m_bStop) >= 0;
}

CFileDecryptThread::~CFileDecryptThread() {
    Stop();
}

bool CFileDecryptThread::ExcuteTask(FileTask& task) {
    return DecryptFile(task.strSource.c_str(), task.strTarget.c_str(), m_qwMaxBytes.load(), &m_bStop) >= 0;
}

namespace {

constexpr unsigned kGzipBufferBytes = 128 * 1024;

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

bool utf8Paths(const wchar_t* source, const wchar_t* target, std::string& src, std::string& dst) {
    return source && target && WideToUtf8(source, src) && WideToUtf8(target, dst) && !src.empty() &&
           !dst.empty();
}

}  // namespace

// Returns the number of source bytes read, not the size of the packed copy, or -1 on failure or
// stop. A partly written target is left in place.
int64_t EncryptFile(const wchar_t* source, const wchar_t* target, const std::atomic<bool>* stop) {
    std::string src, dst;
    if (!utf8Paths(source, target, src, dst)) return -1;
    FILE* in = std::fopen(src.c_str(), "rbe");
    if (!in) return -1;
    // Level 1 is zlib's fastest, trading size for speed.
    gzFile out = gzopen(dst.c_str(), "wb1e");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    // Larger than zlib's 8 KiB default: fewer, larger writes of the packed copy.
    gzbuffer(out, kGzipBufferBytes);
    std::vector<uint8_t> block(kFileTaskBlockBytes);
    int64_t total = 0;
    bool ok = true;
    while (!stopped(stop)) {
        const size_t n = std::fread(block.data(), 1, block.size(), in);
        if (n > 0 && gzwrite(out, block.data(), unsigned(n)) != int(n)) {
            ok = false;
            break;
        }
        total += int64_t(n);
        // A short read means the end of the file or an error, and ferror tells which. A file that
        // is an exact multiple of the block ends with a read of 0 bytes.
        if (n < block.size()) {
            ok = !std::ferror(in);
            break;
        }
    }
    // Closing writes the end of the stream; a failure there leaves a broken copy.
    if (gzclose(out) != Z_OK) ok = false;
    std::fclose(in);
    if (!ok) FileMPLogPrint("Compress file failed,source = %s.\n", src.c_str());
    // A stop leaves the loop with ok still true, so the flag is tested once more.
    return ok && !stopped(stop) ? total : -1;
}

// Returns the unpacked byte count, or -1 on failure, on a stop, or when the content exceeds
// maxBytes.
int64_t DecryptFile(const wchar_t* source, const wchar_t* target, uint64_t maxBytes,
                    const std::atomic<bool>* stop) {
    std::string src, dst;
    if (!utf8Paths(source, target, src, dst)) return -1;
    FILE* out = std::fopen(dst.c_str(), "wb+e");
    if (!out) return -1;
    gzFile in = gzopen(src.c_str(), "rbe");
    if (!in) {
        std::fclose(out);
        return -1;
    }
    gzbuffer(in, kGzipBufferBytes);
    std::vector<uint8_t> block(kFileTaskBlockBytes);
    uint64_t total = 0;
    bool ok = true;
    while (!stopped(stop)) {
        const int n = gzread(in, block.data(), unsigned(block.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // The limit is tested before writing: with maxBytes 1000 and 900 already written, a block
        // of 200 fails and none of it reaches the target.
        if (total + uint64_t(n) > maxBytes || std::fwrite(block.data(), 1, size_t(n), out) != size_t(n)) {
            ok = false;
            break;
        }
        total += uint64_t(n);
    }
    int err = Z_OK;
    // A stream that breaks off early can look like a normal end to gzread, so the error state is
    // asked for as well.
    gzerror(in, &err);
    if (err != Z_OK) ok = false;
    if (gzclose_r(in) != Z_OK) ok = false;
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(out) != 0) ok = false;
    if (!ok)
        FileMPLogPrint("Decompress file failed,source = %s,bytes = %llu.\n", src.c_str(),
                       static_cast<unsigned long long>(total));
    return ok && !stopped(stop) ? int64_t(total) : -1;
}
