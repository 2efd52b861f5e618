// Writing VNC-MP: login and bye messages against bytes derived by hand, chunks cut into
// fragments, and what happens when the session would block or refuses.
#include <gtest/gtest.h>

#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/VncMpRig.h"

namespace {

using kvtest::hexBytes;
using kvtest::patternBytes;
using kvtest::VncMpRig;

constexpr uint32_t kFrag = CVncMPMsgProcessor::kFragmentPayload;  // 64512

// {0x11223344, 0x5566, 0x7788, 99 aa bb cc dd ee ff 00}: in memory
// 44 33 22 11 | 66 55 | 88 77 | 99 aa bb cc dd ee ff 00.
const _GUID kGuid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};
const char* const kGuidBytes = "44 33 22 11 66 55 88 77 99 aa bb cc dd ee ff 00";

// Header and payload of one VncData packet as sent.
struct Fragment {
    uint16_t seq;
    // One byte each, which limits a chunk to 255 fragments.
    uint8_t count, index;
    std::vector<uint8_t> payload;
};
// Splits a packet after its 6-byte header. The type 0x1304 and the seq are stored low byte first,
// so bytes 01 00 at offset 2 mean seq 1.
Fragment parse(const std::vector<uint8_t>& p) {
    EXPECT_GE(p.size(), 6u);
    EXPECT_EQ(p[0], 0x04);
    EXPECT_EQ(p[1], 0x13);
    return {uint16_t(p[2] | p[3] << 8), p[4], p[5], std::vector<uint8_t>(p.begin() + 6, p.end())};
}

TEST(VncMpWrite, LoginAndByeMessagesMatchTheirLayouts) {
    VncMpRig rig;
    ASSERT_TRUE(rig.ok);
    // type(2, LE) | reserved 00 00 | serverGuid | the message's 32-bit fields, LE.
    ASSERT_EQ(rig.processor.WriteHostReq(kGuid, 0x01020304, 0xA0B0C0D0), S_OK);
    ASSERT_EQ(rig.processor.WriteHostBye(kGuid, 0x01020304), S_OK);
    ASSERT_EQ(rig.processor.WriteViewReq(kGuid, 7, 0x00010002, 0xFFFFFFFE), S_OK);
    ASSERT_EQ(rig.processor.WriteViewBye(kGuid, 7, 0x00010002), S_OK);
    const std::string g = kGuidBytes;
    const std::vector<std::vector<uint8_t>> expected = {
        hexBytes("00 13 00 00 " + g + " 04 03 02 01 d0 c0 b0 a0"),
        hexBytes("01 13 00 00 " + g + " 04 03 02 01"),
        hexBytes("02 13 00 00 " + g + " 07 00 00 00 02 00 01 00 fe ff ff ff"),
        hexBytes("03 13 00 00 " + g + " 07 00 00 00 02 00 01 00"),
    };
    const auto calls = rig.sm.calls();
    // Each message is expected to reach the session as a single Send, so call i can be compared
    // with message i.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].session, VncMpRig::kSession);
        EXPECT_EQ(calls[i].bytes, expected[i]) << "message " << i;
    }
    // The sizes are 4 bytes of type and reserved, 16 of guid and 4 for each field: 4 + 16 + 2 * 4
    // = 28 for HostReq, 24 with one field, 32 with three.
    EXPECT_EQ(calls[0].bytes.size(), 28u);
    EXPECT_EQ(calls[1].bytes.size(), 24u);
    EXPECT_EQ(calls[2].bytes.size(), 32u);
    EXPECT_EQ(calls[3].bytes.size(), 28u);
}

// Login and bye messages pass the session's answer straight back to the caller, who has to repeat
// them if needed. Only data fragments are held for SendData.
TEST(VncMpWrite, LoginMessagesAreNotQueuedWhenTheSessionWouldBlock) {
    VncMpRig rig;
    rig.sm.queueAnswers({E_PENDING, E_FAIL});
    EXPECT_EQ(rig.processor.WriteHostReq(kGuid, 1, 2), E_PENDING);
    EXPECT_EQ(rig.processor.WriteViewBye(kGuid, 1, 2), E_FAIL);
    EXPECT_EQ(rig.processor.GetQueuedCount(), 0u);
    // With nothing queued, SendData succeeds without calling the session, so the count below stays
    // at the two refused messages.
    EXPECT_EQ(rig.processor.SendData(), S_OK);
    EXPECT_EQ(rig.sm.calls().size(), 2u);
}

