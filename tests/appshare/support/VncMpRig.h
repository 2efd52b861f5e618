// A message processor on the session manager double, with the framework's buffer pool and a
// reader that records every message it is handed. Shared by the framing and stream tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "appshare/support/RecordingSessionManager.h"
#include "appshare/vncmp/IVncMPMsgReader.h"
#include "appshare/vncmp/VncMPMsgProcessor.h"
#include "keystone/framework/MemoryAllocator.h"

namespace kvtest {

// "00 13 0a" -> bytes.
inline std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string b;
    while (in >> b) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

// `n` bytes that differ from one fragment to the next: byte i is (i * 7 + i / 64512) & 0xFF.
inline std::vector<uint8_t> patternBytes(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 64512);
    return v;
}

// One call the processor made on the reader.
struct ReaderCall {
    std::string kind;
    _GUID guid{};
    uint32_t a = 0, b = 0, c = 0;
    std::vector<uint8_t> data;
    const uint8_t* where = nullptr;
};

class RecordingReader : public IVncMPMsgReader {
public:
    std::vector<ReaderCall> calls;
    // What OnData answers.
    int dataResult = 7;

    int OnHostReq(const _GUID& g, uint32_t userId, uint32_t checkCode) override {
        return note("HostReq", g, userId, checkCode);
    }
    int OnHostRep(const _GUID& g, uint32_t id, uint16_t result) override {
        return note("HostRep", g, id, result);
    }
    int OnHostBye(const _GUID& g, uint32_t userId) override { return note("HostBye", g, userId); }
    int OnViewReq(const _GUID& g, uint32_t local, uint32_t remote, uint32_t check) override {
        return note("ViewReq", g, local, remote, check);
    }
    int OnViewRep(const _GUID& g, uint32_t id1, uint32_t id2, uint16_t result) override {
        return note("ViewRep", g, id1, id2, result);
    }
    int OnViewBye(const _GUID& g, uint32_t local, uint32_t remote) override {
        return note("ViewBye", g, local, remote);
    }
    int OnData(uint8_t* data, uint32_t length) override {
        ReaderCall c;
        c.kind = "Data";
        c.data.assign(data, data + length);
        c.where = data;
        calls.push_back(std::move(c));
        return dataResult;
    }

    // The lengths of the chunks delivered, in order.
    std::vector<size_t> chunkLengths() const {
        std::vector<size_t> out;
        for (const ReaderCall& c : calls)
            if (c.kind == "Data") out.push_back(c.data.size());
        return out;
    }

private:
    int note(const char* kind, const _GUID& g, uint32_t a, uint32_t b = 0, uint32_t c = 0) {
        ReaderCall call;
        call.kind = kind;
        call.guid = g;
        call.a = a;
        call.b = b;
        call.c = c;
        calls.push_back(call);
        return 1;
    }
};

// A processor initialised for session kSession on the double, with its own buffer pool.
class VncMpRig {
public:
    static constexpr uint16_t kSession = 0x1234;

    explicit VncMpRig(uint32_t capacity = CVncMPMsgProcessor::kViewReassemblyCapacity)
        : pool_(new CMemoryAllocator(nullptr, nullptr)) {
        pool_->NonDelegatingAddRef();
        pool_->Init2(128, 0x800000, 10);
        ok = processor.Init(&sm, pool_, &reader, kSession, capacity);
    }
    ~VncMpRig() {
        processor.Release();
        pool_->NonDelegatingRelease();
    }
    VncMpRig(const VncMpRig&) = delete;
    VncMpRig& operator=(const VncMpRig&) = delete;

    IMemoryAllocator* pool() { return pool_; }

    // Hands one packet to ProcessMsg from an array of exactly its size.
    int receive(const std::vector<uint8_t>& packet) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[packet.size() ? packet.size() : 1]);
        if (!packet.empty()) std::memcpy(copy.get(), packet.data(), packet.size());
        return processor.ProcessMsg(copy.get(), uint32_t(packet.size()));
    }

    RecordingSessionManager sm;
    RecordingReader reader;
    CVncMPMsgProcessor processor;
    bool ok = false;

private:
    CMemoryAllocator* pool_;
};

// A VncData packet: 04 13 | seq | count | index | payload.
inline std::vector<uint8_t> vncData(uint16_t seq, uint8_t count, uint8_t index,
                                    const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(6 + payload.size());
    const uint8_t header[6] = {0x04, 0x13, uint8_t(seq), uint8_t(seq >> 8), count, index};
    std::copy(header, header + 6, p.begin());
    std::copy(payload.begin(), payload.end(), p.begin() + 6);
    return p;
}

}  // namespace kvtest
