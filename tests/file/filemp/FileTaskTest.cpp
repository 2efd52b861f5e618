// Packing and unpacking of sub-files against Debian's gzip, the failures that must fail the
// task, and the order in which the task thread runs its tasks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "file/filemp/FileTaskThread.h"
#include "FileMPTestSupport.h"

namespace {

using filetest::Bytes;
using std::chrono::milliseconds;

// Runs gzip with `args` (stdout to `out` when given); its exit status, -1 when not installed.
int Gzip(const std::vector<std::string>& args, const std::string& out = "") {
    const std::string gzip = kvtest::findProgram("gzip");
    // -1 also stands for a gzip that does not end within 30 seconds; a real exit status is not
    // negative, so the two cannot be confused.
    if (gzip.empty()) return -1;
    std::vector<std::string> argv{gzip};
    argv.insert(argv.end(), args.begin(), args.end());
    kvtest::PeerProcess p(argv, out);
    if (!p.waitExit(std::chrono::seconds(30))) return -1;
    return p.status();
}

// Gives each test a folder of its own. A skip raised in SetUp keeps the test body from running, so
// the bodies can take gzip for granted.
class FileTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kvtest::findProgram("gzip").empty()) GTEST_SKIP() << "gzip is not installed";
    }
    // Returns a temporary: its c_str() is valid only until the end of the full expression, so call
    // it inside the argument list that uses it.
    std::wstring W(const std::string& name) { return filetest::Wide(dir.file(name)); }
    kvtest::TempDir dir;
};

TEST_F(FileTaskTest, PackedCopiesAreGzipStreamsOfTheSource) {
    const Bytes source = filetest::Pattern(200000 + 123);
    ASSERT_TRUE(filetest::WriteFile(dir.file("src"), source));
    // The result is the number of source bytes read, not the size of the packed file; the last
    // argument is the optional stop flag.
    EXPECT_EQ(EncryptFile(W("src").c_str(), W("src.gz").c_str(), nullptr), int64_t(source.size()));
    EXPECT_EQ(Gzip({"-t", dir.file("src.gz")}), 0);
    ASSERT_EQ(Gzip({"-dc", dir.file("src.gz")}, dir.file("back")), 0);
    EXPECT_EQ(filetest::ReadFile(dir.file("back")), source);
    // Level 1 is gzip's own -1: the header's extra flags byte says "fastest" (4).
    const Bytes packed = filetest::ReadFile(dir.file("src.gz"));
    // A gzip header without optional fields is 10 bytes long; this also guards the index 8 below.
    ASSERT_GT(packed.size(), 10u);
    EXPECT_EQ(packed[8], 4);
}

TEST_F(FileTaskTest, GzipOutputUnpacksToTheSource) {
    // Three full blocks and 7 bytes more, so the data does not end on a block boundary.
    const Bytes source = filetest::Pattern(3 * kFileTaskBlockBytes + 7, 9);
    ASSERT_TRUE(filetest::WriteFile(dir.file("src"), source));
    ASSERT_EQ(Gzip({"-1", "-c", dir.file("src")}, dir.file("src.gz")), 0);
    EXPECT_EQ(DecryptFile(W("src.gz").c_str(), W("out").c_str(), 0xFFFFFFFF, nullptr),
              int64_t(source.size()));
    EXPECT_EQ(filetest::ReadFile(dir.file("out")), source);
}

TEST_F(FileTaskTest, EmptyFilesPackAndUnpack) {
    ASSERT_TRUE(filetest::WriteFile(dir.file("empty"), {}));
    // 0 is a success here, the length of an empty source; failures give -1, so a caller must not
    // treat 0 as an error.
    EXPECT_EQ(EncryptFile(W("empty").c_str(), W("empty.gz").c_str(), nullptr), 0);
    EXPECT_EQ(Gzip({"-t", dir.file("empty.gz")}), 0);
    EXPECT_EQ(DecryptFile(W("empty.gz").c_str(), W("back").c_str(), 0xFFFFFFFF, nullptr), 0);
    // Checked apart from the contents, because an empty read alone does not prove that the target
    // was created.
    EXPECT_TRUE(filetest::Exists(dir.file("back")));
    EXPECT_TRUE(filetest::ReadFile(dir.file("back")).empty());
}

