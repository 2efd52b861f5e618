// VNC-MP over a real session to service/servers/vncmp_server.py, which plays the sharing server
// with an implementation of its own: it checks the login fields and answers with a scripted
// result, and echoes every chunk back cut into fragments of its own size.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "appshare/support/SharingServerProcess.h"
#include "appshare/support/VncMpSessionOwner.h"
#include "appshare/support/SessionManagerRig.h"

namespace {

using std::chrono::milliseconds;

const _GUID kGuid = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
// kGuid in memory order, as the server is told to expect it.
const char* const kGuidHex = "0d0c0b0a121114132122232425262728";
constexpr uint32_t kUser = 1002, kRemoteUser = 77, kCheck = 0xC0DE1234;
constexpr uint16_t kApp = 0x0603;

// The server with the login fields the tests expect.
class SharingServer : public kvtest::SharingServerProcess {
public:
    explicit SharingServer(std::vector<std::string> extra = {})
        : kvtest::SharingServerProcess(withLogin(std::move(extra))) {}

private:
    static std::vector<std::string> withLogin(std::vector<std::string> extra) {
        std::vector<std::string> argv = {"--guid",        kGuidHex,
                                         "--user",        std::to_string(kUser),
                                         "--remote-user", std::to_string(kRemoteUser),
                                         "--check",       std::to_string(kCheck)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
};

using VncMpPeer = kvtest::SessionManagerTest;

TEST_F(VncMpPeer, LoginFieldsAreCheckedAndAnswered) {
    SharingServer server({"--host-result", "0", "--view-result", "3", "--no-echo"});
    ASSERT_FALSE(server.link().empty());
    kvtest::VncMpSessionOwner owner(sm, services.memory(), CVncMPMsgProcessor::kHostReassemblyCapacity);
    ASSERT_TRUE(owner.Open(server.link(), kApp, milliseconds(10000)));

    owner.Run([](CVncMPMsgProcessor& p) {
        EXPECT_EQ(p.WriteHostReq(kGuid, kUser, kCheck), S_OK);
        EXPECT_EQ(p.WriteViewReq(kGuid, kUser, kRemoteUser, kCheck), S_OK);
        EXPECT_EQ(p.WriteHostReq(kGuid, kUser, kCheck + 1), S_OK);  // a wrong check code
    });
    ASSERT_TRUE(owner.WaitFor([&] { return owner.replies.size() >= 3; }, milliseconds(10000)));
    ASSERT_EQ(owner.replies.size(), 3u);
    EXPECT_EQ(owner.replies[0].kind, "HostRep");
    EXPECT_EQ(owner.replies[0].result, 0);
    EXPECT_EQ(owner.replies[0].guid, kGuid);
    EXPECT_EQ(owner.replies[0].id1, kUser);
    EXPECT_EQ(owner.replies[1].kind, "ViewRep");
    EXPECT_EQ(owner.replies[1].result, 3);
    EXPECT_EQ(owner.replies[1].id1, kUser);
    EXPECT_EQ(owner.replies[1].id2, kRemoteUser);
    EXPECT_EQ(owner.replies[2].result, 1);

    // The stop's Bye messages come from this thread while the owner's thread writes data.
    const std::vector<uint8_t> chunk(4u << 20, 0x5A);
    owner.Post([&](CVncMPMsgProcessor& p) { p.WriteData(chunk.data(), uint32_t(chunk.size())); });
    // A session whose send window the data fills answers "would block" and drops them.
    const HRESULT hostBye = owner.processor().WriteHostBye(kGuid, kUser);
    const HRESULT viewBye = owner.processor().WriteViewBye(kGuid, kUser, kRemoteUser);
    EXPECT_TRUE(hostBye == S_OK || hostBye == E_PENDING) << hostBye;
    EXPECT_TRUE(viewBye == S_OK || viewBye == E_PENDING) << viewBye;
    ASSERT_TRUE(
        kvtest::waitFor([&] { return server.Events("chunk").size() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(kvtest::jsonNumber(server.Events("chunk")[0], "len", -1), 4 << 20);
    // After the data, once more from this thread, with the window free again.
    ASSERT_TRUE(kvtest::waitFor([&] { return owner.processor().WriteHostBye(kGuid, kUser + 1) == S_OK; },
                                std::chrono::seconds(10)));
    EXPECT_EQ(owner.processor().WriteViewBye(kGuid, kUser, kRemoteUser), S_OK);
    ASSERT_TRUE(kvtest::waitFor([&] { return server.Events("viewbye").size() == 1u + (viewBye == S_OK); },
                                std::chrono::seconds(10)));

    const auto hostReqs = server.Events("hostreq");
    ASSERT_EQ(hostReqs.size(), 2u);
    EXPECT_EQ(kvtest::jsonField(hostReqs[0], "guid"), kGuidHex);
    EXPECT_EQ(kvtest::jsonNumber(hostReqs[0], "user", -1), kUser);
    EXPECT_EQ(kvtest::jsonNumber(hostReqs[0], "check", -1), kCheck);
    EXPECT_EQ(kvtest::jsonField(hostReqs[0], "match"), "true");
    EXPECT_EQ(kvtest::jsonField(hostReqs[1], "match"), "false");
    EXPECT_EQ(kvtest::jsonField(server.Events("viewreq").at(0), "match"), "true");
    const auto hostByes = server.Events("hostbye");
    ASSERT_EQ(hostByes.size(), 1u + (hostBye == S_OK));
    EXPECT_EQ(kvtest::jsonNumber(hostByes.back(), "user", -1), kUser + 1);
    EXPECT_EQ(kvtest::jsonField(hostByes.back(), "guid"), kGuidHex);
    EXPECT_EQ(kvtest::jsonNumber(server.Events("viewbye").back(), "remote", -1), kRemoteUser);
}

TEST_F(VncMpPeer, ChunksComeBackEqualThroughFragmentsOfTheServersSize) {
    SharingServer server;
    ASSERT_FALSE(server.link().empty());
    kvtest::VncMpSessionOwner owner(sm, services.memory(), CVncMPMsgProcessor::kViewReassemblyCapacity);
    ASSERT_TRUE(owner.Open(server.link(), kApp, milliseconds(10000)));

    const std::vector<uint32_t> sizes = {1, 64512, 64513, 4u << 20};
    std::mt19937 random(36);
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t n : sizes) {
        std::vector<uint8_t> chunk(n);
        for (uint8_t& b : chunk) b = uint8_t(random());
        sent.push_back(std::move(chunk));
    }
    owner.Run([&](CVncMPMsgProcessor& p) {
        for (const auto& chunk : sent) p.WriteData(chunk.data(), uint32_t(chunk.size()));
    });
    ASSERT_TRUE(owner.WaitFor([&] { return owner.chunks.size() >= sizes.size(); }, milliseconds(30000)));
    ASSERT_EQ(owner.chunks.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(owner.chunks[i] == sent[i]) << "chunk " << i;

    // Our fragments as the server took them, and its own on the way back.
    const auto chunks = server.Events("chunk");
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_NE(chunks[2].find("\"sizes\": [64512, 1]"), std::string::npos) << chunks[2];
    const auto echoes = server.Events("echo");
    ASSERT_EQ(echoes.size(), 4u);
    EXPECT_EQ(kvtest::jsonNumber(echoes[2], "fragments", -1), 65);   // 1000-byte fragments
    EXPECT_EQ(kvtest::jsonNumber(echoes[3], "fragments", -1), 255);  // 16449-byte ones
    EXPECT_TRUE(server.Events("bad").empty());
}

}  // namespace
