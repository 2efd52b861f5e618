// Fakes around the whiteboard synchronisation: a pool of the framework's buffers, a reader
// callback, a message writer and an engine response that record every call as one line of
// text, and helpers for packets written by hand (hex in and out: the session tests').
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "keystone/framework/MemoryAllocator.h"
#include "keystone/sessionmanager/SessionTestSupport.h"
#include "whiteboard/engine/INetWork.h"
#include "whiteboard/sync/IXMLDocMsg.h"

namespace wbsynctest {

using sessiontest::Bytes;
using sessiontest::Hex;

inline void Append(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}
// Low byte first; bits above the low 16 are dropped, so 0x1505 goes out as 05 15.
inline void Append16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Append32(std::vector<uint8_t>& out, uint32_t v) {
    // The low half goes first, which keeps all four bytes little-endian: 4711 (0x1267) becomes 67
    // 12 00 00.
    Append16(out, v & 0xFFFF);
    Append16(out, v >> 16);
}
// A counted string: count = bytes with the NUL, then the bytes and the NUL.
inline void AppendCounted(std::vector<uint8_t>& out, const std::string& s) {
    // "ab" gives 03 00 61 62 00. The count has 16 bits, so a text of up to 65534 bytes still gets
    // a true count; one byte more and it wraps to 0.
    Append16(out, uint32_t(s.size() + 1));
    Append(out, s);
    out.push_back(0);
}

// Flag 0 and the body.
inline std::vector<uint8_t> Plain(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> p{0};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}
// Flag 1 and the body's zlib stream.
inline std::vector<uint8_t> Zipped(const std::vector<uint8_t>& body) {
    // compressBound is zlib's worst case for this body size, so the stream fits even when the data
    // does not shrink; the extra byte is for the flag.
    std::vector<uint8_t> p(1 + compressBound(uLong(body.size())));
    // In and out: the room behind the flag byte on entry, the real length of the stream after
    // compress.
    uLongf n = p.size() - 1;
    compress(p.data() + 1, &n, body.data(), uLong(body.size()));
    p[0] = 1;
    // Cuts the unused worst-case room, so that the payload's size is exactly the flag plus the
    // stream.
    p.resize(1 + n);
    return p;
}
// The body of a payload, inflated when its flag is 1; empty when it does not inflate.
inline std::vector<uint8_t> BodyOf(const std::vector<uint8_t>& payload) {
    // Without a flag byte there is nothing to choose by. The result is the same as for a payload
    // with an empty body, so a caller that must tell them apart looks at the payload itself.
    if (payload.empty()) return {};
    // Just 0 counts as plain; any other flag value takes the inflating path below.
    if (payload[0] == 0) return std::vector<uint8_t>(payload.begin() + 1, payload.end());
    // The ceiling for an inflated body. A longer one makes uncompress report an error, and the
    // answer is then empty, as for a damaged stream; tests with bigger documents need more room
    // here.
    std::vector<uint8_t> out(65536);
    uLongf n = out.size();
    if (uncompress(out.data(), &n, payload.data() + 1, uLong(payload.size() - 1)) != Z_OK) return {};
    out.resize(n);
    return out;
}

// The framework's buffer pool with its own classes of 128 bytes to 8 MiB.
class Pool {
public:
    Pool() : pool_(new CMemoryAllocator(nullptr, nullptr)) {
        // The reference this object holds for its whole life; the destructor gives it back.
        pool_->NonDelegatingAddRef();
        pool_->Init2(128, 0x800000, 10);
    }
    ~Pool() { pool_->NonDelegatingRelease(); }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release the one reference twice.
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Lent without an added reference: a user that outlives this object must hold its own.
    IMemoryAllocator* get() { return pool_; }
    // Buffers handed out and not yet given back.
    uint32_t held() const {
        // Both counts come from one snapshot, so the difference belongs to a single state of the
        // pool.
        const WBASELIB::WPoolStats s = pool_->GetStats();
        return s.totalBuffers - s.freeBuffers;
    }

private:
    CMemoryAllocator* pool_;
};

inline std::string Str(const char* s) {
    // The quotes keep an empty string ("") and the text "null" apart from a null pointer, which is
    // written bare.
    return s ? "\"" + std::string(s) + "\"" : "null";
}

class RecordingCallback : public IXMLDocMsgReaderCallback {
public:
    std::vector<std::string> calls;
    // The text and length of each document, as delivered.
    std::vector<std::string> documents;
    std::vector<uint32_t> documentLengths;
    // NUL found right after each delivered document.
    std::vector<bool> documentTerminated;
    // What each callback returns after recording; set to false, a test sees how the reader takes a
    // refusal. The call is recorded either way.
    bool answer = true;

