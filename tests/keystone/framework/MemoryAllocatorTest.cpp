// The framework pool: size classes, batches seen through the counters, zero-filled reuse,
// buffer bounds, and the log lines of its failures.
#include "keystone/framework/MemoryAllocator.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TestComponents.h"
#include "keystone/framework/FrameworkIds.h"

namespace {

// The framework's own pool: 128 bytes to 8 MiB, batches of 10.
class FrameworkPool : public ::testing::Test {
protected:
    // Takes the one reference that TearDown gives back. The log is cleared last, so that tests see
    // their own lines and not those of Init2.
    void SetUp() override {
        pool = new CMemoryAllocator(nullptr, nullptr);
        pool->NonDelegatingAddRef();
        ASSERT_TRUE(pool->Init2(128, 0x800000, 10));
        log.clear();
    }
    void TearDown() override { pool->NonDelegatingRelease(); }

    // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    // On failure the caller gets whatever Alloc left in b, which starts as null.
    IWBuffer* alloc(uint32_t size) {
        IWBuffer* b = nullptr;
        EXPECT_EQ(pool->Alloc(size, &b), S_OK) << size;
        return b;
    }
    static uint32_t capacity(IWBuffer* b) {
        uint32_t n = 0;
        b->GetBufferLen(&n);
        return n;
    }

    fwtest::LogCapture log;
    CMemoryAllocator* pool = nullptr;
};

TEST(MemoryAllocator, InitLogsItsTable) {
    fwtest::LogCapture log;
    auto* pool = new CMemoryAllocator(nullptr, nullptr);
    pool->NonDelegatingAddRef();
    ASSERT_TRUE(pool->Init2(128, 0x800000, 10));
    // The classes double from 128 up to 8388608, which is 128 shifted left by 16, so there are 17
    // of them. The shift of 7 in the log line fits 128 = 2^7.
    EXPECT_EQ(pool->GetClassCount(), 17u);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    // Init2 clears the pool before it reports the new table, hence this line of zeros comes first.
    EXPECT_EQ(lines[0],
              "Memory Allocator Clear,total memory size = 0,total buffer count = 0,free memory size = 0,free "
              "buffer "
              "count = 0.\n");
    EXPECT_EQ(
        lines[1],
        "Int memory allocator,cbAlign = 128,MaxSize = 8388608,IncCount = 10,ArraySize = 17,Shift = 7.\n");
    EXPECT_EQ(log.levels(), (std::vector<int>{2, 2}));
    pool->NonDelegatingRelease();
}

TEST(MemoryAllocator, BeforeInitNothingHasAClass) {
    fwtest::LogCapture log;
    CMemoryAllocator pool(nullptr, nullptr);
    IWBuffer* b = nullptr;
    // With an empty table even index 0 is out of range, so the request fails on the index and not
    // on the size.
    EXPECT_EQ(pool.Alloc(100, &b), E_OUTOFMEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Alloc memory failed,array index 0 out of array size 0.\n"}));
}

TEST_F(FrameworkPool, SizeToClassTable) {
    struct Row {
        uint32_t size;
        uint32_t capacity;
    };
    // Sizes are rounded up to the next class: 129 goes to 256 and 1025 to 2048, while an exact
    // class size such as 1024 stays. A request for 0 bytes still gets the smallest buffer.
    const Row rows[] = {{0, 128},
                        {1, 128},
                        {128, 128},
                        {129, 256},
                        {1000, 1024},
                        {1024, 1024},
                        {1025, 2048},
                        {300, 512},
                        {0xFFFFF, 0x100000},
                        {0x100000, 0x100000},
                        {0x400001, 0x800000},
                        {0x800000, 0x800000}};
    for (const Row& r : rows) {
        IWBuffer* b = alloc(r.size);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(capacity(b), r.capacity) << r.size;
        b->Release();
    }
    log.clear();
    IWBuffer* sentinel = reinterpret_cast<IWBuffer*>(0x1);
    IWBuffer* b = sentinel;
    EXPECT_EQ(pool->Alloc(0x800001, &b), E_OUTOFMEMORY);
    EXPECT_EQ(b, sentinel);  // refused before the out pointer is touched
    // The log prints the size as a signed number, so 0xFFFFFFFF appears as -1.
    EXPECT_EQ(pool->Alloc(0xFFFFFFFFu, &b), E_OUTOFMEMORY);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Alloc memory failed,size 8388609 out of maxsize 8388608.\n",
                                        "Alloc memory failed,size -1 out of maxsize 8388608.\n"}));
    EXPECT_EQ(pool->Alloc(16, nullptr), E_POINTER);
}

