// Address lists come from configuration files and from servers ("TCP:host:port;UDP:..."),
// interface lists from the same files ("10.0.0.7;host.example"). Whatever the text:
//  - the server parser keeps only items of an accepted protocol with a port of 1 to 65535
//    and an address (literal, or a name the resolver knew), each server once;
//  - sorting the candidates, whatever their figures, keeps exactly the same candidates;
//  - the interface list takes, drops or replaces entries as asked and hands out a text that
//    ends inside the buffer it was given.
//
// Input: accept(1) flags(1) mode(1) room(1) text. Accept bits 0-2 are the protocols asked
// for (TCP, UDP, HTTP); flags bit 0 sorts UDP first, bit 1 configures a proxy (names after
// the first item are then left to it); mode is the interface list's operation; room the
// size of the buffer the interface list is read into. Names ending in ".test" resolve
// (to an address made from the name), others do not; no resolver is ever asked.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FakeServices.h"
#include "keystone/baselib/WElementAllocator.h"
#include "keystone/framework/IPConfig.h"
#include "keystone/sessionmanager/MsgWriter.h"
#include "keystone/sessionmanager/ServerSelector.h"

namespace {

using namespace SESSIONMGR;

[[noreturn]] void Fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

bool Resolve(const char* name, uint32_t& ip) {
    const size_t n = std::strlen(name);
    if (n < 5 || std::strcmp(name + n - 5, ".test") != 0) return false;
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < n; ++i) hash = (hash ^ uint8_t(name[i])) * 16777619u;
    ip = htonl(0x0A000000u | (hash & 0x00FFFFFFu));
    return true;
}

struct Rig {
    fuzzsession::FakeServices services;
    CMsgWriter writer;
    WBASELIB::WElementAllocator<WBASE_MSG> messages{10};
    CServerSelector selector;
    Rig() {
        writer.Init(&services.network(), services.memory());
        if (!selector.Init(&services.network(), &writer, &messages)) std::abort();
        selector.GetDomainCache().SetResolver(&Resolve);
    }
};

void CheckServers(Rig& rig, const std::string& text, uint32_t accept, uint8_t flags) {
    WNET_PROXY proxy{};
    proxy.type = (flags & 2) ? WNET_PROXY_SOCKS5 : WNET_PROXY_NONE;
    rig.services.network().SetProxy(&proxy);
    std::vector<ServerAddrItem> items;
    const bool any = rig.selector.ParseServerAddr(text.c_str(), items, accept);
    if (any != !items.empty()) Fail("the parser's answer and its items disagree");
    for (size_t i = 0; i < items.size(); ++i) {
        const ServerAddrItem& a = items[i];
        if (a.port == 0) Fail("an item without a port");
        if (a.addrType != SERVER_ADDR_TCP && a.addrType != SERVER_ADDR_UDP && a.addrType != SERVER_ADDR_HTTP)
            Fail("an item of no protocol");
        if (!(a.addrType & accept)) Fail("an item of a protocol not asked for");
        if (a.ip == 0 || a.ip == 0xFFFFFFFFu) Fail("an item without an address");
        for (size_t j = 0; j < i; ++j)
            if (items[j].SameServer(a)) Fail("a server listed twice");
    }
    // Figures of every kind, then a sort that must neither lose nor make a candidate.
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t h = items[i].ip * 2654435761u + items[i].port;
        items[i].ping = (h & 7) == 0 ? kPingNotMeasured : h % 3000;
        items[i].preferred = (h >> 3) % 5 == 0;
        items[i].bAbleConnected = (h >> 5) % 4 != 0;
    }
    std::vector<ServerAddrItem> sorted = items;
    CServerSelector::SortItems(sorted, (flags & 1) ? kSortUdpFirst : kSortTcpFirst);
    if (sorted.size() != items.size()) Fail("sorting changed the number of candidates");
    for (const ServerAddrItem& a : items) {
        const bool kept = std::any_of(sorted.begin(), sorted.end(), [&](const ServerAddrItem& b) {
            return b.SameServer(a) && b.ping == a.ping && b.preferred == a.preferred && b.domain == a.domain;
        });
        if (!kept) Fail("sorting lost a candidate");
    }
}

void CheckInterfaces(const std::string& text, uint8_t mode, uint8_t room) {
    auto* config = new CIPConfig(nullptr, nullptr);
    config->NonDelegatingAddRef();
    config->SetIPList("10.1.2.3;host.example;10.1.2.3x", 3);
    config->SetIPList(text.c_str(), int32_t(mode % 5));
    // One sentinel byte past the room shows a write beyond it.
    std::vector<char> out(size_t(room) + 1, '#');
    if (config->GetIPList(out.data(), room) != S_OK) Fail("reading the list failed");
    if (out[room] != '#') Fail("the list was written past its buffer");
    if (room > 0 && std::memchr(out.data(), '\0', room) == nullptr) Fail("the list text does not end");
    config->NonDelegatingRelease();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig();
    if (size < 4) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    CheckServers(*rig, text, data[0] & 7u, data[1]);
    CheckInterfaces(text, data[2], data[3]);
    return 0;
}
