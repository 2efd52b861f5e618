// Proxy tunnels against real proxies from Debian (dante, tinyproxy, squid) and the scripted
// proxies of tests/peers/proxy_peer.py, all on loopback: the handshakes themselves, the
// socket layer connecting through each kind, WNET_TestProxy, and UDP through a SOCKS5 relay.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

#include "NetTestSupport.h"
#include "ProxyTestSupport.h"
#include "keystone/wnetwork/ProxyChannel.h"

namespace {

using namespace nettest;
using namespace proxytest;

// A macro rather than a function, because a failing ASSERT returns from the function it is written
// in: here the test itself ends, where a helper would only end itself. A program that is not
// installed therefore fails the test instead of skipping it.
#define REQUIRE_UP(d)                                                                            \
    do {                                                                                         \
        ASSERT_TRUE(Proxies::Get().missing().empty())                                            \
            << "not installed (scripts/setup-deps.sh): " << Proxies::Get().missing();            \
        ASSERT_TRUE((d).up) << (d).name << " did not start; its messages are in " << (d).output; \
    } while (0)

// Open descriptors of this process, to see that a failed handshake closed its socket.
int OpenDescriptors() {
    // The count includes "." and ".." and the descriptor opendir itself holds, so it means
    // something only as the difference between two calls, where these extras cancel out. If the
    // directory cannot be opened the result is 0.
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        for (int i = 0; i < 100000 && readdir(d); ++i) ++n;
        closedir(d);
    }
    return n;
}

// Sends `text` through the tunnel `fd` to the echo server and reads it back.
std::string EchoThrough(int fd, const std::string& text) {
    // MSG_NOSIGNAL turns a tunnel that is already closed into an error from send; without it
    // SIGPIPE would end the whole test process. A short or failed send gives "", which no caller's
    // text equals.
    if (send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) return "";
    return ReadSome(fd, text.size(), 3000);
}

class ProxyPeer : public NetworkTest {
protected:
    // Only a reference is kept, so what a proxy has logged may come from earlier tests; tests that
    // read a log note its length first and look only behind it.
    Proxies& p = Proxies::Get();
};

// ---- SOCKS (dante)

TEST_F(ProxyPeer, Socks5WithoutAuthentication) {
    REQUIRE_UP(p.danteOpen);
    REQUIRE_UP(p.echo);
    Fd fd(Sock5CreateTcpProxyChannel("127.0.0.1", p.danteOpen.port, "", "", "127.0.0.1", p.echo.port));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(EchoThrough(fd.get(), "socks5 open"), "socks5 open");
}