TEST_F(FrameworkPool, BatchesSeenThroughTheCounters) {
    // 1000 rounds up to the 1024 class. Its first request brings in ten buffers and hands one out,
    // which leaves nine free.
    std::vector<IWBuffer*> held{alloc(1000)};
    auto s = pool->GetStats();
    EXPECT_EQ(s.batchCount, 1u);
    EXPECT_EQ(s.totalBuffers, 10u);
    EXPECT_EQ(s.totalBytes, 10u * 1024);
    EXPECT_EQ(s.freeBuffers, 9u);
    EXPECT_EQ(s.freeBytes, 9u * 1024);
    // The line is logged before the requested buffer is taken from the batch, so it reports 10
    // free where the counters above already say 9.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  "Memory Allocator batch alloc,request size = 1000,allocate size = 1024,count = "
                  "10,total batch count = 1,total memory size = 10240,total buffer count = "
                  "10,free memory size = 10240,free buffer count = 10.\n"}));

    // The next nine take no new memory.
    for (int i = 0; i < 9; ++i) held.push_back(alloc(513 + i));
    // Sizes 513 to 521 all fall into the 1024 class and use up the nine buffers that were left.
    s = pool->GetStats();
    EXPECT_EQ(s.batchCount, 1u);
    EXPECT_EQ(s.totalBytes, 10u * 1024);
    EXPECT_EQ(s.freeBuffers, 0u);
    EXPECT_EQ(log.lines().size(), 1u);

    // The eleventh opens a second batch.
    held.push_back(alloc(1024));
    EXPECT_EQ(pool->GetStats().batchCount, 2u);
    EXPECT_EQ(pool->GetStats().totalBuffers, 20u);

    // 1 MiB and more come one at a time.
    held.push_back(alloc(0x100000));
    s = pool->GetStats();
    EXPECT_EQ(s.batchCount, 3u);
    EXPECT_EQ(s.totalBuffers, 21u);
    EXPECT_EQ(s.totalBytes, 20u * 1024 + 0x100000);
    // The batch count follows the requested size, not the rounded one: 0xFFFFF and 0x100000 share
    // a class, but the first brings ten buffers and the second brought one. The earlier 1 MiB
    // buffer is still held, so a new batch is needed.
    held.push_back(alloc(0xFFFFF));  // just below 1 MiB: a batch of ten 1 MiB buffers
    EXPECT_EQ(pool->GetStats().totalBuffers, 31u);

    for (IWBuffer* b : held) b->Release();
    // Released buffers go to the free lists and their memory stays with the pool, so the free
    // counters rise to the totals and the totals do not fall.
    s = pool->GetStats();
    EXPECT_EQ(s.freeBuffers, s.totalBuffers);
    EXPECT_EQ(s.freeBytes, s.totalBytes);

    log.clear();
    pool->Clear();
    // 20 buffers of 1024 bytes make 20480 and 11 of 1 MiB make 11534336, together 11554816.
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"Memory Allocator Clear,total memory size = 11554816,total "
                                        "buffer count = 31,free memory size = 11554816,free buffer "
                                        "count = 31.\n"}));
    EXPECT_EQ(pool->GetStats().totalBuffers, 0u);
}

TEST_F(FrameworkPool, ReleasedBufferComesBackZeroFilledAndEmpty) {
    IWBuffer* b = alloc(200);
    ASSERT_NE(b, nullptr);
    uint8_t* data = nullptr;
    ASSERT_EQ(b->GetBuffer(&data), S_OK);
    // Dirties the full capacity of 256 and not just the 200 bytes asked for, so the later check
    // also covers bytes beyond any data length.
    std::memset(data, 0xAB, 256);
    const std::string text = "payload";
    ASSERT_EQ(b->SetData(text.data(), uint32_t(text.size())), S_OK);
    int marker = 0;
    b->SetUserData(&marker);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    // The last Release does not destroy the buffer but returns it to the pool, which is why its
    // address can be compared below.
    EXPECT_EQ(b->Release(), 0u);

    // 129 differs from the first request but falls into the same 256 class, so it draws on the
    // same free buffers.
    IWBuffer* again = alloc(129);
    ASSERT_EQ(again, b);  // last released, first reused
    uint8_t* d2 = nullptr;
    again->GetBuffer(&d2);
    EXPECT_EQ(std::vector<uint8_t>(d2, d2 + 256), std::vector<uint8_t>(256, 0));
    uint32_t len = 99;
    again->GetDataLen(&len);
    EXPECT_EQ(len, 0u);
    void* user = &marker;
    again->GetUserData(&user);
    EXPECT_EQ(user, nullptr);
    again->Release();
}

// The second interface leaves a buffer's bytes as they were; Alloc still hands the same
// buffer out zero-filled after it.
TEST_F(FrameworkPool, UninitializedBuffersSkipOnlyTheirOwnFill) {
    void* out = nullptr;
    ASSERT_EQ(pool->NonDelegatingQueryInterface(IID_IMemoryAllocator2, &out), S_OK);
    // Goes back through IUnknown before the downcast, which lets the compiler apply any offset
    // between the two types.
    auto* whole = static_cast<IMemoryAllocator2*>(static_cast<IUnknown*>(out));
    IWBuffer* b = alloc(300);
    uint8_t* data = nullptr;
    b->GetBuffer(&data);
    std::memset(data, 0xCD, 512);
    b->Release();
    IWBuffer* raw = nullptr;
    ASSERT_EQ(whole->AllocUninitialized(300, &raw), S_OK);
    // The byte checks below mean something only if this is the very buffer that was filled with
    // 0xCD.
    ASSERT_EQ(raw, b);
    raw->GetBuffer(&data);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 512), std::vector<uint8_t>(512, 0xCD));
    uint32_t capacity = 0, length = 9;
    raw->GetBufferLen(&capacity);
    raw->GetDataLen(&length);
    EXPECT_EQ(capacity, 512u);
    // Only the bytes are left alone; the data length is reset as it is for Alloc.
    EXPECT_EQ(length, 0u);
    raw->Release();
    IWBuffer* zeroed = alloc(300);
    ASSERT_EQ(zeroed, b);
    zeroed->GetBuffer(&data);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 512), std::vector<uint8_t>(512, 0));
    zeroed->Release();
    IWBuffer* none = nullptr;
    EXPECT_EQ(whole->AllocUninitialized(0x800001, &none), E_OUTOFMEMORY);
    whole->Release();
}