TEST(VncMpWrite, LoginMessagesBeforeInitFail) {
    CVncMPMsgProcessor processor;
    EXPECT_EQ(processor.WriteHostBye(kGuid, 1), E_FAIL);
    // WriteData returns nothing to compare; the check is that the call comes back on a processor
    // that has no session.
    processor.WriteData(reinterpret_cast<const uint8_t*>("x"), 1);
}

// Each refused call lacks exactly one requirement. The same object is used throughout, so a
// refused Init must not keep a later one from succeeding.
TEST(VncMpWrite, InitRefusesMissingPartsAndSessionZero) {
    VncMpRig rig;
    CVncMPMsgProcessor p;
    EXPECT_FALSE(p.Init(nullptr, rig.pool(), &rig.reader, 1, 16));
    EXPECT_FALSE(p.Init(&rig.sm, nullptr, &rig.reader, 1, 16));
    EXPECT_FALSE(p.Init(&rig.sm, rig.pool(), nullptr, 1, 16));
    EXPECT_FALSE(p.Init(&rig.sm, rig.pool(), &rig.reader, 0, 16));
    // Unlike session 0, a reassembly capacity of 0 is accepted.
    EXPECT_TRUE(p.Init(&rig.sm, rig.pool(), &rig.reader, 1, 0));
}

struct ChunkCase {
    const char* name;
    uint32_t length;
    std::vector<uint32_t> payloads;  // bytes of each fragment sent
    // The limit lies just below 255 * 64512 = 16450560: that length is refused as a whole, and one
    // byte less is still sent.
    bool refused;
};

void PrintTo(const ChunkCase& c, std::ostream* os) {
    *os << c.name;
}

class VncMpChunks : public ::testing::TestWithParam<ChunkCase> {};

// No answers are queued, so the session takes every fragment at once. The payloads, laid end to
// end, must give the chunk again, and every header must carry the same seq and the total count.
TEST_P(VncMpChunks, AreCutIntoFragmentsOf64512Bytes) {
    const ChunkCase& c = GetParam();
    kvtest::VncMpLogCapture log;
    VncMpRig rig;
    const std::vector<uint8_t> chunk = patternBytes(c.length);
    rig.processor.WriteData(chunk.data(), c.length);

    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), c.payloads.size());
    size_t at = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Fragment f = parse(packets[i]);
        EXPECT_EQ(f.seq, 0);
        EXPECT_EQ(f.count, uint8_t(c.payloads.size()));
        EXPECT_EQ(f.index, uint8_t(i));
        ASSERT_EQ(f.payload.size(), c.payloads[i]);
        // at is the sum of the payloads already seen, so a gap or an overlap between fragments
        // would show as different bytes.
        EXPECT_TRUE(std::equal(f.payload.begin(), f.payload.end(), chunk.begin() + long(at)))
            << "fragment " << i;
        at += f.payload.size();
    }
    EXPECT_EQ(log.count("Write data too big.\n"), c.refused ? 1u : 0u);

    // The next chunk shows whether this one used up a sequence number.
    rig.sm.clear();
    const uint8_t next = 0x5A;
    rig.processor.WriteData(&next, 1);
    ASSERT_EQ(rig.sm.taken().size(), 1u);
    // A refused chunk leaves seq 0 for the next one. An empty chunk sends nothing but still takes
    // its number, so the next one gets seq 1.
    EXPECT_EQ(parse(rig.sm.taken()[0]).seq, c.refused ? 0 : 1);
}

