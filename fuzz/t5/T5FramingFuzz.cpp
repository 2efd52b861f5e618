// The relay connection's framing: whatever bytes arrive, cut into pieces anywhere, the
// reader must stay inside each piece it is given, refuse a body above its limit before
// reserving it, and hand on every complete packet as the connection does (server calls to
// their handler, the rest to the callbacks).
//
// Input: byte 0 picks the body limit (64 bytes, 4 KiB or the default 1 MiB), byte 1 seeds the
// piece sizes (1 to 64 bytes; 0: the whole stream at once); the rest is the stream. After a
// refused header the reader starts afresh, as the connection does on its next connection.
#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "T5.User.pb.h"
#include "t5/T5CallbackContainer.h"
#include "t5/T5PacketReader.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

bool setUp() {
    qInstallMessageHandler(quiet);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    (void)ready;
    if (size < 2) return 0;
    const uint32_t limits[] = {64, 4096, T5::kT5DefaultMaxBodyBytes};
    T5::T5PacketReader reader(limits[data[0] % 3]);
    uint32_t seed = data[1];
    const bool whole = seed == 0;

    T5::T5CallbackContainer container;
    uint64_t sum = 0;
    // Waiting callbacks under the first packet ids, so that answers find some.
    container.addStatusCallback([&](T5::T5ResponeStatus s) { sum += uint64_t(s); });
    container.addGetT5InfoCallback(
        [&](T5::T5ResponeStatus, T5::User::GetT5InfoRsp m) { sum += m.name().size(); });
    container.addGetT5deviceInfoListCallback(
        [&](T5::T5ResponeStatus, T5::User::T5DeviceInfoList m) { sum += uint64_t(m.sound_size()); });

    std::deque<T5::T5PacketReader::Packet> packets;
    const uint8_t* at = data + 2;
    size_t left = size - 2;
    while (left > 0) {
        size_t n = left;
        if (!whole) {
            seed = seed * 1103515245u + 12345u;
            n = std::min<size_t>(left, 1 + (seed >> 16) % 64);
        }
        // A piece of its own, so that reading past it leaves the allocation and is caught.
        const std::vector<char> piece(at, at + n);
        if (reader.feed(piece.data(), int64_t(n), &packets) == T5::T5PacketReader::Result::TooLong) {
            sum += reader.header().length;
            reader.reset();
        }
        at += n;
        left -= n;
        while (!packets.empty()) {
            const T5::T5PacketReader::Packet p = std::move(packets.front());
            packets.pop_front();
            if (p.header.packetid == 0 && (p.header.command == 273 || p.header.command == 276))
                sum += p.header.t5id;
            else
                container.call(p.header, p.body);
        }
    }
    volatile uint64_t sink = sum;
    (void)sink;
    return 0;
}