TEST_F(FrameworkPool, DataBeyondCapacityFailsAndChangesNothing) {
    IWBuffer* b = alloc(128);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(capacity(b), 128u);
    ASSERT_EQ(b->SetData("abc", 3), S_OK);
    const std::vector<uint8_t> big(129, 0x5A);
    uint8_t* data = nullptr;
    b->GetBuffer(&data);
    // A copy of the whole capacity, so that a refused SetData which had already written some bytes
    // would be noticed.
    const std::vector<uint8_t> before(data, data + 128);

    EXPECT_EQ(b->SetData(big.data(), 129), E_OUTOFMEMORY);
    uint32_t len = 0;
    b->GetDataLen(&len);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 128), before);

    // Appending up to exactly the capacity works; one byte more does not.
    EXPECT_EQ(b->AppendData(big.data(), 125), S_OK);
    b->GetDataLen(&len);
    EXPECT_EQ(len, 128u);
    EXPECT_EQ(b->AppendData(big.data(), 1), E_OUTOFMEMORY);
    // Shortens the data to 3 bytes, so that the next sum wraps to a small number: 3 + 0xFFFFFFFF
    // is 2 in 32 bits and would seem to fit.
    EXPECT_EQ(b->SetDataLen(3), S_OK);
    // big holds only 129 bytes, so the refusal also has to come before anything is copied from it.
    EXPECT_EQ(b->AppendData(big.data(), 0xFFFFFFFFu), E_OUTOFMEMORY);  // would wrap in 32 bits
    b->GetDataLen(&len);
    EXPECT_EQ(len, 3u);
    EXPECT_EQ(b->SetData(big.data(), 128), S_OK);

    EXPECT_EQ(b->SetData(nullptr, 1), E_POINTER);
    EXPECT_EQ(b->AppendData(nullptr, 1), E_POINTER);
    EXPECT_EQ(b->GetDataLen(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBufferLen(nullptr), E_POINTER);
    EXPECT_EQ(b->GetBuffer(nullptr), E_POINTER);
    EXPECT_EQ(b->GetUserData(nullptr), E_POINTER);
    b->Release();
}

TEST_F(FrameworkPool, InterfacesAndObjectCount) {
    IWBuffer* b = alloc(10);
    void* out = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IWBuffer, &out), S_OK);
    EXPECT_EQ(out, b);
    static_cast<IWBuffer*>(out)->Release();
    // A buffer does not answer for the pool's interface, and the failed query clears the pointer
    // that the earlier one had set.
    EXPECT_EQ(b->QueryInterface(IID_IMemoryAllocator, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(pool->NonDelegatingQueryInterface(IID_IMemoryAllocator, &out), S_OK);
    EXPECT_EQ(out, static_cast<IMemoryAllocator*>(pool));
    static_cast<IMemoryAllocator*>(out)->Release();
    b->Release();

    // Buffers are framework objects; Clear destroys them all.
    const int32_t before = FRAMEWORKSDK::CFrameBaseObject::ObjectsActive();
    pool->Clear();
    // The request for 10 bytes opened a batch of ten 128-byte buffers, so the count falls by ten
    // and not by the one that was handed out.
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), before - 10);
}

// Four threads allocate and release in the same pool at once, each moving through five size
// classes; afterwards the counters must show every buffer back.
TEST_F(FrameworkPool, ConcurrentAllocAndRelease) {
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRounds; ++i) {
                IWBuffer* b = nullptr;
                // 100 shifted left by 0 to 4 gives 100 to 1600 bytes, the classes 128 to 2048.
                // Adding t starts each thread in a different class, and they then meet in the same
                // ones as they run.
                if (pool->Alloc(uint32_t(100u << ((i + t) % 5)), &b) != S_OK) continue;
                b->SetData(&i, sizeof i);
                // The extra reference makes the first Release leave the buffer in use, so only the
                // second one returns it.
                b->AddRef();
                b->Release();
                b->Release();
            }
        });
    for (auto& th : threads) th.join();
    // Read after the joins, when nothing else changes the counters. A buffer lost or returned
    // twice in a race would make free and total differ.
    const auto s = pool->GetStats();
    EXPECT_EQ(s.freeBuffers, s.totalBuffers);
    EXPECT_EQ(s.freeBytes, s.totalBytes);
}

}  // namespace