// Returns n full fragments and a last one, n + 1 entries: 254 * 64512 + 64511 = 16450559 for the
// largest case.
std::vector<uint32_t> fullFragments(int n, uint32_t last) {
    std::vector<uint32_t> v(size_t(n), kFrag);
    v.push_back(last);
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VncMpChunks,
    ::testing::Values(ChunkCase{"empty", 0, {}, false}, ChunkCase{"one_byte", 1, {1}, false},
                      ChunkCase{"one_fragment", kFrag, {kFrag}, false},
                      ChunkCase{"one_more", kFrag + 1, {kFrag, 1}, false},
                      // 255 fragments: 254 full ones and 64511 bytes.
                      ChunkCase{"largest", 16450559, fullFragments(254, kFrag - 1), false},
                      ChunkCase{"too_big", 16450560, {}, true}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

TEST(VncMpWrite, WouldBlockQueuesTheRestAndLaterChunksBehindIt) {
    VncMpRig rig;
    // Fragments 1 and 2 of 5 go out; the session refuses fragment 3 with "would block".
    rig.sm.queueAnswers({S_OK, S_OK, E_PENDING});
    const std::vector<uint8_t> first = patternBytes(4 * kFrag + 100);
    rig.processor.WriteData(first.data(), uint32_t(first.size()));
    // The refused fragment is kept along with the two behind it, so 5 - 2 = 3 wait.
    EXPECT_EQ(rig.processor.GetQueuedCount(), 3u);
    const std::vector<uint8_t> second = patternBytes(300);
    rig.processor.WriteData(second.data(), uint32_t(second.size()));
    // The second chunk has to join the queue even though the session might take it now; sent
    // directly, it would overtake the end of the first.
    EXPECT_EQ(rig.processor.GetQueuedCount(), 4u);
    // Queued fragments were not offered to the session.
    EXPECT_EQ(rig.sm.calls().size(), 3u);

    // Writable again (event 4103): one more refusal keeps the rest at the front.
    rig.sm.queueAnswers({S_OK, E_PENDING});
    // One of the four goes out and the next is refused, which leaves three. SendData stops at the
    // first refusal, since trying later fragments would break the order.
    EXPECT_EQ(rig.processor.SendData(), E_PENDING);
    EXPECT_EQ(rig.processor.GetQueuedCount(), 3u);
    EXPECT_EQ(rig.processor.SendData(), S_OK);
    EXPECT_EQ(rig.processor.GetQueuedCount(), 0u);

    // taken() holds only the packets the session accepted, while calls() also counts the refused
    // offers. A refused fragment therefore appears here once, at the place where it finally went
    // out.
    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), 6u);
    const std::vector<std::pair<int, int>> order = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 0}};
    for (size_t i = 0; i < packets.size(); ++i) {
        const Fragment f = parse(packets[i]);
        EXPECT_EQ(f.seq, order[i].first) << i;
        EXPECT_EQ(f.index, order[i].second) << i;
        EXPECT_EQ(f.count, order[i].first == 0 ? 5 : 1) << i;
    }
    // The last fragment of the first chunk carries the 100 bytes beyond 4 * 64512; it waited in
    // the queue and must still hold its own bytes.
    EXPECT_EQ(parse(packets[4]).payload, std::vector<uint8_t>(first.begin() + 4 * kFrag, first.end()));
    EXPECT_EQ(parse(packets[5]).payload, second);
}

TEST(VncMpWrite, ReleaseDropsQueuedFragments) {
    VncMpRig rig;
    rig.sm.queueAnswers({E_PENDING});
    const std::vector<uint8_t> chunk = patternBytes(2 * kFrag);
    rig.processor.WriteData(chunk.data(), uint32_t(chunk.size()));
    // The first fragment is refused and the second is queued without being offered, so the session
    // sees a single call.
    EXPECT_EQ(rig.processor.GetQueuedCount(), 2u);
    // After this the blocked chunk is gone for good: SendData has nothing to offer, and the call
    // count stays at 1.
    rig.processor.ClearSendingBuffer();
    EXPECT_EQ(rig.processor.GetQueuedCount(), 0u);
    EXPECT_EQ(rig.processor.SendData(), S_OK);
    EXPECT_EQ(rig.sm.calls().size(), 1u);
}

