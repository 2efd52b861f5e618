// The descriptor streams over a socket pair: reads and writes through the buffer and straight,
// time-outs, the peer closing, the block callback and the throughput measurement.
#include "appshare/rdr/Exception.h"
#include "appshare/rdr/FdInStream.h"
#include "appshare/rdr/FdOutStream.h"
#include "appshare/support/ThrownText.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Time-out of the waits that are meant to expire: short, since the test waits it out.
constexpr int kShortTimeoutMs = 20;

class SocketPair {
public:
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~SocketPair() {
        closeEnd(0);
        closeEnd(1);
    }
    int fd(int i) const { return fds[i]; }
    void closeEnd(int i) {
        if (fds[i] >= 0) close(fds[i]);
        fds[i] = -1;
    }
    void send(int i, const Bytes& bytes) {
        ASSERT_EQ(::write(fds[i], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

private:
    int fds[2] = {-1, -1};
};

using kvtest::thrownText;

Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * 7 + 3);
    return b;
}

TEST(FdStreams, RoundTripThroughTheBufferAndStraight) {
    SocketPair pair;
    const Bytes big = pattern(5000);  // above the direct-write threshold
    {
        rdr::FdOutStream out(pair.fd(0), 1000, 64);
        out.writeU32(0x01020304);
        out.writeU16(0x0506);
        for (int i = 0; i < 100; i++) out.writeU8(uint8_t(i));  // more than the 64-byte buffer
        out.writeBytes(big.data(), int(big.size()));
        out.writeU8(0xee);
        EXPECT_EQ(out.length(), 4 + 2 + 100 + 5000 + 1);
        out.flush();
    }
    rdr::FdInStream in(pair.fd(1), 1000, 128);
    EXPECT_EQ(in.readU32(), 0x01020304u);
    EXPECT_EQ(in.readU16(), 0x0506u);
    for (int i = 0; i < 100; i++) ASSERT_EQ(in.readU8(), uint8_t(i));
    Bytes back(big.size());
    in.readBytes(back.data(), int(back.size()));  // straight from the descriptor
    EXPECT_EQ(back, big);
    EXPECT_EQ(in.readU8(), 0xeeu);
    EXPECT_EQ(in.pos(), 4 + 2 + 100 + 5000 + 1);
}

TEST(FdStreams, AReadThatGetsNothingTimesOut) {
    SocketPair pair;
    rdr::FdInStream in(pair.fd(1), kShortTimeoutMs);
    EXPECT_EQ(in.check(1, 1, false), 0);  // no wait at all
    EXPECT_EQ(thrownText([&] { in.readU8(); }), "Timed out");
}

TEST(FdStreams, PeerCloseEndsTheStream) {
    SocketPair pair;
    pair.send(0, {0x42});
    pair.closeEnd(0);
    rdr::FdInStream in(pair.fd(1), 1000);
    EXPECT_EQ(in.readU8(), 0x42u);
    EXPECT_EQ(thrownText([&] { in.readU8(); }), "End of stream");
}

TEST(FdStreams, WritingToAClosedPeerIsAnErrorNotASignal) {
    SocketPair pair;
    pair.closeEnd(1);
    rdr::FdOutStream out(pair.fd(0), 1000);
    out.writeU32(1);
    EXPECT_EQ(thrownText([&] { out.flush(); }), "write: Broken pipe (32)");
    EXPECT_EQ(out.length(), 4);  // the bytes stay buffered, nothing counted as sent
}

TEST(FdStreams, AFullPeerTimesTheWriterOut) {
    SocketPair pair;
    const int small = 4096;
    setsockopt(pair.fd(0), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    rdr::FdOutStream out(pair.fd(0), kShortTimeoutMs);
    const Bytes block = pattern(1 << 20);  // far more than the peer, which never reads, takes
    EXPECT_EQ(thrownText([&] { out.writeBytes(block.data(), int(block.size())); }), "Timed out");
}

TEST(FdStreams, ItemsLargerThanTheBufferAreRefused) {
    SocketPair pair;
    rdr::FdInStream in(pair.fd(1), 1000, 8);
    EXPECT_EQ(thrownText([&] { in.check(9); }), "FdInStream overrun: max itemSize exceeded");
    rdr::FdOutStream out(pair.fd(0), 1000, 8);
    EXPECT_EQ(thrownText([&] { out.check(9); }), "FdOutStream overrun: max itemSize exceeded");
}

class FeedingCallback : public rdr::FdInStreamBlockCallback {
public:
    explicit FeedingCallback(SocketPair& pair) : pair_(pair) {}
    void blockCallback() override {
        // The first wait finds nothing; the callback then supplies the byte.
        if (calls_++ == 0) pair_.send(0, {0x99});
    }
    int calls() const { return calls_; }

private:
    SocketPair& pair_;
    int calls_ = 0;
};

TEST(FdStreams, BlockCallbackRunsWhileAReadWaits) {
    SocketPair pair;
    FeedingCallback callback(pair);
    rdr::FdInStream in(pair.fd(1), &callback);
    EXPECT_EQ(in.readU8(), 0x99u);
    EXPECT_GE(callback.calls(), 1);
}

TEST(FdStreams, CloseWhenDoneClosesTheDescriptor) {
    SocketPair pair;
    const int fd = dup(pair.fd(1));
    { rdr::FdInStream in(fd, 1000, 0, true); }
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    { rdr::FdInStream in(pair.fd(1), 1000, 0, false); }
    EXPECT_NE(fcntl(pair.fd(1), F_GETFD), -1);
}

TEST(FdStreams, TimingCountsEachReadBetweenItsBounds) {
    // Under a clock that does not move, 1250 bytes take 0 time: they count as 10 kbit and, at
    // the 40 Mbit/s bound, 2 units of 100 us. With the 5 units the measurement starts with:
    // 10 kbit in 7 units = 100000 / 7 kbit/s. (Had they counted 0 units: 100000 / 5.)
    platform::SyntheticClock clock;
    platform::setClock(&clock);
    SocketPair pair;
    pair.send(0, pattern(1250));
    rdr::FdInStream in(pair.fd(1), 1000, 8192);
    in.startTiming();
    in.readU8();  // one read of all 1250 bytes
    in.stopTiming();
    platform::setClock(nullptr);
    EXPECT_EQ(in.kbitsPerSecond(), 100000u / 7);
}

}  // namespace
