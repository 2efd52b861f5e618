/*
 * Builds packet headers and converts them to and from their wire bytes. The init() overloads start
 * from defaultInit() and add the t5id and the body length; none of them sets packetid, which stays
 * with the caller. serialize() and deserialize() each spell out the field order and widths, so a
 * change to one must be made in the other and in kT5PkgHeaderSize.
 */
#include "t5/T5PkgHeader.h"

#include <google/protobuf/message_lite.h>

#include <QByteArray>
#include <QDataStream>
#include <QDebug>
#include <QtEndian>

#include <cstring>

namespace T5 {

void T5PkgHeaderHelper::defaultInit(T5PkgHeader* header) {
    header->version = 1;
    header->command = 0xFFFF;
    header->sessionid = 0;
    header->serverid = 0;
    header->status = 0;
}

void T5PkgHeaderHelper::init(T5PkgHeader* header, uint64_t t5id) {
    defaultInit(header);
    header->t5id = t5id;
    header->length = 0;
}

void T5PkgHeaderHelper::init(T5PkgHeader* header, const google::protobuf::MessageLite* msg, uint64_t t5id,
                             QByteArray* body) {
    defaultInit(header);
    header->t5id = t5id;
    const int size = int(msg->ByteSizeLong());
    // Sized before encoding, because SerializePartialToArray writes into memory that must already
    // be there.
    body->resize(size);
    msg->SerializePartialToArray(body->data(), size);
    header->length = uint32_t(size);
}

void T5PkgHeaderHelper::init(T5PkgHeader* header, const QByteArray& body, uint64_t t5id) {
    defaultInit(header);
    header->t5id = t5id;
    header->length = uint32_t(body.size());
}

// Goes field by field because the struct in memory may have padding: t5id starts at byte 12 on the
// wire, while an 8-byte alignment puts it at 16 in the struct.
void T5PkgHeaderHelper::serialize(const T5PkgHeader& header, QByteArray* out) {
    QByteArray bytes;
    bytes.reserve(kT5PkgHeaderSize);
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise.
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << header.version << header.command << header.packetid << header.length << quint64(header.t5id)
           << header.sessionid << header.serverid << header.status;
    // Only ever grows `out`: a longer array keeps its size and everything after byte 30, so a body
    // already placed there survives.
    if (out->size() < kT5PkgHeaderSize) out->resize(kT5PkgHeaderSize);
    std::memcpy(out->data(), bytes.constData(), kT5PkgHeaderSize);
}

namespace {

// Reads one little-endian field at `offset`: the same bytes a little-endian QDataStream
// reads, and 0 when `in` does not hold the whole field, as the stream gives past its end.
// A data stream over the input would build a QBuffer per header, which costs more than
// parsing a whole reply body.
template <class T>
T fieldAt(const QByteArray& in, int offset) {
    // With 10 bytes of input, packetid (bytes 4 to 7) is read, but length (bytes 8 to 11) is cut
    // short and gives 0.
    if (in.size() < offset + int(sizeof(T))) return 0;
    return qFromLittleEndian<T>(in.constData() + offset);
}

}  // namespace

// Each offset is the sum of the widths before it: 2, 2, 4, 4, 8, 4 and 4 lead to status at 28,
// whose 2 bytes end the header at 30.
void T5PkgHeaderHelper::deserialize(const QByteArray& in, T5PkgHeader* header) {
    header->version = fieldAt<int16_t>(in, 0);
    header->command = fieldAt<uint16_t>(in, 2);
    header->packetid = fieldAt<uint32_t>(in, 4);
    header->length = fieldAt<uint32_t>(in, 8);
    header->t5id = fieldAt<uint64_t>(in, 12);
    header->sessionid = fieldAt<uint32_t>(in, 20);
    header->serverid = fieldAt<uint32_t>(in, 24);
    header->status = fieldAt<int16_t>(in, 28);
}

QDebug operator<<(QDebug dbg, const T5PkgHeader& header) {
    dbg << "--------------\npkg header:\nversion:" << header.version << ",\ncommand:" << header.command
        << ",\npacketid:" << header.packetid << ",\nlength:" << header.length
        << ",\nt5id:" << quint64(header.t5id) << ",\nsessionid:" << header.sessionid
        << ",\nserverid:" << header.serverid << ",\nstatus:" << header.status << "--------------";
    return dbg;
}

}  // namespace T5
