// A TCP socket whose owner stops popping keeps every byte the peer writes meanwhile: reading
// stops at the event queue's and receive limit's marks, or when no event record can be had
// (the layer's event pool capped through its settings), and the bytes wait until the owner
// takes events again.
#include <atomic>
#include <chrono>
#include <thread>

#include "NetTestSupport.h"

namespace {

using namespace nettest;

uint8_t PatternByte(size_t i) {
    return uint8_t(i * 31 + i / 251);
}

struct HoldRow {
    const char* name;
    size_t bytes;
    // Event records the layer may ever make (0: no cap).
    uint32_t eventPoolLimit;
    // The log line that shows the socket ran out of event records, when the row must.
    const char* stopLine;
};

class TcpReceiveHoldTest : public NetworkTest, public ::testing::WithParamInterface<HoldRow> {};

TEST_P(TcpReceiveHoldTest, BytesWrittenWhileTheReaderIsStoppedArriveIntact) {
    const HoldRow& row = GetParam();
    timings_.eventPoolLimit = row.eventPoolLimit;
    StartLayer();
    WBASE_NOTIFY n = sink_.Notify();
    PosixListener listener;
    const uint32_t id = WNET_TCP_Connect(Loopback(), listener.port(), 3000, &n, 0);
    ASSERT_NE(id, 0u);
    Fd peer(listener.Accept());
    ASSERT_GE(peer.get(), 0);

    std::atomic<size_t> written{0};
    std::thread writer([&] {
        std::vector<uint8_t> chunk(16384);
        while (written < row.bytes) {
            const size_t at = written;
            const size_t len = std::min(chunk.size(), row.bytes - at);
            for (size_t i = 0; i < len; ++i) chunk[i] = PatternByte(at + i);
            const ssize_t r = send(peer.get(), chunk.data(), len, MSG_NOSIGNAL);
            if (r <= 0) return;
            written += size_t(r);
        }
    });

    // The reader stays stopped until the writer is done or the system's buffers are full
    // (no progress over three looks 50 ms apart).
    size_t last = 0;
    int still = 0;
    kvtest::waitFor(
        [&] {
            const size_t now = written;
            still = now == last ? still + 1 : 0;
            last = now;
            return now == row.bytes || still >= 3;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(50));
    if (row.stopLine) {
        // The writer can finish before the socket worker's next pass meets the empty pool.
        EXPECT_TRUE(kvtest::waitFor([&] { return log_.Count(row.stopLine) >= 1u; }, std::chrono::seconds(5)))
            << row.stopLine;
    }

    std::vector<uint8_t> received;
    received.reserve(row.bytes);
    kvtest::waitFor(
        [&] {
            for (WNET_EVENT* ev = WNET_TCP_PopupMsg(id, 0); ev; ev = WNET_TCP_PopupMsg(id, 0)) {
                if (ev->event == WNET_EVENT_TCP_RECV)
                    received.insert(received.end(), ev->data, ev->data + ev->dataLen);
                WNET_TCP_FreeMsg(id, ev);
            }
            return received.size() >= row.bytes;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    writer.join();

    ASSERT_EQ(received.size(), row.bytes);
    size_t firstWrong = row.bytes;
    for (size_t i = 0; i < row.bytes && firstWrong == row.bytes; ++i)
        if (received[i] != PatternByte(i)) firstWrong = i;
    EXPECT_EQ(firstWrong, row.bytes) << "first wrong byte";
    WNET_TCP_Close(id);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TcpReceiveHoldTest,
    ::testing::Values(HoldRow{"OneByte", 1, 0, nullptr}, HoldRow{"OneReadAndOneByte", 8193, 0, nullptr},
                      HoldRow{"OverTheReceiveLimit", 300000, 0, nullptr},
                      HoldRow{"OneByteTwoRecords", 1, 2, nullptr},
                      HoldRow{"OneReadAndOneByteTwoRecords", 8193, 2, nullptr},
                      HoldRow{"ThreeReadsTwoRecords", 3 * 8192, 2, "no event for"},
                      HoldRow{"OverTheReceiveLimitTwoRecords", 300000, 2, "no event for"}),
    [](const ::testing::TestParamInfo<HoldRow>& info) { return std::string(info.param.name); });

}  // namespace