TEST_F(ProxyPeer, Socks5UserAndPassword) {
    REQUIRE_UP(p.danteAuth);
    REQUIRE_UP(p.echo);
    Fd fd(Sock5CreateTcpProxyChannel("127.0.0.1", p.danteAuth.port, kSocksUser, kSocksPassword, "127.0.0.1",
                                     p.echo.port));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(EchoThrough(fd.get(), "socks5 auth"), "socks5 auth");

    // A wrong password fails, and the socket of the attempt is closed.
    const int before = OpenDescriptors();
    // The count was taken while the good tunnel above was still open, so that descriptor is in
    // both numbers and only a socket left behind by this attempt could raise the second one.
    EXPECT_EQ(Sock5CreateTcpProxyChannel("127.0.0.1", p.danteAuth.port, kSocksUser, "wrong", "127.0.0.1",
                                         p.echo.port),
              -1);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ProxyPeer, Socks4TargetSeesExactlyThePayload) {
    REQUIRE_UP(p.danteOpen);
    PosixListener target;
    ASSERT_NE(target.port(), 0);
    Fd fd(Sock4CreateProxyChannel("127.0.0.1", p.danteOpen.port, "127.0.0.1", target.port()));
    ASSERT_GE(fd.get(), 0);
    // The listener has to exist before the handshake, since dante connects to it before it reports
    // success; the connection then waits in the listen queue until this accept.
    Fd accepted(target.Accept());
    ASSERT_GE(accepted.get(), 0);
    const std::string payload = "PAYLOAD-0123456789";
    ASSERT_EQ(send(fd.get(), payload.data(), payload.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(payload.size()));
    // Nothing of the request (no host text after the user id) may reach the target.
    EXPECT_EQ(ReadSome(accepted.get(), payload.size() + 32, 500), payload);
}

TEST_F(ProxyPeer, ProxyHostGivenByName) {
    REQUIRE_UP(p.danteOpen);
    REQUIRE_UP(p.echo);
    Fd fd(Sock5CreateTcpProxyChannel("localhost", p.danteOpen.port, "", "", "127.0.0.1", p.echo.port));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(EchoThrough(fd.get(), "by name"), "by name");
    // The top-level domain "invalid" is reserved and never resolves, so this attempt ends at the
    // name lookup and must report -1 like a failed handshake.
    EXPECT_EQ(Sock5CreateTcpProxyChannel("no-such-host.invalid", p.danteOpen.port, "", "", "127.0.0.1",
                                         p.echo.port),
              -1);
}

// The reply's bound address comes as a domain name or an IPv6 address: the whole reply is
// read, so the target's first bytes are the tunnel's first bytes.
TEST_F(ProxyPeer, Socks5RepliesAreReadToTheirFullLength) {
    for (const Daemon* d : {&p.socksDomain, &p.socksIpv6}) {
        REQUIRE_UP(*d);
        Fd fd(Sock5CreateTcpProxyChannel("127.0.0.1", d->port, "", "", "127.0.0.1", 9));
        ASSERT_GE(fd.get(), 0) << d->name;
        // An IPv4 reply takes 10 bytes, an IPv6 one 4 + 16 + 2 = 22. A handshake that read a fixed
        // 10 would leave 12 bytes in the stream, and they would turn up here in place of the 12
        // bytes of the greeting.
        EXPECT_EQ(ReadSome(fd.get(), 12, 3000), "TARGET-FIRST") << d->name;
        EXPECT_EQ(EchoThrough(fd.get(), "after"), "after") << d->name;
    }
}

TEST_F(ProxyPeer, UdpAssociationCarriesDatagramsBothWays) {
    REQUIRE_UP(p.danteOpen);
    // Our datagram socket and a peer behind the relay.
    Fd mine(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    Fd peer(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loopback();
    socklen_t len = sizeof a;
    // The port in the address is 0, so the kernel picks a free one and getsockname writes it back
    // into the same struct. The socket must be bound before the association is requested, because
    // the request is given this port.
    ASSERT_EQ(bind(mine.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(mine.get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t myPort = ntohs(a.sin_port);
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = Loopback();
    len = sizeof b;
    ASSERT_EQ(bind(peer.get(), reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    ASSERT_EQ(getsockname(peer.get(), reinterpret_cast<sockaddr*>(&b), &len), 0);
    // Kept in host order and split by hand for the SOCKS header, high byte first: port 40000 is
    // 0x9C40 and goes out as 9C 40.
    const uint16_t peerPort = ntohs(b.sin_port);

    // Room for the longest dotted IPv4 address, 15 characters, and its terminating zero.
    char relayHost[16] = {};
    uint16_t relayPort = 0;
    // This is the TCP connection the association hangs on. SOCKS5 ends a UDP association when that
    // connection closes, so it has to stay open until the last datagram has come back.
    Fd control(
        Sock5CreateUdpProxyChannel(myPort, "127.0.0.1", p.danteOpen.port, "", "", relayHost, relayPort));
    ASSERT_GE(control.get(), 0);
    EXPECT_STREQ(relayHost, "127.0.0.1");
    ASSERT_NE(relayPort, 0);

    // Out: reserved 0 0, fragment 0, type 1, the peer's address and port, the payload.
    std::string out = {
        0, 0, 0, 1, 127, 0, 0, 1, static_cast<char>(peerPort >> 8), static_cast<char>(peerPort & 0xFF)};
    // The header above is built from a list of characters, so its zero bytes count towards the
    // length: 10 bytes of header and 11 of text make a datagram of 21 bytes.
    out += "to the peer";
    sockaddr_in relay{};
    relay.sin_family = AF_INET;
    relay.sin_addr.s_addr = inet_addr(relayHost);
    relay.sin_port = htons(relayPort);
    ASSERT_EQ(
        sendto(mine.get(), out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&relay), sizeof relay),
        static_cast<ssize_t>(out.size()));
    char buf[2048];
    sockaddr_in from{};
    len = sizeof from;
    // Datagrams can get lost, so every blocking receive is preceded by a poll; a relay that drops
    // the packet fails the test after 3 seconds instead of hanging it.
    pollfd pp{peer.get(), POLLIN, 0};
    ASSERT_EQ(poll(&pp, 1, 3000), 1);
    ssize_t n = recvfrom(peer.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    ASSERT_EQ(std::string(buf, static_cast<size_t>(n > 0 ? n : 0)), "to the peer");

    // Back: the relay puts the header in front, naming the peer as the real source.
    const std::string back = "to us";
    // The answer goes to the address the peer saw as the sender, which is the relay's outgoing
    // side. Sending it to our own port would go around the relay and arrive without a header.
    ASSERT_EQ(sendto(peer.get(), back.data(), back.size(), 0, reinterpret_cast<sockaddr*>(&from), len),
              static_cast<ssize_t>(back.size()));
    pollfd pm{mine.get(), POLLIN, 0};
    ASSERT_EQ(poll(&pm, 1, 3000), 1);
    n = recv(mine.get(), buf, sizeof buf, 0);
    // 10 bytes of header and 5 of text: 15. An exact length also rules out anything appended
    // behind the payload.
    ASSERT_EQ(n, static_cast<ssize_t>(10 + back.size()));
    const std::string expected = {
        0, 0, 0, 1, 127, 0, 0, 1, static_cast<char>(peerPort >> 8), static_cast<char>(peerPort & 0xFF)};
    EXPECT_EQ(std::string(buf, 10), expected);
    EXPECT_EQ(std::string(buf + 10, back.size()), back);
}

// The same round trip as above, but the header is now the layer's work: it adds one on sending and
// strips it on receiving, so the test handles bare payloads on both ends.
TEST_F(ProxyPeer, UdpSocketOfTheLayerThroughTheRelay) {
    REQUIRE_UP(p.danteOpen);
    StartLayer();
    WNET_PROXY proxy{};
    proxy.type = WNET_PROXY_SOCKS5;
    std::strcpy(proxy.host, "127.0.0.1");
    proxy.port = p.danteOpen.port;
    // Set before the socket is created, so that the socket below is set up with the relay in
    // place.
    WNET_SetProxy(&proxy);

    Fd peer(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in b{};
    b.sin_family = AF_INET;
    b.sin_addr.s_addr = Loopback();
    socklen_t len = sizeof b;
    ASSERT_EQ(bind(peer.get(), reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    ASSERT_EQ(getsockname(peer.get(), reinterpret_cast<sockaddr*>(&b), &len), 0);
    const uint16_t peerPort = ntohs(b.sin_port);

    // The port is chosen here rather than left to the kernel because the test needs to know it
    // later, to tell the relay's port from ours.
    const uint16_t myPort = static_cast<uint16_t>(kvtest::freeLoopbackPort(true));
    WBASE_NOTIFY n = sink_.Notify();
    // The address is passed in network order, as Loopback() also fills sin_addr unchanged
    // elsewhere in these tests, while the ports are in host order.
    const uint32_t id = WNET_UDP_Create(Loopback(), myPort, &n, 7);
    ASSERT_NE(id, 0u);
    std::string out = "layer datagram";
    ASSERT_EQ(WNET_UDP_Send(id, out.data(), static_cast<int>(out.size()), Loopback(), peerPort), WNET_OK);

    char buf[2048];
    sockaddr_in from{};
    len = sizeof from;
    pollfd pp{peer.get(), POLLIN, 0};
    ASSERT_EQ(poll(&pp, 1, 3000), 1);
    ssize_t got = recvfrom(peer.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // The header is gone, and the datagram came from the relay, not from our port.
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got > 0 ? got : 0)), out);
    // A layer that ignored the proxy and sent directly would deliver the same text, but from this
    // very port.
    EXPECT_NE(ntohs(from.sin_port), myPort);

    const std::string back = "answer";
    ASSERT_EQ(sendto(peer.get(), back.data(), back.size(), 0, reinterpret_cast<sockaddr*>(&from), len),
              static_cast<ssize_t>(back.size()));
    ASSERT_TRUE(sink_.WaitFor(WNET_EVENT_UDP_RECV, id));
    std::vector<WNET_EVENT*> events = PopAll(id, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(events[0]->data), events[0]->dataLen), back);
    // The real source, taken from the relay's header.
    EXPECT_EQ(events[0]->remoteIp, Loopback());
    // Without the proxy header the only source known to the layer would be the relay's address and
    // port, so this comparison shows that the header was read and not merely skipped.
    EXPECT_EQ(events[0]->remotePort, peerPort);
    // Events taken from the queue are released by the test, and only after the last look at their
    // data.
    FreeAll(events);
    EXPECT_EQ(WNET_UDP_Close(id), WNET_OK);
}

// ---- HTTP (tinyproxy, squid)

struct HttpCase {
    // Also becomes the last part of the test's name, so it must be unique within the table and
    // made of letters, digits and underscores only, as GoogleTest demands.
    const char* name;
    // A pointer to member, because the table is built while tests are being registered; it names a
    // proxy without needing the Proxies object, and the test applies it to p when it runs.
    Daemon Proxies::*proxy;
    const char* user;
    const char* password;
    // The other values are what the call must report: 0 when the tunnel came up without
    // credentials, 1 when Basic was used. The NTLM test further down expects 2.
    int scheme;  // -1: the tunnel must fail
    // GoogleTest finds this by argument lookup and prints the case's name in messages; otherwise
    // it would dump the struct's raw bytes.
    friend void PrintTo(const HttpCase& c, std::ostream* os) { *os << c.name; }
};

class HttpProxyPeer : public ProxyPeer, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(HttpProxyPeer, Connect) {
    const HttpCase& c = GetParam();
    const Daemon& d = p.*(c.proxy);
    REQUIRE_UP(d);
    REQUIRE_UP(p.echo);
    // 99 is none of the schemes the tests expect, so a call that succeeds without setting the
    // result is noticed.
    uint32_t scheme = 99;
    const int before = OpenDescriptors();
    Fd fd(HttpCreateProxyChannel("127.0.0.1", d.port, c.user, c.password, "127.0.0.1", p.echo.port, scheme));
    if (c.scheme < 0) {
        EXPECT_EQ(fd.get(), -1);
        EXPECT_EQ(OpenDescriptors(), before);
        return;
    }
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(scheme, static_cast<uint32_t>(c.scheme));
    EXPECT_EQ(EchoThrough(fd.get(), c.name), c.name);
}

// Credentials passed to an open proxy must still give scheme 0: they are held back until a proxy
// asks for them. The wrong-password cases check that a second refusal ends in -1 with no
// descriptor left open.
INSTANTIATE_TEST_SUITE_P(
    Proxies, HttpProxyPeer,
    ::testing::Values(HttpCase{"TinyproxyOpen", &Proxies::tinyOpen, "", "", 0},
                      HttpCase{"TinyproxyOpenIgnoresCredentials", &Proxies::tinyOpen, kHttpUser,
                               kHttpPassword, 0},
                      HttpCase{"TinyproxyBasic", &Proxies::tinyBasic, kHttpUser, kHttpPassword, 1},
                      HttpCase{"TinyproxyBasicWrongPassword", &Proxies::tinyBasic, kHttpUser, "wrong", -1},
                      HttpCase{"SquidOpen", &Proxies::squidOpen, "", "", 0},
                      HttpCase{"SquidBasic", &Proxies::squidBasic, kHttpUser, kHttpPassword, 1},
                      HttpCase{"SquidBasicWrongPassword", &Proxies::squidBasic, kHttpUser, "wrong", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The requests a scripted proxy logged during one call, grouped by connection in order.
std::vector<std::vector<PeerLine>> Connections(const std::vector<std::string>& lines, size_t from) {
    std::vector<std::vector<PeerLine>> out;
    // Maps a connection's number to its place in the result, so groups stand in the order of their
    // first line. Lines of connections 4, 5, 4 give two groups: the first with two lines, the
    // second with one. A connection that was only accepted gets no group.
    std::map<int, size_t> index;
    for (size_t i = from; i < lines.size(); ++i) {
        PeerLine l = ParsePeerLine(lines[i]);
        if (l.kind == "accepted") continue;
        auto it = index.find(l.conn);
        if (it == index.end()) {
            // The size is read before the new group is appended, so it is the index that group is
            // about to get.
            it = index.emplace(l.conn, out.size()).first;
            out.emplace_back();
        }
        out[it->second].push_back(l);
    }
    return out;
}

std::vector<std::string> Requests(const std::vector<PeerLine>& conn) {
    std::vector<std::string> r;
    for (const PeerLine& l : conn)
        if (l.kind == "request") r.push_back(FromHex(l.value));
    // Requests contain line breaks and the log holds one entry per line, so they are logged as
    // hex.
    return r;
}

// The digits of 1200 contain "200", so a check that merely searched the reply for 200 would take
// this refusal for an open tunnel.
TEST_F(ProxyPeer, ContentLength1200IsNotASuccess) {
    REQUIRE_UP(p.len1200);
    const size_t from = p.PeerLog(p.len1200).size();
    uint32_t scheme = 99;
    const int before = OpenDescriptors();
    EXPECT_EQ(HttpCreateProxyChannel("127.0.0.1", p.len1200.port, kHttpUser, kHttpPassword, "127.0.0.1", 4000,
                                     scheme),
              -1);
    EXPECT_EQ(OpenDescriptors(), before);
    // The CONNECT, then the probe; the reply names no scheme, so no credentials went out.
    auto conns = Connections(p.PeerLog(p.len1200), from);
    // Fatal on purpose, because the two lines below index both groups.
    ASSERT_EQ(conns.size(), 2u);
    auto first = Requests(conns[0]);
    auto second = Requests(conns[1]);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Comparing the whole text, not parts of it, is what shows that the user and password given to
    // the call do not appear in either request.
    EXPECT_EQ(first[0], "CONNECT 127.0.0.1:4000 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(second[0],
              "GET http://127.0.0.1:4000/httpproxy.ack HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nAccept: */*\r\n"
              "Content-Type: text/html\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\n\r\n");
}

TEST_F(ProxyPeer, ProbeRequestWhenConnectIsRefused) {
    REQUIRE_UP(p.probe);
    REQUIRE_UP(p.echo);
    uint32_t scheme = 99;
    Fd fd(HttpCreateProxyChannel("127.0.0.1", p.probe.port, "", "", "127.0.0.1", p.echo.port, scheme));
    ASSERT_GE(fd.get(), 0);
    // A refused CONNECT followed by an accepted probe still counts as a tunnel without
    // authentication.
    EXPECT_EQ(scheme, 0u);
    // The probe's answer, body included, is not part of the tunnel.
    EXPECT_EQ(EchoThrough(fd.get(), "after the probe"), "after the probe");
}

// The type-1 message the proxy received: signature, type 1, flags 0xB207, an empty domain,
// and the upper-cased host name (at most 50 bytes) as workstation at offset 32.
std::string ExpectedNegotiate() {
    char host[256] = {};
    // One byte less than the zero-filled buffer, so the name stays terminated even if it is cut
    // off.
    gethostname(host, sizeof host - 1);
    std::string w(host);
    if (w.size() > 50) w.resize(50);
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The explicit lengths are needed because these texts contain zero bytes; built from the bare
    // literal, the signature would stop after 7 bytes instead of 8.
    std::string m("NTLMSSP\0", 8);
    m += std::string("\x01\x00\x00\x00", 4);
    m += std::string("\x07\xB2\x00\x00", 4);
    m += std::string(8, '\0');
    // Length and maximum length are 16-bit little-endian fields. The name has at most 50 bytes, so
    // the low byte holds it and the high byte is zero.
    m += static_cast<char>(w.size());
    m += '\0';
    m += static_cast<char>(w.size());
    m += '\0';
    // 0x20 is 32, the size of everything before the name: signature 8, type 4, flags 4, domain
    // field 8, workstation field 8.
    m += std::string("\x20\x00\x00\x00", 4);
    return m + w;
}

TEST_F(ProxyPeer, NtlmAuthenticatesWithAnNtlmV2Response) {
    REQUIRE_UP(p.ntlm);
    REQUIRE_UP(p.echo);
    const size_t from = p.PeerLog(p.ntlm).size();
    uint32_t scheme = 99;
    Fd fd(HttpCreateProxyChannel("127.0.0.1", p.ntlm.port, kHttpUser, kHttpPassword, "127.0.0.1", p.echo.port,
                                 scheme));
    ASSERT_GE(fd.get(), 0);
    EXPECT_EQ(scheme, 2u);
    EXPECT_EQ(EchoThrough(fd.get(), "through ntlm"), "through ntlm");

    auto conns = Connections(p.PeerLog(p.ntlm), from);
    ASSERT_EQ(conns.size(), 2u);
    // First connection: the plain CONNECT, no credentials.
    auto first = Requests(conns[0]);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].find("Proxy-Authorization"), std::string::npos);
    // Second connection: exactly two CONNECTs, type 1 then type 3; impacket's verdict on the
    // NTLMv2 response; never Basic, although the proxy offered it too.
    auto second = Requests(conns[1]);
    // Both messages must travel on one connection, as NTLM ties its challenge to the connection it
    // was sent on.
    ASSERT_EQ(second.size(), 2u);
    for (const std::string& r : second) {
        // A search backwards that may only match at position 0 is a test for the beginning of the
        // text.
        EXPECT_EQ(r.rfind("CONNECT 127.0.0.1:" + std::to_string(p.echo.port) + " HTTP/1.1\r\n", 0), 0u) << r;
        EXPECT_NE(r.find("\r\nProxy-Authorization: NTLM "), std::string::npos) << r;
    }
    // Keeps the last value of each kind. That suits entries logged once; the two requests share a
    // kind, which is why they are taken from the list above instead.
    std::map<std::string, std::string> seen;
    for (const PeerLine& l : conns[1]) seen[l.kind] = l.value;
    // The index operator yields "" for a kind that was never logged, so a missing entry shows up
    // as a failed comparison.
    EXPECT_EQ(FromHex(seen["type1"]), ExpectedNegotiate());
    EXPECT_EQ(seen["verdict"], "ok");
    // Both names arrive in UTF-16LE, 6 characters as 12 bytes and 8 as 16. The call was given no
    // domain, so the one seen here was taken from the proxy's challenge.
    EXPECT_EQ(FromHex(seen["user"]), std::string("k\0v\0u\0s\0e\0r\0", 12));
    EXPECT_EQ(FromHex(seen["domain"]), std::string("K\0V\0D\0O\0M\0A\0I\0N\0", 16));
    EXPECT_EQ(seen.count("basic"), 0u);
}

TEST_F(ProxyPeer, NtlmWithAWrongPasswordFails) {
    REQUIRE_UP(p.ntlm);
    const size_t from = p.PeerLog(p.ntlm).size();
    uint32_t scheme = 99;
    EXPECT_EQ(HttpCreateProxyChannel("127.0.0.1", p.ntlm.port, kHttpUser, "wrong", "127.0.0.1", 4000, scheme),
              -1);
    auto conns = Connections(p.PeerLog(p.ntlm), from);
    // Two connections in all: after the NTLM answer is rejected, no further connection is opened
    // for another try.
    ASSERT_EQ(conns.size(), 2u);
    std::map<std::string, std::string> seen;
    for (const PeerLine& l : conns[1]) seen[l.kind] = l.value;
    // The verdict names the proof, so the message was well formed and only the password made the
    // difference.
    EXPECT_EQ(seen["verdict"], "bad:NTLMv2_proof");
}

// ---- Time-outs: a proxy that accepts and never answers.
TEST_F(ProxyPeer, EveryHandshakeGivesUpAfterItsTimeOut) {
    REQUIRE_UP(p.silent);
    WNET_NETWORK::ProxyTimings timings;
    // Only this limit is shortened; the other timings keep their defaults.
    timings.replyTimeoutMs = 300;
    WNET_NETWORK::SetProxyTimings(timings);
    // The timings are not tied to a channel and would carry over into later tests. Restoring them
    // in a destructor also covers a test that is left early.
    struct Restore {
        ~Restore() { WNET_NETWORK::SetProxyTimings(WNET_NETWORK::ProxyTimings{}); }
    } restore;
    const uint16_t port = p.silent.port;
    // The four calls take different arguments, so each is wrapped to look like a function that
    // returns a descriptor or -1. The captures are references to locals, which is fine as the
    // calls are made within this test.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"socks4", [&] { return Sock4CreateProxyChannel("127.0.0.1", port, "127.0.0.1", 4000); }},
        {"socks5", [&] { return Sock5CreateTcpProxyChannel("127.0.0.1", port, "", "", "127.0.0.1", 4000); }},
        {"socks5 udp",
         [&] {
             char relay[16];
             uint16_t relayPort = 0;
             return Sock5CreateUdpProxyChannel(4000, "127.0.0.1", port, "", "", relay, relayPort);
         }},
        {"http",
         [&] {
             uint32_t scheme = 0;
             return HttpCreateProxyChannel("127.0.0.1", port, "", "", "127.0.0.1", 4000, scheme);
         }},
    };
    for (const auto& [name, call] : calls) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(call(), -1) << name;
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        // The lower bound shows that the call really waited for a reply and did not fail at once,
        // for example on a refused connection; 50 ms below the limit leave room for clock
        // rounding. The upper bound is ten times the limit, for slow machines.
        EXPECT_GE(took, 250) << name;
        EXPECT_LT(took, 3000) << name;
    }
}

// ---- The socket layer through each kind of proxy.
struct LayerCase {
    const char* name;
    uint32_t type;
    // Separate from the daemon, so that one case can give the proxy as "localhost" and have the
    // layer resolve it.
    const char* host;
    Daemon Proxies::*proxy;
    const char* user;
    const char* password;
    friend void PrintTo(const LayerCase& c, std::ostream* os) { *os << c.name; }
};

class LayerThroughProxy : public ProxyPeer, public ::testing::WithParamInterface<LayerCase> {};

// Starts from a zeroed struct, so unused fields are empty. The copies are unchecked: each text and
// its terminating zero must fit its array. The port is passed in because it is known only once the
// daemon runs.
WNET_PROXY MakeProxy(const LayerCase& c, uint16_t port) {
    WNET_PROXY proxy{};
    proxy.type = c.type;
    std::strcpy(proxy.host, c.host);
    proxy.port = port;
    std::strcpy(proxy.user, c.user);
    std::strcpy(proxy.password, c.password);
    return proxy;
}

TEST_P(LayerThroughProxy, TcpConnectReachesTheEchoServer) {
    const LayerCase& c = GetParam();
    const Daemon& d = p.*(c.proxy);
    REQUIRE_UP(d);
    REQUIRE_UP(p.echo);
    StartLayer();
    WNET_PROXY proxy = MakeProxy(c, d.port);
    WNET_SetProxy(&proxy);
    WBASE_NOTIFY n = sink_.Notify();
    const uint32_t id = WNET_TCP_Connect(Loopback(), p.echo.port, 3000, &n, 0);
    ASSERT_NE(id, 0u);
    std::string text = std::string("through ") + c.name;
    ASSERT_EQ(WNET_TCP_Send(id, text.data(), static_cast<int>(text.size())), WNET_OK);
    std::string got;
    // TCP may return the echo in several pieces, so text is gathered over repeated polls until it
    // is complete or the wait gives up; the comparison afterwards then shows whatever did arrive.
    kvtest::waitFor([&] {
        std::vector<WNET_EVENT*> events = PopAll(id);
        for (WNET_EVENT* e : events)
            if (e->event == WNET_EVENT_TCP_RECV) got.append(reinterpret_cast<char*>(e->data), e->dataLen);
        // Every event is released, including those the loop above passed over because they carry
        // no received data.
        FreeAll(events);
        return got.size() >= text.size();
    });
    EXPECT_EQ(got, text);
    EXPECT_EQ(WNET_TCP_Close(id), WNET_OK);
}

TEST_P(LayerThroughProxy, TestProxyAnswers) {
    const LayerCase& c = GetParam();
    const Daemon& d = p.*(c.proxy);
    REQUIRE_UP(d);
    REQUIRE_UP(p.echo);
    StartLayer();
    char target[] = "127.0.0.1";
    WNET_PROXY proxy = MakeProxy(c, d.port);
    EXPECT_EQ(WNET_TestProxy(&proxy, target, p.echo.port), WNET_OK);
    // The same proxy with a port nobody listens on.
    proxy.port = static_cast<uint16_t>(kvtest::freeLoopbackPort());
    EXPECT_EQ(WNET_TestProxy(&proxy, target, p.echo.port), WNET_FAILED);
}

// Each kind of proxy goes through both tests above, with a real TCP stream and with
// WNET_TestProxy. The NTLM case uses the scripted proxy.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LayerThroughProxy,
    ::testing::Values(LayerCase{"Socks4", WNET_PROXY_SOCKS4, "127.0.0.1", &Proxies::danteOpen, "", ""},
                      LayerCase{"Socks5", WNET_PROXY_SOCKS5, "localhost", &Proxies::danteOpen, "", ""},
                      LayerCase{"Socks5Password", WNET_PROXY_SOCKS5, "127.0.0.1", &Proxies::danteAuth,
                                kSocksUser, kSocksPassword},
                      LayerCase{"HttpTinyproxy", WNET_PROXY_HTTP, "127.0.0.1", &Proxies::tinyOpen, "", ""},
                      LayerCase{"HttpSquidBasic", WNET_PROXY_HTTP, "127.0.0.1", &Proxies::squidBasic,
                                kHttpUser, kHttpPassword},
                      LayerCase{"HttpNtlm", WNET_PROXY_HTTP, "127.0.0.1", &Proxies::ntlm, kHttpUser,
                                kHttpPassword}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyPeer, TestProxyRefusals) {
    REQUIRE_UP(p.danteAuth);
    StartLayer();
    char target[] = "127.0.0.1";
    WNET_PROXY proxy{};
    proxy.type = WNET_PROXY_SOCKS5;
    std::strcpy(proxy.host, "127.0.0.1");
    proxy.port = p.danteAuth.port;
    std::strcpy(proxy.user, kSocksUser);
    std::strcpy(proxy.password, "wrong");
    EXPECT_EQ(WNET_TestProxy(&proxy, target, 4000), WNET_FAILED);
    proxy.type = WNET_PROXY_NONE;
    // The struct still holds the wrong password that failed a moment ago, so the type alone
    // decides: with no proxy selected, the other fields do not matter.
    EXPECT_EQ(WNET_TestProxy(&proxy, target, 4000), WNET_OK);
    // A type outside the known kinds is reported as a failed test of the proxy; only a null struct
    // counts as an invalid argument.
    proxy.type = 0x4004;
    EXPECT_EQ(WNET_TestProxy(&proxy, target, 4000), WNET_FAILED);
    EXPECT_EQ(WNET_TestProxy(nullptr, target, 4000), WNET_INVALID_ARG);
}

}  // namespace
