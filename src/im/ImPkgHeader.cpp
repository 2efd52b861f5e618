#include "im/ImPkgHeader.h"

#include <QtEndian>

#include "im/ImShell.h"

namespace Im {

namespace {

template <typename T>
void put(char* base, int offset, T value) {
    qToLittleEndian(value, base + offset);
}

// 0 when the field at [offset, offset + sizeof(T)) is not wholly inside `in`.
template <typename T>
T get(const QByteArray& in, int offset) {
    if (in.size() < offset + int(sizeof(T))) return 0;
    return qFromLittleEndian<T>(in.constData() + offset);
}

}  // namespace

ImPkgHeaderHelper* ImPkgHeaderHelper::instance() {
    static ImPkgHeaderHelper* helper = new ImPkgHeaderHelper;
    return helper;
}

void ImPkgHeaderHelper::setToUserId(uint64_t userId) {
    toUserId_ = userId;
}

ImPkgHeader ImPkgHeaderHelper::init(const uint32_t& packetId, const uint16_t& command,
                                    const QByteArray& body) const {
    ImPkgHeader h;
    h.version = 1;
    h.command = int16_t(command);
    h.packetId = int32_t(packetId);
    h.length = int32_t(body.size());
    // The account id is unsigned 32-bit: zero-extended, never sign-extended.
    h.fromUserId = int64_t(ImShell::accountUserId());
    h.toUserId = int64_t(toUserId_);
    return h;
}

void ImPkgHeaderHelper::serialize(const ImPkgHeader& header, QByteArray& out) const {
    char p[ImPkgHeader::kSize];
    put(p, 0, header.version);
    put(p, 2, header.command);
    put(p, 4, header.packetId);
    put(p, 8, header.length);
    put(p, 12, header.fromUserId);
    put(p, 20, header.toUserId);
    put(p, 28, header.sessionId);
    put(p, 32, header.serverId);
    put(p, 36, header.status);
    // Over the first bytes (as many as there are, up to the header's size); the rest stays.
    out.replace(0, qMin(out.size(), ImPkgHeader::kSize), p, ImPkgHeader::kSize);
}

void ImPkgHeaderHelper::deserialize(ImPkgHeader& header, const QByteArray& in) const {
    header.version = get<int16_t>(in, 0);
    header.command = get<int16_t>(in, 2);
    header.packetId = get<int32_t>(in, 4);
    header.length = get<int32_t>(in, 8);
    header.fromUserId = get<int64_t>(in, 12);
    header.toUserId = get<int64_t>(in, 20);
    header.sessionId = get<int32_t>(in, 28);
    header.serverId = get<int32_t>(in, 32);
    header.status = get<int16_t>(in, 36);
}

}  // namespace Im