    bool OnLoginRep(uint16_t result) override { return Log("LoginRep " + std::to_string(result)); }
    bool OnBye() override { return Log("Bye"); }
    bool OnGetDocRep(const char* text, uint32_t length) override {
        // Built from pointer and length, so a NUL inside the text does not cut it short.
        documents.emplace_back(text, length);
        documentLengths.push_back(length);
        // Reads one byte past the stated length, so the caller's buffer must extend at least that
        // far.
        documentTerminated.push_back(text[length] == 0);
        return Log("GetDocRep " + std::to_string(length));
    }
    bool OnClearDoc() override { return Log("ClearDoc"); }
    bool OnInsertDocNode(uint8_t a, uint8_t b, const char* path, const char* second, const char* xml) override {
        // to_string widens the bytes to int, so they appear as numbers and not as characters:
        // Insert 1 0 "p" null "x".
        return Log("Insert " + std::to_string(a) + " " + std::to_string(b) + " " + Str(path) + " " + Str(second) +
                   " " + Str(xml));
    }
    bool OnModifyDocNode(const char* path, const char* xml) override {
        return Log("Modify " + Str(path) + " " + Str(xml));
    }
    bool OnDelDocNode(const char* path) override { return Log("Del " + Str(path)); }

private:
    bool Log(const std::string& line) {
        calls.push_back(line);
        return answer;
    }
};

// Every message as one line; answers `answer`.
class RecordingWriter : public IXMLDocMsgWriter {
public:
    std::vector<std::string> calls;
    bool answer = true;

    // The GUID is left out of the line, so a test on `calls` cannot notice a wrong one.
    bool WriteLoginReq(uint32_t user, uint32_t check, const _GUID&) override {
        return Log("LoginReq " + std::to_string(user) + " " + std::to_string(check));
    }
    bool WriteBye() override { return Log("Bye"); }
    bool WriteGetDocReq() override { return Log("GetDocReq"); }
    bool WriteClearDoc() override { return Log("ClearDoc"); }
    bool WriteInsertDocNode(uint8_t a, uint8_t b, const char* path, const char* second, const char* xml) override {
        // Same format as RecordingCallback's line, so what was written and what was read back can
        // be compared as text. Keep the two in step.
        return Log("Insert " + std::to_string(a) + " " + std::to_string(b) + " " + Str(path) + " " + Str(second) +
                   " " + Str(xml));
    }
    bool WriteModifyDocNode(const char* path, const char* xml) override {
        return Log("Modify " + Str(path) + " " + Str(xml));
    }
    bool WriteDelDocNode(const char* path) override { return Log("Del " + Str(path)); }

private:
    bool Log(const std::string& line) {
        calls.push_back(line);
        return answer;
    }
};

// Every engine call as one line; drawing objects with their points as "x,y" pairs.
class RecordingResponse : public korvani::INetWorkResponse {
public:
    std::vector<std::string> calls;

    void ResponseActiveWB(int wb) override { Log("ActiveWB", {wb}); }
    void ResponseClearAllWB() override { Log("ClearAllWB", {}); }
    void ResponseCloseWB(int wb) override { Log("CloseWB", {wb}); }
    void ResponseDelDrawObj(int wb, int page, int id) override { Log("DelDrawObj", {wb, page, id}); }
    void ResponseAddWB(int wb, int reserved, const char* name) override {
        // The name is written without quotes, unlike Str, so a null name and one spelled "null"
        // give the same line.
        Log("AddWB", {wb, reserved}, name ? std::string(" ") + name : " null");
    }
    void ResponseZoomWB(int wb, int view, int zoom) override { Log("ZoomWB", {wb, view, zoom}); }
    void ResponseAngleWB(int wb, int angle) override { Log("AngleWB", {wb, angle}); }
    void ResponseWBBackgroundColor(int wb, int a, int b, int c) override { Log("BkColor", {wb, a, b, c}); }
    void ResponseScroll(int wb, int h, int v) override { Log("Scroll", {wb, h, v}); }
    void ResponseIndicatorPos(int wb, int x, int y) override { Log("Indicator", {wb, x, y}); }
    void ResponseAddDrawObject(int wb, int page, int id, int kind, int ls, int lw, int rgba,
                               std::deque<korvani::Point_t>& points) override {
        Object("AddObj", wb, page, id, kind, ls, lw, rgba, points);
    }
    void ResponseModifyDrawObject(int wb, int page, int id, int kind, int ls, int lw, int rgba,
                                  std::deque<korvani::Point_t>& points) override {
        Object("ModObj", wb, page, id, kind, ls, lw, rgba, points);
    }
    void ResponseCloseAllPage(int wb) override { Log("CloseAllPage", {wb}); }
    void ResponseAddPage(int wb, int w, int h, int type) override { Log("AddPage", {wb, w, h, type}); }

private:
    // Each number gets a space before it, but `tail` is appended as it is and must bring its own:
    // "Scroll" with {7, 0, 120} gives "Scroll 7 0 120".
    void Log(const std::string& name, std::initializer_list<int> args, const std::string& tail = "") {
        std::string line = name;
        for (int a : args) line += " " + std::to_string(a);
        calls.push_back(line + tail);
    }
    void Object(const char* name, int wb, int page, int id, int kind, int ls, int lw, int rgba,
                const std::deque<korvani::Point_t>& points) {
        char colour[16];
        // Through unsigned and padded to eight digits, so a colour with the top bit set prints as
        // plain hex: -1 is ffffffff, 255 is 000000ff. Eight digits and the NUL fit the buffer.
        std::snprintf(colour, sizeof colour, "%08x", uint32_t(rgba));
        std::string pts;
        for (const korvani::Point_t& p : points) pts += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        // The points come last, in the order of the deque. With none, the line ends at the colour,
        // as in "AddObj 7 0 3 2 0 1 000000ff" for board 7, page 0, id 3, kind 2, ls 0, lw 1.
        Log(name, {wb, page, id, kind, ls, lw}, std::string(" ") + colour + pts);
    }
};

}  // namespace wbsynctest
