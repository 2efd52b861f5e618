// One accepted session (TCP control or media, UDP media; payload security 0 or 1) driven by
// a peer whose byte stream is cut at any point, mixed with the client taking events and
// sending, acknowledgements in both directions, reconnection requests, keep-alive, goodbye
// and closed connections. After every step the session must keep its promises:
//  - the payloads it delivers are the peer's, each once, in the order sent (with the event
//    pool kept small, so that packets are held back and handed on later);
//  - over TCP, once the client has taken everything, every data packet the peer's bytes
//    completed has been delivered, but for a control packet repeating its predecessor's
//    number;
//  - its acknowledgements name only numbers the peer sent;
//  - it sends only data the client gave it, and after a reconnection resends every packet
//    the peer has not acknowledged, in order, from the first one the peer lacks (a peer that
//    reports 0 without a SessionDataAck having acknowledged anything gets packet 0 again).
//
// Input: mode(1), then steps, each an opcode byte (value % 12) and its arguments:
//   0 data: seq(2) length(1) bytes    1 raw bytes: length(1) bytes   2 deliver: count(1)
//   3 client takes: count(1)          4 peer's SessionDataAck: seq(2)
//   5 client sends: length(1)         6 SessionRereq on a new connection: flags(1) seq(2)
//   7 SessionActive                   8 SessionBye                   9 connection closed
//   10 time-out check                 11 data numbered one above the last: length(1) bytes
// Mode bit 0: TCP; bit 1: control (TCP only); bit 2: payload security 1; bit 3: every
// received packet acknowledged at once. Data payloads start with a 2-byte tag the target
// writes, by which it recognises them; raw bytes switch the payload checks off.
#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

#include "FakeServices.h"
#include "keystone/baselib/WNotify.h"
#include "keystone/sessionmanager/GlobalConfig.h"
#include "keystone/sessionmanager/Session.h"
#include "keystone/sessionmanager/SessionPacket.h"
#include "keystone/sessionmanager/SessionSecurity.h"

namespace {

using namespace SESSIONMGR;

constexpr uint16_t kLocalId = 0x0102;
constexpr uint16_t kPeerId = 0x0A0B;
constexpr uint16_t kAppId = 7;
constexpr uint16_t kPeerPort = 5000;
const uint32_t kPeerIp = htonl(0x7F000002);
// Few records, so that a client that does not take its events makes the session hold data.
constexpr uint32_t kEventRecords = 12;

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "session invariant broken: %s\n", why);
    std::abort();
}

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

