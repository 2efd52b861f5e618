// The file tasks of a transfer: packing upload sub-files into gzip copies before they are
// sent (CFileEncryptThread) and unpacking received gzip sub-files (CFileDecryptThread), one at
// a time on a thread of the transfer's own, in priority order. Each result comes back to the
// transfer as message 203 (0 done, 1 failed; the task id) through the transfer's queue.
//
// The transfer creates, starts, stops and destroys the thread on the main thread (or on the
// worker thread, which makes the upload's list); AddTask, RemoveTask, SetTaskPriority and
// GetTaskCount may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "file/filemp/FileMsgQueue.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/baselib/WThread.h"

// Bytes read or written per step of packing and unpacking.
constexpr uint32_t kFileTaskBlockBytes = 32768;

struct FileTask {
    uint32_t dwTaskId = 0;  // the sub-file index
    int32_t nPriority = 0;
    std::wstring strSource;
    std::wstring strTarget;
};

class CFileTaskThread : public WBASELIB::WThread {
public:
    CFileTaskThread() = default;
    // Stops the thread (derived classes stop it first in their own destructor).
    ~CFileTaskThread() override;

    // Clears the stop flag and starts the thread (the record is not used).
    bool Start(WBASE_NOTIFY& notify);
    // Replaces a task of the same id, then queues the new one after every task of higher or
    // equal priority; returns 1.
    int AddTask(uint32_t id, const wchar_t* source, const wchar_t* target, int priority);
    bool RemoveTask(uint32_t id);
    // False when no task has that id; a changed task is queued again by AddTask's rule.
    bool SetTaskPriority(uint32_t id, int priority);
    // Tasks queued, the running one included.
    uint32_t GetTaskCount();
    void SetMsgAllocator(FileMsgAllocator* allocator);
    void SetMsgQueue(FileMsgQueue* queue);
    // Sets the stop flag, waits for the thread and drops every queued task; a task that is
    // running ends without a result message.
    void Stop();
    // Queues message 203 (failed, id) for the transfer; nothing without allocator and queue.
    void Notify(int failed, uint32_t id);

    // Runs one task on the thread; true on success.
    virtual bool ExcuteTask(FileTask& task) = 0;

protected:
    uint32_t ThreadProcEx() override;
    // Read by a task between its blocks, so that Stop ends a long task promptly.
    std::atomic<bool> m_bStop{false};

private:
    void InsertLocked(FileTask task);

    std::mutex m_TaskLock;
    std::condition_variable m_TaskAdded;
    std::list<FileTask> m_Tasks;
    std::atomic<FileMsgAllocator*> m_pAllocator{nullptr};
    std::atomic<FileMsgQueue*> m_pQueue{nullptr};
};

class CFileEncryptThread final : public CFileTaskThread {
public:
    ~CFileEncryptThread() override;
    bool ExcuteTask(FileTask& task) override;
};

class CFileDecryptThread final : public CFileTaskThread {
public:
    // `maxBytes`: the most a sub-file may unpack to.
    explicit CFileDecryptThread(uint64_t maxBytes = 0xFFFFFFFFull) : m_qwMaxBytes(maxBytes) {}
    ~CFileDecryptThread() override;
    void SetMaxBytes(uint64_t maxBytes) { m_qwMaxBytes = maxBytes; }
    bool ExcuteTask(FileTask& task) override;

private:
    std::atomic<uint64_t> m_qwMaxBytes;
};

// Packs the file `source` into the gzip file `target` (zlib's gzip file functions, level 1,
// default strategy, kFileTaskBlockBytes at a time): the bytes read, or -1 when a file cannot
// be opened, reading or writing fails, the gzip stream cannot be finished, or `stop` was set.
// An empty source gives a valid empty gzip stream and 0.
int64_t EncryptFile(const wchar_t* source, const wchar_t* target, const std::atomic<bool>* stop);

// Unpacks the gzip file `source` into `target` (created or emptied): the bytes written, or -1
// when a file cannot be opened, the stream is broken or cut short, a write falls short, the
// output would pass `maxBytes`, or `stop` was set.
int64_t DecryptFile(const wchar_t* source, const wchar_t* target, uint64_t maxBytes,
                    const std::atomic<bool>* stop);
