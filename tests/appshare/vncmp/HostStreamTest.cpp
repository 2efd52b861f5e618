// The session-backed socket and its streams: chunks read in place without waiting, output
// that grows instead of flushing and leaves as one chunk per flush, and the session's
// addresses as text.
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

#include "appshare/support/ThrownText.h"
#include "appshare/support/VncMpLogCapture.h"
#include "appshare/support/VncMpRig.h"
#include "appshare/vncmp/VNCHostInStream.h"
#include "appshare/vncmp/VNCHostOutStream.h"
#include "appshare/vncmp/VNCHostSocket.h"

namespace {

using kvtest::patternBytes;
using kvtest::VncMpRig;
using VNCHOST::CVNCHostInStream;
using VNCHOST::CVNCHostOutStream;
using VNCHOST::CVNCHostSocket;

TEST(VncHostInStream, ReadsTheChunkInPlaceAndStopsAtItsEnd) {
    CVNCHostInStream in;
    EXPECT_FALSE(in.HasData());
    uint8_t chunk[] = {0x12, 0x34, 0xAA, 0xBB, 0xCC, 0xDD};
    // The stream keeps a pointer to this array, as getptr() == chunk + 2 shows below, so the array
    // must outlive the reads.
    in.SetData(chunk, sizeof chunk);
    EXPECT_EQ(in.readU16(), 0x1234);
    EXPECT_EQ(in.pos(), 2);
    EXPECT_EQ(in.getptr(), chunk + 2);

    // Ten asked, four left: four copied, no exception.
    uint8_t out[10] = {};
    in.readBytes(out, 10);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>({0xAA, 0xBB, 0xCC, 0xDD}));
    // A short read gives no error here: bytes past the four copied keep the zero they started
    // with.
    EXPECT_EQ(out[4], 0);
    EXPECT_FALSE(in.HasData());
    // The position moves by what was copied, 2 + 4 = 6, not by the ten asked for.
    EXPECT_EQ(in.pos(), 6);
    // A check that may not wait answers "nothing".
    EXPECT_EQ(in.check(1, 1, false), 0);
}

TEST(VncHostInStream, AnItemPastTheChunkIsLoggedAndThrown) {
    kvtest::VncMpLogCapture log;
    CVNCHostInStream in;
    uint8_t chunk[] = {0x05, 0x01, 0x02, 0x03, 0x04, 0x05};
    in.SetData(chunk, sizeof chunk);
    // Leaves 2 of the 6 bytes, so the 4-byte item cannot fit. The logged msgType:5 matches the
    // chunk's first byte, not the 0x04 where the read fails.
    in.skip(4);
    EXPECT_EQ(kvtest::thrownText([&] { in.readU32(); }), "CVNCHostInStream::overrun.");
    EXPECT_EQ(log.lines(), std::vector<std::string>(
                               {"CVNCHostInStream::overrun,itemSize:4,nItems:1,buffer total size:6,remain "
                                "size:2,msgType:5.\n"}));
    // Nothing was consumed by the failed read.
    EXPECT_EQ(in.readU16(), 0x0405);

    // With no chunk set there is no first byte to report, so the sizes and the message type are
    // all logged as 0.
    CVNCHostInStream none;
    EXPECT_EQ(kvtest::thrownText([&] { none.readU8(); }), "CVNCHostInStream::overrun.");
    EXPECT_NE(log.lines().back().find("buffer total size:0,remain size:0,msgType:0"), std::string::npos);
}

TEST(VncHostOutStream, GrowsInsteadOfFlushingAndFlushesOneChunk) {
    kvtest::VncMpLogCapture log;
    VncMpRig rig;
    CVNCHostOutStream out(&rig.processor, 2048);
    const std::vector<uint8_t> bytes = patternBytes(5000);
    out.writeBytes(bytes.data(), int(bytes.size()));
    EXPECT_EQ(out.length(), 5000);
    EXPECT_TRUE(rig.sm.calls().empty());
    // The first 2048 bytes fill the buffer before it grows, hence data length = 2048. One step
    // then makes room for the other 2952: 2048 + 2952 = 5000.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>(
                  {"overrun success,old memory size = 2048,data length = 2048,new memory size = 5000.\n"}));

    // A writer goes back and patches a byte before the flush.
    out.getptr()[-1] = 0xEE;
    out.flush();
    EXPECT_EQ(out.length(), 0);
    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), 1u);
    // Six header bytes come before the 5000 data bytes.
    ASSERT_EQ(packets[0].size(), 5006u);
    std::vector<uint8_t> expected = bytes;
    expected.back() = 0xEE;
    EXPECT_EQ(std::vector<uint8_t>(packets[0].begin() + 6, packets[0].end()), expected);
    EXPECT_EQ(packets[0][4], 1);  // one fragment

    // The grown buffer is kept: the next 5000 bytes need no growth.
    out.writeBytes(bytes.data(), int(bytes.size()));
    // Still the one line from the first write: flush() set the length back to 0 but kept the
    // capacity of 5000, which this write fills exactly.
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(VncHostOutStream, AnEmptyFlushUsesUpAChunkNumber) {
    VncMpRig rig;
    CVNCHostOutStream out(&rig.processor, 16);
    out.flush();
    EXPECT_TRUE(rig.sm.calls().empty());
    out.writeU8(9);
    out.flush();
    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), 1u);
    // Bytes 2 and 3 hold the chunk number, low byte first. It is 1 here although this is the first
    // packet sent, because the empty flush took number 0.
    EXPECT_EQ(kvtest::hexBytes("04 13 01 00 01 00 09"), packets[0]);
}