// An allocator that hands out `grants` buffers from the pool, then none.
class RationedAllocator : public IMemoryAllocator {
public:
    RationedAllocator(IMemoryAllocator* pool, int grants) : pool_(pool), grants_(grants) {}
    HRESULT Alloc(uint32_t size, IWBuffer** out) override {
        // The count drops with each request: with 3 grants, the first three reach the pool and the
        // fourth fails.
        if (grants_-- <= 0) {
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        return pool_->Alloc(size, out);
    }
    HRESULT QueryInterface(const _GUID&, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The allocator lives on the test's stack, so the reference counts are fixed and never delete
    // it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

private:
    IMemoryAllocator* pool_;
    int grants_;
};

// A refusal other than "would block", or a failed allocation, gives up the chunk: fragments
// already sent stay sent, the rest are neither offered nor queued.
TEST(VncMpWrite, FailuresDropTheRestOfTheChunkAndUseUpItsNumber) {
    struct Case {
        const char* name;
        std::vector<HRESULT> answers;
        int allocations;  // granted to the processor; -1: unlimited
        size_t sent;      // fragments the session took
        // The expected log line, or null for none. Its datalen is the whole chunk, 3 * 64512 =
        // 193536, even when one fragment has already gone out.
        const char* line;
    };
    const std::vector<Case> cases = {
        {"refused", {S_OK, E_FAIL}, -1, 1, "Write data failed,hr = 80004005,datalen = 193536\n"},
        {"invalid", {E_INVALIDARG}, -1, 0, "Write data failed,hr = 80070057,datalen = 193536\n"},
        // The direct buffer is granted, the copy of the blocked fragment is not.
        {"no_memory_to_hold", {S_OK, E_PENDING}, 1, 1, "Write data failed,out of memoey,datalen = 193536\n"},
        // Not even the direct buffer: nothing is sent, without a line.
        {"no_buffer", {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::VncMpLogCapture log;
        VncMpRig rig(2048);
        // The 1000 grants stand for unlimited; a chunk of three fragments needs far fewer.
        RationedAllocator rationed(rig.pool(), c.allocations < 0 ? 1000 : c.allocations);
        // The rig has already set up its processor; this second Init puts the rationed allocator
        // in place of the pool.
        ASSERT_TRUE(rig.processor.Init(&rig.sm, &rationed, &rig.reader, VncMpRig::kSession, 2048));
        for (HRESULT hr : c.answers) rig.sm.queueAnswers({hr});
        const std::vector<uint8_t> chunk = patternBytes(3 * kFrag);
        rig.processor.WriteData(chunk.data(), uint32_t(chunk.size()));
        EXPECT_EQ(rig.sm.taken().size(), c.sent);
        EXPECT_EQ(rig.processor.GetQueuedCount(), 0u);
        if (c.line) {
            EXPECT_EQ(log.count(c.line), 1u);
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
        // rationed is declared after rig and so is destroyed before it; Release is called while
        // the allocator still exists.
        rig.processor.Release();
    }
}

TEST(VncMpWrite, BuffersOfSentFragmentsServeTheNextBlockedOnes) {
    kvtest::VncMpLogCapture log;
    VncMpRig rig(2048);
    // The direct buffer and two queue buffers, then nothing more.
    RationedAllocator rationed(rig.pool(), 3);
    ASSERT_TRUE(rig.processor.Init(&rig.sm, &rationed, &rig.reader, VncMpRig::kSession, 2048));
    const std::vector<uint8_t> chunk = patternBytes(3 * kFrag);
    for (int round = 0; round < 3; ++round) {
        // In each round fragment 0 is sent and fragment 1 blocks, so fragments 1 and 2 need a
        // queue buffer each. Without reuse, the second round would ask for a fourth buffer and
        // lose its fragments.
        rig.sm.queueAnswers({S_OK, E_PENDING});
        rig.processor.WriteData(chunk.data(), uint32_t(chunk.size()));
        EXPECT_EQ(rig.processor.GetQueuedCount(), 2u) << round;
        EXPECT_EQ(rig.processor.SendData(), S_OK);
    }
    EXPECT_TRUE(log.lines().empty());
    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), 9u);
    for (size_t i = 0; i < packets.size(); ++i) {
        const Fragment f = parse(packets[i]);
        // Three fragments per round, one seq per chunk: packet 5 is seq 5 / 3 = 1, index 5 % 3 =
        // 2.
        EXPECT_EQ(f.seq, i / 3);
        EXPECT_EQ(f.index, i % 3);
        EXPECT_TRUE(std::equal(f.payload.begin(), f.payload.end(), chunk.begin() + long(f.index * kFrag)));
    }
}

TEST(VncMpWrite, SequenceNumbersWrapAt65536) {
    VncMpRig rig;
    // Empty chunks take a number without sending anything, so these use up 0 to 65535 cheaply and
    // leave the 16-bit counter back at 0.
    for (int i = 0; i < 65536; ++i) rig.processor.WriteData(nullptr, 0);
    const uint8_t byte = 1;
    rig.processor.WriteData(&byte, 1);
    ASSERT_EQ(rig.sm.taken().size(), 1u);
    EXPECT_EQ(parse(rig.sm.taken()[0]).seq, 0);
}

}  // namespace