TEST_F(FileTaskTest, BrokenOrOversizedStreamsFail) {
    // 2 MiB of zeros pack into very little, so a small input can exceed the output limit tested
    // below.
    const Bytes zeros(2 << 20, 0);
    ASSERT_TRUE(filetest::WriteFile(dir.file("zeros"), zeros));
    // -n leaves the file name out of the header. The header is then exactly 10 bytes, which the
    // fixed offset 12 used for the broken body relies on.
    ASSERT_EQ(Gzip({"-n", "-c", dir.file("zeros")}, dir.file("zeros.gz")), 0);
    const Bytes good = filetest::ReadFile(dir.file("zeros.gz"));
    // The trailer is 8 bytes (CRC-32, then the length), so cutting 12 removes it and the last 4
    // bytes of compressed data.
    Bytes cut(good.begin(), good.end() - 12);
    ASSERT_TRUE(filetest::WriteFile(dir.file("cut.gz"), cut));
    Bytes badCrc = good;
    // Counted from the end, bytes 8 to 5 are the CRC and 4 to 1 the length, so 6 hits the CRC and
    // leaves the length right.
    badCrc[badCrc.size() - 6] ^= 0x55;  // the CRC-32 of the trailer
    ASSERT_TRUE(filetest::WriteFile(dir.file("crc.gz"), badCrc));
    Bytes badBody = good;
    // Two bytes past the 10-byte header, inside the compressed data.
    badBody[12] ^= 0xFF;
    ASSERT_TRUE(filetest::WriteFile(dir.file("body.gz"), badBody));

    struct Case {
        const char* name;
        std::string source, target;
        uint64_t limit;
        int64_t want;
    };
    // The limit is inclusive and counts unpacked bytes: 2097152 bytes pass with a limit of 2097152
    // and fail with 1048576. Most cases share the target "out", so a target that already exists
    // must be accepted.
    const std::vector<Case> cases = {
        {"whole", "zeros.gz", "out", 0xFFFFFFFF, int64_t(zeros.size())},
        {"exactly the limit", "zeros.gz", "out", zeros.size(), int64_t(zeros.size())},
        {"beyond a 1 MiB limit", "zeros.gz", "out", 1 << 20, -1},
        {"cut short", "cut.gz", "out", 0xFFFFFFFF, -1},
        {"wrong CRC", "crc.gz", "out", 0xFFFFFFFF, -1},
        {"broken body", "body.gz", "out", 0xFFFFFFFF, -1},
        {"missing source", "none.gz", "out", 0xFFFFFFFF, -1},
        {"target in a missing folder", "zeros.gz", "no/such/out", 0xFFFFFFFF, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecryptFile(W(c.source).c_str(), W(c.target).c_str(), c.limit, nullptr), c.want) << c.name;
    EXPECT_EQ(DecryptFile(nullptr, W("out").c_str(), 1, nullptr), -1);
}

TEST_F(FileTaskTest, PackingFailsWithoutItsFilesOrWhenStopped) {
    ASSERT_TRUE(filetest::WriteFile(dir.file("src"), filetest::Pattern(100000)));
    EXPECT_EQ(EncryptFile(W("none").c_str(), W("o.gz").c_str(), nullptr), -1);
    EXPECT_EQ(EncryptFile(W("src").c_str(), W("no/such/o.gz").c_str(), nullptr), -1);
    EXPECT_EQ(EncryptFile(nullptr, W("o.gz").c_str(), nullptr), -1);
    // Set before the call, so the outcome does not depend on how fast the packing runs.
    std::atomic<bool> stop{true};
    EXPECT_EQ(EncryptFile(W("src").c_str(), W("o.gz").c_str(), &stop), -1);
}

// A task thread that records the order of its tasks; the first one waits for the test.
class RecordingTasks final : public CFileTaskThread {
public:
    // The task thread calls ExcuteTask, which uses the members below. It has to be stopped here,
    // before they are destroyed; the base destructor would run too late.
    ~RecordingTasks() override { Stop(); }
    bool ExcuteTask(FileTask& task) override {
        std::unique_lock<std::mutex> g(m);
        order.push_back(task.dwTaskId);
        running.notify_all();
        // Only the first task blocks. The wait gives up m meanwhile, so the test can still call
        // WaitRunning, Order and Release.
        if (order.size() == 1) release.wait(g, [&] { return released; });
        return task.strSource != L"fail";
    }
    void Release() {
        std::lock_guard<std::mutex> g(m);
        released = true;
        release.notify_all();
    }
    // Counts tasks that have started, not finished, and gives up after 5 seconds.
    bool WaitRunning(size_t n) {
        std::unique_lock<std::mutex> g(m);
        return running.wait_for(g, std::chrono::seconds(5), [&] { return order.size() >= n; });
    }
    bool Stopping() const { return m_bStop.load(); }
    std::vector<uint32_t> Order() {
        std::lock_guard<std::mutex> g(m);
        return order;
    }
    std::mutex m;
    std::condition_variable running, release;
    bool released = false;
    std::vector<uint32_t> order;
};

// The task thread, started with task 1 running (and waiting for the test).
class FileTaskThreadTest : public ::testing::Test {
protected:
    bool StartWithTaskOneRunning() {
        // The allocator and the queue are handed over before Start, so they are in place before
        // the thread runs its first task.
        tasks.SetMsgAllocator(&allocator);
        tasks.SetMsgQueue(&queue);
        WBASE_NOTIFY none{};
        if (!tasks.Start(none)) return false;
        tasks.AddTask(1, L"a", L"t", 0);
        return tasks.WaitRunning(1);
    }
    // Declared before tasks and so destroyed after it: the thread is stopped while its queue and
    // allocator still exist.
    FileMsgAllocator allocator{kFileMsgNodeBatch};
    FileMsgQueue queue{kFileMsgQueueCapacity};
    RecordingTasks tasks;
};

TEST_F(FileTaskThreadTest, TasksRunByPriorityThenInOrderAddedAndReportTheirResults) {
    ASSERT_TRUE(StartWithTaskOneRunning());
    // Queued while task 1 runs.
    tasks.AddTask(2, L"a", L"t", -1);
    tasks.AddTask(3, L"a", L"t", -1);
    tasks.AddTask(4, L"fail", L"t", 5);
    tasks.AddTask(5, L"a", L"t", -1);
    tasks.AddTask(2, L"a", L"t", -1);  // replaces the first 2, now after 5
    EXPECT_TRUE(tasks.SetTaskPriority(5, 100));
    EXPECT_FALSE(tasks.SetTaskPriority(42, 1));
    // Task 1 is running and 2, 3, 4 and 5 are waiting; the replaced 2 is not counted twice.
    EXPECT_EQ(tasks.GetTaskCount(), 5u);  // the running one included
    tasks.Release();
    // The results are read below without another wait, so a task's message has to be in the queue
    // before the count reaches 0.
    ASSERT_TRUE(kvtest::waitFor([&] { return tasks.GetTaskCount() == 0; }));
    // The waiting tasks have priorities 5:100, 4:5, 3:-1 and 2:-1. Higher goes first, and 3
    // precedes 2 because 2 was added again later.
    EXPECT_EQ(tasks.Order(), (std::vector<uint32_t>{1, 5, 4, 3, 2}));
    std::vector<std::pair<uint64_t, int64_t>> results;
    while (CMsgMpNode* node = queue.PopMsg(0)) {
        EXPECT_EQ(node->msgId, uint32_t(FILEMP_MSG_TASK));
        results.push_back({node->wParam, node->lParam});
        allocator.Free(node);
    }
    // Each pair is the outcome (0 for success, 1 for failure) and the task id. Task 4 fails
    // because its source is "fail", and the tasks after it still run.
    EXPECT_EQ(results, (std::vector<std::pair<uint64_t, int64_t>>{{0, 1}, {0, 5}, {1, 4}, {0, 3}, {0, 2}}));
}

TEST_F(FileTaskThreadTest, StopDropsWhatIsQueuedAndTheRunningTaskReportsNothing) {
    ASSERT_TRUE(StartWithTaskOneRunning());
    tasks.AddTask(2, L"a", L"t", 0);
    // Task 1 ends only once the stop is under way.
    std::thread stopper([&] { tasks.Stop(); });
    // Releasing before the stop flag is set would let task 1 end normally, report its result and
    // give way to task 2.
    ASSERT_TRUE(kvtest::waitFor([&] { return tasks.Stopping(); }));
    tasks.Release();
    stopper.join();
    EXPECT_EQ(tasks.GetTaskCount(), 0u);
    EXPECT_EQ(tasks.Order(), std::vector<uint32_t>{1});
    // Task 1 returned true, yet a result that arrives during a stop is not posted.
    EXPECT_EQ(queue.PopMsg(0), nullptr);
    EXPECT_FALSE(tasks.RemoveTask(2));
}

}  // namespace
