/*
 * Cuts a byte stream into packets. feed() gathers header bytes in headerBuf_, decodes them once
 * all 30 are in, then appends to body_ until it holds header_.length bytes and queues the pair.
 * headerBytes_ carries the position between calls: below 30 a header is being gathered, at 30 a
 * body.
 */
#include "t5/T5PacketReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace T5 {

T5PacketReader::T5PacketReader(uint32_t maxBodyBytes) {
    setMaxBodyBytes(maxBodyBytes);
}

void T5PacketReader::setMaxBodyBytes(uint32_t maxBodyBytes) {
    maxBodyBytes_ = std::min(maxBodyBytes, kT5MaxBodyLimit);
}

void T5PacketReader::reset() {
    headerBytes_ = 0;
    tooLong_ = false;
    header_ = T5PkgHeader();
    body_ = QByteArray();
}

T5PacketReader::Result T5PacketReader::feed(const char* data, int64_t size, std::deque<Packet>* out) {
    if (tooLong_) return Result::TooLong;
    while (size > 0) {
        if (headerBytes_ < kT5PkgHeaderSize) {
            const int take = int(std::min<int64_t>(size, kT5PkgHeaderSize - headerBytes_));
            std::memcpy(headerBuf_ + headerBytes_, data, size_t(take));
            headerBytes_ += take;
            data += take;
            size -= take;
            if (headerBytes_ < kT5PkgHeaderSize) break;
            T5PkgHeaderHelper::deserialize(QByteArray::fromRawData(headerBuf_, kT5PkgHeaderSize), &header_);
            // Checked before the reserve below. The limit is at most 2^30, so a length that passes
            // also fits the int casts.
            if (header_.length > maxBodyBytes_) {
                tooLong_ = true;
                return Result::TooLong;
            }
            body_ = QByteArray();
            body_.reserve(int(header_.length));
        }
        // A header with length 0 reaches this point in the same pass with `missing` 0, so its
        // packet is queued even when the piece ended exactly with the header.
        const int64_t missing = int64_t(header_.length) - body_.size();
        const int take = int(std::min<int64_t>(size, missing));
        body_.append(data, take);
        data += take;
        size -= take;
        if (body_.size() == int(header_.length)) {
            out->push_back(Packet{header_, std::move(body_)});
            body_ = QByteArray();
            headerBytes_ = 0;
        }
    }
    return Result::Ok;
}

}  // namespace T5