// What reaches standard input's descriptor while the stream is destroyed: the stream's base
// writes to descriptor 0, which must never get the unflushed bytes.
TEST(VncHostOutStream, DestructionWritesNothingToTheBaseDescriptor) {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(pipeFds[1], 0), 0);
    {
        VncMpRig rig;
        // Held by pointer so that the stream can be destroyed while the rig is still there to be
        // asked for its calls. The 20 bytes exceed the 8-byte buffer and are never flushed.
        auto out = std::make_unique<CVNCHostOutStream>(&rig.processor, 8);
        const std::vector<uint8_t> bytes = patternBytes(20);
        out->writeBytes(bytes.data(), int(bytes.size()));
        out.reset();
        EXPECT_TRUE(rig.sm.calls().empty());
    }
    dup2(savedStdin, 0);
    close(savedStdin);
    char buf[64];
    // An empty pipe gives -1 only because it is non-blocking and pipeFds[1] is still open. With
    // every write end closed, read would return 0 instead.
    EXPECT_EQ(read(pipeFds[0], buf, sizeof buf), -1);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// Addresses are stored in network byte order, as inet_addr returns them, but ports as plain
// numbers: 443 goes in unswapped.
SESSIONINFO infoOf(const char* local, uint16_t localPort, const char* remote, uint16_t remotePort) {
    SESSIONINFO info{};
    info.localIp = inet_addr(local);
    info.localPort = localPort;
    info.remoteIp = inet_addr(remote);
    info.remotePort = remotePort;
    info.state = SESSION_STATE_CREATED;
    return info;
}

// Takes ownership of a new[] string and frees it after copying. A null becomes "(none)", so a
// comparison fails instead of crashing.
std::string taken(char* text) {
    std::string s = text ? text : "(none)";
    delete[] text;
    return s;
}

TEST(VncHostSocket, NamesTheSessionsEnds) {
    VncMpRig rig;
    rig.sm.setSessionInfo(infoOf("192.168.1.7", 50000, "10.0.0.5", 443));
    CVNCHostSocket socket(&rig.processor, 64);
    EXPECT_EQ(taken(socket.getPeerEndpoint()), "10.0.0.5::443");
    EXPECT_EQ(taken(socket.getPeerAddress()), "10.0.0.5");
    EXPECT_EQ(socket.getPeerPort(), 443);
    EXPECT_EQ(taken(socket.getMyEndpoint()), "192.168.1.7::50000");
    EXPECT_EQ(socket.getMyPort(), 50000);
    EXPECT_FALSE(socket.sameMachine());

    // Equal addresses are enough for sameMachine(); the ports differ, 1 and 2.
    rig.sm.setSessionInfo(infoOf("127.0.0.1", 1, "127.0.0.1", 2));
    CVNCHostSocket local(&rig.processor, 64);
    EXPECT_TRUE(local.sameMachine());
}

TEST(VncHostSocket, ASessionWithoutInformationHasZeroAddresses) {
    VncMpRig rig;
    CVNCHostSocket socket(&rig.processor, 64);
    // Without session information the caller still gets an allocated string to free, not null.
    EXPECT_EQ(taken(socket.getPeerEndpoint()), "0.0.0.0::0");
    EXPECT_EQ(socket.getMyPort(), 0);
}

TEST(VncHostSocket, ItsStreamsCarryChunksThroughTheProcessor) {
    VncMpRig rig;
    // The U32 and U16 make six bytes, more than the 4 given here, yet they leave as one packet
    // numbered 0.
    CVNCHostSocket socket(&rig.processor, 4);
    socket.outStream().writeU32(0x01020304);
    socket.outStream().writeU16(0x0506);
    socket.outStream().flush();
    const auto packets = rig.sm.taken();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(kvtest::hexBytes("04 13 00 00 01 00 01 02 03 04 05 06"), packets[0]);

    uint8_t chunk[] = {0xCA, 0xFE};
    socket.hostInStream().SetData(chunk, sizeof chunk);
    // Data set through hostInStream() is read through inStream(): both lead to the same stream.
    EXPECT_EQ(socket.inStream().readU16(), 0xCAFE);
    socket.shutdown();
    EXPECT_FALSE(socket.isShutdown());
}

}  // namespace
