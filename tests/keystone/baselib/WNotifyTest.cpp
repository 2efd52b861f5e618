/*
 * Tests how an event is delivered through a WBASE_NOTIFY record, either as a direct function call
 * or as a message on a System V queue. The function tests share g_call, where record() stores its
 * arguments, and g_answer, which it returns, so both are set before a delivery. The queue tests
 * read the posted bytes back from the kernel, then check that a full, invalid or removed queue
 * gives 0.
 */
#include "keystone/baselib/WNotify.h"

#include <sys/ipc.h>
#include <sys/msg.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace WBASELIB;

struct Call {
    int count = 0;
    // The 99 makes it visible that a delivery really passed 0.
    uint32_t msgId = 0, reserved = 99;
    uint64_t wParam = 0, user = 0;
    int64_t lParam = 0;
};
Call g_call;
int g_answer = 1;

int record(uint32_t msgId, uint64_t wParam, int64_t lParam, uint32_t reserved, uint64_t user) {
    // The count is raised first and then copied into the new value, because the assignment
    // replaces the whole struct.
    ++g_call.count;
    g_call = {g_call.count, msgId, reserved, wParam, user, lParam};
    return g_answer;
}

TEST(Notify, FunctionModeCallsWithRecordAndEventValues) {
    // The 7 shows that the callback's answer is passed on as it is, not reduced to 0 or 1.
    for (int answer : {1, 0, 7}) {
        g_call = {};
        g_answer = answer;
        WBASE_NOTIFY n = MakeFunctionNotify(&record, 215, 0xABCDEF0123456789ull);
        EXPECT_EQ(DeliverNotify(n, 0x1000, -5), answer);
        EXPECT_EQ(g_call.count, 1);
        EXPECT_EQ(g_call.msgId, 215u);
        EXPECT_EQ(g_call.wParam, 0x1000u);
        EXPECT_EQ(g_call.lParam, -5);
        EXPECT_EQ(g_call.reserved, 0u);
        EXPECT_EQ(g_call.user, 0xABCDEF0123456789ull);
    }
}

TEST(Notify, OtherModesAndEmptyTargetsDeliverNothing) {
    g_call = {};
    WBASE_NOTIFY n = MakeFunctionNotify(&record, 1, 2);
    for (uint32_t mode : {0u, 3u, 4u, 7u, 0xFFFFFFFFu}) {
        // The target stays valid, so the mode alone stops the call.
        n.mode = mode;
        EXPECT_EQ(DeliverNotify(n, 1, 1), 0) << mode;
    }
    EXPECT_EQ(g_call.count, 0);
    WBASE_NOTIFY empty = MakeFunctionNotify(nullptr, 1, 2);
    EXPECT_EQ(DeliverNotify(empty, 1, 1), 0);
}

// A private System V queue, removed at the end of the test.
class PrivateQueue {
public:
    PrivateQueue() : id_(msgget(IPC_PRIVATE, IPC_CREAT | 0600)) {}
    // System V queues outlive the process, so without this each run would leave one behind.
    ~PrivateQueue() {
        if (id_ >= 0) msgctl(id_, IPC_RMID, nullptr);
    }
    int id() const { return id_; }

private:
    int id_;
};

struct Received {
    long mtype;
    unsigned char body[64];
};

TEST(Notify, QueueModePostsTheTwentyByteBody) {
    PrivateQueue q;
    ASSERT_GE(q.id(), 0) << std::strerror(errno);
    WBASE_NOTIFY n = MakeQueueNotify(q.id(), 7, 4100, 0);
    // The target packs two values: the queue id in the low 32 bits and the message type in the
    // high 32.
    EXPECT_EQ(uint32_t(n.target), uint32_t(q.id()));
    EXPECT_EQ(n.target >> 32, 7u);
    ASSERT_EQ(DeliverNotify(n, 0x1122334455667788ull, -2), 1);

    Received r{};
    // The size excludes mtype, and IPC_NOWAIT makes a missing message fail the test instead of
    // hanging it.
    ssize_t got = msgrcv(q.id(), &r, sizeof r.body, 0, IPC_NOWAIT);
    ASSERT_EQ(got, 20);
    EXPECT_EQ(r.mtype, 7);
    // wParam u64 little-endian | lParam i64 little-endian | 4 zero bytes; the message id
    // is not sent.
    const unsigned char expected[20] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0};
    EXPECT_EQ(std::memcmp(r.body, expected, 20), 0);
}

TEST(Notify, QueueModeRefusesWithoutBlocking) {
    PrivateQueue q;
    ASSERT_GE(q.id(), 0);
    // Room for exactly one body: the second post must fail at once instead of waiting.
    msqid_ds ds{};
    ASSERT_EQ(msgctl(q.id(), IPC_STAT, &ds), 0);
    // The first 20-byte body uses up the whole limit.
    ds.msg_qbytes = 20;
    ASSERT_EQ(msgctl(q.id(), IPC_SET, &ds), 0);
    WBASE_NOTIFY n = MakeQueueNotify(q.id(), 1, 0, 0);
    EXPECT_EQ(DeliverNotify(n, 1, 1), 1);
    EXPECT_EQ(DeliverNotify(n, 2, 2), 0);

    // msgsnd needs a type above zero, so 0 and -3 are refused even though the queue exists.
    struct Row {
        int32_t queueId, type;
    } rows[] = {{-1, 1}, {q.id(), 0}, {q.id(), -3}};
    for (const Row& row : rows)
        EXPECT_EQ(DeliverNotify(MakeQueueNotify(row.queueId, row.type, 0, 0), 1, 1), 0);
    // The id is kept after removal; the destructor's second removal then fails, and its result is
    // ignored.
    int removed = q.id();
    msgctl(removed, IPC_RMID, nullptr);
    EXPECT_EQ(DeliverNotify(MakeQueueNotify(removed, 1, 0, 0), 1, 1), 0);
}

}  // namespace