struct Shared {
    fuzzsession::FakeServices services;
    CGlobalConfig config;
    SessionManagerSettings immediate;
    SessionManagerSettings delayed;
    Shared() {
        SessionSettings s;
        s.eventPoolLimit = kEventRecords;
        config.SetSettings(s);
        if (FAILED(config.Init(&services))) std::abort();
        immediate.dataAckDelayMs = 0;
    }
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return uint16_t(u8() << 8 | u8()); }
    std::vector<uint8_t> bytes(size_t n) {
        const size_t take = size_ - at_ < n ? size_ - at_ : n;
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + take);
        at_ += take;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Driver {
public:
    Driver(Shared& shared, uint8_t mode)
        : s_(shared),
          net_(shared.services.network()),
          tcp_(mode & 1),
          control_(tcp_ && (mode & 2)),
          security_((mode & 4) ? 1 : 0) {
        net_.Sends().clear();
        session_.Init(&s_.config, &queue_, WBASE_NOTIFY{}, WBASE_NOTIFY{},
                      (mode & 8) ? &s_.immediate : &s_.delayed);
        session_.SetSessionId(kLocalId);
        WBASE_NOTIFY client = WBASELIB::MakeFunctionNotify(&Ignore, 0, 0);
        if (!session_.Accept(kPeerId, control_ ? SESSIONTYPE_CONTROL : SESSIONTYPE_MEDIA, security_, &client,
                             tcp_ ? 1 : 0, sock_, 0x0100007F, 9000, kPeerIp, port_, kAppId))
            Fail("a valid accept was refused");
    }

    ~Driver() {
        session_.Close();
        while (SESSION_EVENT2* event = queue_.TakeAny()) s_.config.FreeEvent(event);
        if (net_.Live() != 0) Fail("a network event was lost");
    }

    void Step(Reader& in) {
        switch (in.u8() % 12) {
            case 0: {
                const uint16_t seq = in.u16();
                Data(seq, in.bytes(in.u8()));
                break;
            }
            case 1:
                raw_ = true;
                Queue(in.bytes(in.u8()), Pending::kRaw, 0);
                break;
            case 2:
                Deliver(in.u8());
                break;
            case 3:
                Take(in.u8() % 16 + 1);
                break;
            case 4: {
                uint8_t p[kSessionDataAckSize];
                PutSessionHeader(p, kSessionDataAckSize, kLocalId, SESSION_PACKET_DATAACK);
                p[5] = 1;
                PutBE16(p + 6, in.u16());
                dataAcks_ = true;
                Queue(std::vector<uint8_t>(p, p + sizeof p), Pending::kOther, 0);
                break;
            }
            case 5: {
                std::vector<uint8_t> payload(in.u8(), uint8_t(given_));
                if (session_.Send(payload.data(), uint32_t(payload.size())) == S_OK && control_) ++given_;
                break;
            }
            case 6:
                Rereq(in.u8(), in.u16());
                break;
            case 7:
                Header(SESSION_PACKET_ACTIVE);
                break;
            case 8:
                Header(SESSION_PACKET_BYE);
                disturbed_ = true;
                break;
            case 9:
                disturbed_ = true;
                if (tcp_)
                    session_.OnTcpClosed(sock_);
                else
                    session_.OnUdpSockClosed(sock_);
                break;
            case 10:
                session_.CheckSessionTimeout();
                break;
            default:
                Data(uint16_t(lastSeq_ + 1), in.bytes(in.u8()));
                break;
        }
        CheckSends();
    }

    // The client takes everything, with whatever that releases, then the promises are checked.
    void Finish() {
        for (int round = 0; round < 64 && Take(64) > 0; ++round) {
        }
        CheckSends();
        if (raw_ || disturbed_ || !tcp_) return;
        for (const Expected& e : completed_)
            if (!delivered_.count(e.tag)) Fail("a completed data packet was never delivered");
    }

private:
    enum class Pending { kData, kRaw, kOther };
    struct Chunk {
        std::vector<uint8_t> bytes;
        Pending kind;
        uint16_t tag;
    };
    struct Expected {
        uint16_t tag;
    };

    void Data(uint16_t seq, std::vector<uint8_t> body) {
        const uint16_t tag = nextTag_++;
        std::vector<uint8_t> payload = {uint8_t(tag >> 8), uint8_t(tag)};
        payload.insert(payload.end(), body.begin(), body.end());
        sentPayload_[tag] = payload;
        if (security_) {
            uint32_t used = 0, produced = 0;
            CSessionSecurityFacroty::CreateSecurity(1)->Encrypt(payload.data(), uint32_t(payload.size()),
                                                                used, payload.data(),
                                                                uint32_t(payload.size()), produced);
        }
        const uint32_t header = control_ ? kSessionSequencedHeaderSize : kSessionHeaderSize;
        if (header + payload.size() > kSessionMaxPacketSize) return;
        std::vector<uint8_t> p(header + payload.size());
        PutSessionHeader(p.data(), uint16_t(p.size()), kLocalId, SESSION_PACKET_DATA);
        if (control_) PutBE16(p.data() + kSessionHeaderSize, seq);
        std::memcpy(p.data() + header, payload.data(), payload.size());
        // A control packet repeating its predecessor's number is a resend the session drops.
        const bool repeat = control_ && haveSeq_ && seq == lastSeq_;
        if (control_) {
            peerSeqs_.insert(seq);
            lastSeq_ = seq;
            haveSeq_ = true;
        }
        Queue(std::move(p), repeat ? Pending::kOther : Pending::kData, tag);
    }

    void Header(uint8_t type) {
        uint8_t p[kSessionHeaderSize];
        PutSessionHeader(p, kSessionHeaderSize, kLocalId, type);
        Queue(std::vector<uint8_t>(p, p + sizeof p), Pending::kOther, 0);
    }

    void Queue(std::vector<uint8_t> bytes, Pending kind, uint16_t tag) {
        pending_.push_back(Chunk{std::move(bytes), kind, tag});
    }

    // TCP: the first `count` pending bytes (0: all) as one receive event; UDP: every pending
    // chunk as a datagram of its own.
    void Deliver(uint8_t count) {
        if (!tcp_) {
            for (Chunk& c : pending_) UdpEvent(c.bytes, port_);
            pending_.clear();
            return;
        }
        std::vector<uint8_t> bytes;
        size_t want = count == 0 ? SIZE_MAX : count;
        while (!pending_.empty() && bytes.size() < want) {
            Chunk& c = pending_.front();
            const size_t take = std::min(c.bytes.size() - offset_, want - bytes.size());
            bytes.insert(bytes.end(), c.bytes.begin() + long(offset_),
                         c.bytes.begin() + long(offset_ + take));
            offset_ += take;
            if (offset_ == c.bytes.size()) {
                if (c.kind == Pending::kData) completed_.push_back(Expected{c.tag});
                pending_.pop_front();
                offset_ = 0;
            }
        }
        if (bytes.empty()) return;
        WNET_EVENT* event =
            net_.Recv(WNET_EVENT_TCP_RECV, sock_, bytes.data(), bytes.size(), kPeerIp, port_, kLocalId);
        signed char free = 1;
        session_.OnTcpRecvComplete(sock_, event, free);
        if (free) net_.TCP_FreeMsg(sock_, event);
    }

    void UdpEvent(const std::vector<uint8_t>& bytes, uint16_t from) {
        WNET_EVENT* event = net_.Recv(WNET_EVENT_UDP_RECV, sock_, bytes.data(), bytes.size(), kPeerIp, from);
        signed char free = 1;
        session_.OnUdpRecvComplete(sock_, event, free);
        if (free) net_.UDP_FreeMsg(sock_, event);
    }

    // The peer comes back on a new connection (TCP) or port (UDP) and asks for the session;
    // flags bit 0 names a wrong requester, bit 1 a wrong session type.
    void Rereq(uint8_t flags, uint16_t lastRecv) {
        disturbed_ = true;
        uint8_t p[kSessionRereqSize];
        PutSessionHeader(p, kSessionRereqSize, kLocalId, SESSION_PACKET_REREQ);
        const uint8_t type =
            uint8_t(control_ ? SESSIONTYPE_CONTROL : SESSIONTYPE_MEDIA) ^ ((flags & 2) ? 1 : 0);
        p[5] = uint8_t(security_ << 4 | type);
        PutBE16(p + 6, kAppId);
        PutBE16(p + 8, (flags & 1) ? uint16_t(kPeerId + 1) : kPeerId);
        PutBE16(p + 10, lastRecv);
        // What was under way on the old connection is gone with it.
        pending_.clear();
        offset_ = 0;
        const size_t before = net_.Sends().size();
        if (tcp_) {
            ++sock_;
            WNET_EVENT* event = net_.Recv(WNET_EVENT_TCP_RECV, sock_, p, sizeof p, kPeerIp, port_, kLocalId);
            signed char free = 1;
            session_.OnTcpRecvComplete(sock_, event, free);
            if (free) net_.TCP_FreeMsg(sock_, event);
        } else {
            ++port_;
            UdpEvent(std::vector<uint8_t>(p, p + sizeof p), port_);
        }
        // The answer says whether the session will take the peer's number on reconnection.
        for (size_t i = before; i < net_.Sends().size(); ++i) {
            SessionAckFields ack;
            const std::vector<uint8_t>& b = net_.Sends()[i].bytes;
            if (ParseSessionAck(b.data(), uint32_t(b.size()), ack) && ack.result == kSessionAckAccepted) {
                rereqSeq_ = lastRecv;
                rereqAccepted_ = true;
            }
        }
    }

    size_t Take(size_t count) {
        size_t taken = 0;
        for (; taken < count; ++taken) {
            uint32_t left = 0;
            SESSION_EVENT2* event = queue_.PopMsg(&left);
            if (!event) break;
            session_.OnEventTaken(event, left);
            if (event->type == SESSION_EVENT_DATA) Delivered(event->data, event->dataLen);
            s_.config.FreeEvent(event);
        }
        return taken;
    }

    void Delivered(const uint8_t* data, uint32_t length) {
        if (raw_) return;
        if (length < 2) Fail("a payload without its tag");
        const uint16_t tag = uint16_t(data[0] << 8 | data[1]);
        auto it = sentPayload_.find(tag);
        if (it == sentPayload_.end()) Fail("a payload the peer never sent");
        if (it->second.size() != length || std::memcmp(it->second.data(), data, length) != 0)
            Fail("a payload changed on its way");
        if (haveDelivered_ && uint16_t(tag - lastDelivered_) >= 0x8000)
            Fail("a payload delivered out of order");
        if (haveDelivered_ && tag == lastDelivered_) Fail("a payload delivered twice");
        lastDelivered_ = tag;
        haveDelivered_ = true;
        delivered_.insert(tag);
    }

    // Reads what the session wrote since the last look.
    void CheckSends() {
        std::vector<fuzzsession::FakeNetwork::Sent>& sent = net_.Sends();
        for (; seen_ < sent.size(); ++seen_) {
            const std::vector<uint8_t>& b = sent[seen_].bytes;
            SessionHeader h{};
            if (!ReadSessionHeader(b.data(), uint32_t(b.size()), h)) Fail("a packet shorter than its header");
            if (h.packetSize != b.size()) Fail("a packet whose size field is not its length");
            switch (h.packetType) {
                case SESSION_PACKET_DATA:
                    if (control_) OwnData(GetBE16(b.data() + kSessionHeaderSize));
                    break;
                case SESSION_PACKET_DATAACK: {
                    uint16_t seq = 0;
                    if (!ParseSessionDataAck(b.data(), uint32_t(b.size()), seq))
                        Fail("a malformed SessionDataAck");
                    if (!raw_ && !peerSeqs_.count(seq))
                        Fail("an acknowledgement of a number the peer never sent");
                    break;
                }
                case SESSION_PACKET_ACK: {
                    SessionAckFields ack;
                    if (!ParseSessionAck(b.data(), uint32_t(b.size()), ack)) Fail("a malformed SessionAck");
                    if (!raw_ && ack.lastRecvSeq != 0 && !peerSeqs_.count(ack.lastRecvSeq))
                        Fail("a reconnection answer naming a number the peer never sent");
                    break;
                }
                case SESSION_PACKET_ACTIVE:
                    // Written first on a reconnection; the resends follow.
                    if (rereqAccepted_ && control_) Reconnected();
                    break;
                default:
                    break;
            }
        }
    }

    void Reconnected() {
        rereqAccepted_ = false;
        // The peer's number acknowledges up to it when it names a packet written before the
        // connection was lost; 0 counts only once a SessionDataAck acknowledged something.
        if (!dataAcks_ && (rereqSeq_ != 0) && rereqSeq_ >= acked_ && rereqSeq_ < written_)
            acked_ = rereqSeq_ + 1u;
        expectResend_ = true;
        nextResend_ = acked_;
    }

    void OwnData(uint16_t seq) {
        if (seq >= given_) Fail("a data packet the client never gave");
        if (seq + 1u > written_) written_ = seq + 1u;
        if (!expectResend_) return;
        // The resends after a reconnection: every packet not acknowledged, in order.
        if (!dataAcks_ && !raw_ && seq != nextResend_)
            Fail("a resend that skips or repeats a packet the peer lacks");
        nextResend_ = seq + 1u;
        if (nextResend_ >= given_) expectResend_ = false;
    }

    Shared& s_;
    fuzzsession::FakeNetwork& net_;
    const bool tcp_;
    const bool control_;
    const uint8_t security_;
    CSessionEventQueue queue_;
    CWSession session_;
    uint32_t sock_ = 1;
    uint16_t port_ = kPeerPort;

    std::deque<Chunk> pending_;
    size_t offset_ = 0;  // into the first pending chunk
    bool raw_ = false;
    bool disturbed_ = false;
    bool dataAcks_ = false;

    // The peer's data.
    uint16_t nextTag_ = 0;
    std::map<uint16_t, std::vector<uint8_t>> sentPayload_;
    std::set<uint16_t> peerSeqs_;
    uint16_t lastSeq_ = 0;
    bool haveSeq_ = false;
    std::vector<Expected> completed_;
    std::set<uint16_t> delivered_;
    uint16_t lastDelivered_ = 0;
    bool haveDelivered_ = false;

    // The session's own data: packets given, written at least once, acknowledged.
    uint32_t given_ = 0;
    uint32_t written_ = 0;
    uint32_t acked_ = 0;
    bool rereqAccepted_ = false;
    uint16_t rereqSeq_ = 0;
    bool expectResend_ = false;
    uint32_t nextResend_ = 0;
    size_t seen_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Shared* shared = new Shared();
    if (size < 1) return 0;
    Reader in(data + 1, size - 1);
    Driver driver(*shared, data[0]);
    for (int steps = 0; in.more() && steps < 4096; ++steps) driver.Step(in);
    driver.Finish();
    return 0;
}
