// Whiteboard clients against service/servers/whiteboard_server.py: the login and the bytes the
// server receives (inflated by Python's zlib), a refused login and the server's Bye, and two
// engines kept in step through the server, with a third that joins later and fetches the
// whole document in pieces. The server's document, read back with xml.etree, must equal what
// the engines hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keystone/sessionmanager/SessionManagerTestSupport.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/sync/MultiWBMsgProcessor.h"
#include "whiteboard/sync/peer/WBPeerRig.h"
#include "whiteboard/sync/WBSyncFakes.h"

namespace {

using wbpeer::Login;
using wbpeer::ServerEvent;
using wbpeer::SpinUntil;
using wbpeer::WBClient;
using wbpeer::WBServer;
using wbsynctest::Hex;

class WBSyncPeerTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services.started());
        ASSERT_TRUE(manager.started());
    }
    // Lower-case hex without spaces, as the server records bodies.
    static std::string Packed(const std::vector<uint8_t>& bytes) {
        std::string s = Hex(bytes);
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    }

    sessiontest::TestServices services{true};
    smtest::Manager manager{&services};
};

TEST_F(WBSyncPeerTest, LoginRequestBytesAndCompressionAsTheServerReadsThem) {
    WBServer server({"--codes", "4711"});
    ASSERT_TRUE(server.ready());
    wbsynctest::RecordingCallback callback;
    CMultiWBMsgProcessor processor;
    const Login login;
    wbpeer::Session session(manager.get(), server.link(), 30, [&](const SESSION_EVENT& ev) {
        if (ev.type == SESSION_EVENT_CREATED) processor.WriteLoginReq(0x01020304, login.checkCode, login.document);
        if (ev.type == SESSION_EVENT_DATA) processor.ProcessMsg(ev.data, ev.dataLen);
    });
    ASSERT_TRUE(processor.Init(&callback, manager.get(), services.memory(), session.id()));
    ASSERT_TRUE(kvtest::waitFor([&] {
        session.Pump();
        return processor.IsLoggedIn();
    }));
    EXPECT_EQ(callback.calls, std::vector<std::string>{"LoginRep 0"});
    const std::vector<ServerEvent> logins = server.received(0x1500);
    ASSERT_EQ(logins.size(), 1u);
    // id 0x1500 | 0 | 0 | user id | check code 4711 | GUID as held in memory
    EXPECT_EQ(logins[0].body, "0015000004030201671200000d0c0b0a020104030102030405060708");
    EXPECT_EQ(logins[0].flag, 0);
    EXPECT_TRUE(logins[0].accepted);

    // Bodies of 256 and 257 bytes: id, counted path, counted XML (29 bytes + the XML).
    const std::string path = "WBItem ID=1/Indicator";
    std::vector<std::vector<uint8_t>> bodies;
    for (size_t length : {256u, 257u}) {
        const std::string xml(length - 29, 'x');
        std::vector<uint8_t> body = wbsynctest::Bytes("06 15");
        wbsynctest::AppendCounted(body, path);
        wbsynctest::AppendCounted(body, xml);
        bodies.push_back(body);
        ASSERT_TRUE(processor.WriteModifyDocNode(path.c_str(), xml.c_str()));
    }
    ASSERT_TRUE(kvtest::waitFor([&] { return server.received(0x1506).size() == 2; }));
    const std::vector<ServerEvent> modifies = server.received(0x1506);
    EXPECT_EQ(modifies[0].flag, 0);
    EXPECT_EQ(modifies[0].body, Packed(bodies[0]));
    EXPECT_EQ(modifies[1].flag, 1);
    EXPECT_EQ(modifies[1].body, Packed(bodies[1]));
}

TEST_F(WBSyncPeerTest, ARefusedLoginAndTheServersBye) {
    WBServer server({"--codes", "1,2", "--refuse-result", "9"});
    ASSERT_TRUE(server.ready());
    Login refused;
    refused.checkCode = 3;
    WBClient a(manager.get(), services.memory(), server.link(), refused);
    ASSERT_TRUE(SpinUntil({&a}, [&] { return a.sync().GetWBServerStatus() != 0; }));
    EXPECT_EQ(a.sync().GetWBServerStatus(), CWBDocSync::kEventLoginRefused);
    EXPECT_FALSE(a.sync().IsWBLogin());
    ASSERT_EQ(server.received(0x1500).size(), 1u);
    EXPECT_FALSE(server.received(0x1500)[0].accepted);
    // Nothing further goes out without a login.
    a.sync().RequestCloseAllWB();

    Login accepted;
    accepted.checkCode = 2;
    WBClient b(manager.get(), services.memory(), server.link(), accepted);
    ASSERT_TRUE(SpinUntil({&b}, [&] { return b.sync().IsWBLogin(); }));
    EXPECT_EQ(b.sync().GetWBServerStatus(), CWBDocSync::kStatusLoggedIn);
    // The login fetched the (empty) document.
    ASSERT_TRUE(SpinUntil({&b}, [&] { return server.received(0x1503).size() == 1; }));
    EXPECT_TRUE(server.received(0x1504).empty());

    // The server says Bye on B's session.
    std::string answer;
    for (const ServerEvent& e : server.received(0x1500))
        if (e.accepted) answer = server.control("{\"bye\": " + std::to_string(e.session) + "}");
    EXPECT_NE(answer.find("\"ok\": true"), std::string::npos) << answer;
    ASSERT_TRUE(SpinUntil({&b}, [&] { return !b.sync().IsWBLogin(); }));
    EXPECT_EQ(b.sync().GetWBServerStatus(), CWBDocSync::kEventClosed);
}

TEST_F(WBSyncPeerTest, TwoEnginesStayInStepAndALateJoinerFetchesEverything) {
    // Pieces of 300 bytes: the late joiner's document arrives in many of them.
    WBServer server({"--piece-size", "300"});
    ASSERT_TRUE(server.ready());
    const Login login;
    WBClient a(manager.get(), services.memory(), server.link(), login);
    WBClient b(manager.get(), services.memory(), server.link(), login);
    const std::vector<WBClient*> both{&a, &b};
    ASSERT_TRUE(SpinUntil(both, [&] { return a.sync().IsWBLogin() && b.sync().IsWBLogin(); }));
    // Both fetched the document before drawing anything.
    ASSERT_TRUE(SpinUntil(both, [&] { return server.received(0x1503).size() == 2; }));

    // A opens board 7: B opens it too and makes it active.
    a.delegate().ids = {7, 8};
    ASSERT_EQ(a.board().OpenLocalWB(nullptr), 7);
    ASSERT_TRUE(SpinUntil(both, [&] { return b.View(7) != nullptr && b.board().GetActiveWB() == 7; }));

    // A pen stroke and a red marker stroke by A reach B with the same points, width, colour and kind.
    a.board().SetDrawTool(KVToolPen);
    a.board().SetLineWidth(6);
    wbtest::HeadlessView* pageView = a.View(7)->Cur();
    pageView->OnMouseDown(100, 100);
    pageView->OnMouseMove(150, 180);
    pageView->OnMouseUp(200, 260);
    a.board().SetDrawTool(KVToolMarker);
    a.board().SetColorRgba(255, 0, 0, 255);
    pageView = a.View(7)->Cur();
    pageView->OnMouseDown(300, 300);
    pageView->OnMouseUp(320, 330);
    korvani::IPage* pageA = a.View(7)->GetDoc()->GetPage(0);
    ASSERT_EQ(pageA->GetDrawObjects(), 2);
    ASSERT_TRUE(SpinUntil(both, [&] {
        korvani::IDoc* doc = b.View(7) ? b.View(7)->GetDoc() : nullptr;
        return doc && doc->GetPage(0) && doc->GetPage(0)->GetDrawObjects() == 2;
    }));
    korvani::IPage* pageB = b.View(7)->GetDoc()->GetPage(0);
    for (int i = 0; i < 2; ++i) {
        korvani::IDrawObject* at = pageA->GetDrawObjectIndex(i);
        korvani::IDrawObject* got = pageB->GetDrawObject(at->GetObjectId());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->GetObjectType(), at->GetObjectType());
        EXPECT_EQ(got->GetLineWidth(), at->GetLineWidth());
        EXPECT_EQ(got->GetColorRgba(), at->GetColorRgba());
        EXPECT_EQ(got->GetLineStyle(), at->GetLineStyle());
        EXPECT_EQ(std::vector<korvani::Point_t>(got->GetData()->begin(), got->GetData()->end()),
                  std::vector<korvani::Point_t>(at->GetData()->begin(), at->GetData()->end()));
    }
    EXPECT_EQ(pageB->GetDrawObjectIndex(1)->GetObjectType(), 3);

    // Zoom and scroll of A are relayed.
    a.board().SetZoom(7, 150);
    a.board().PostNotifyMessage(7, korvani::WBNotifyScroll, 1200, 3400);
    // (B's view took the board's own scroll position, 0 and 0, when the board arrived.)
    const std::pair<int, int> scrolled{1200, 3400};
    ASSERT_TRUE(SpinUntil(both, [&] {
        const auto& scrolls = b.View(7)->netScrolls;
        return b.View(7)->GetZoom() == 150 && !scrolls.empty() && scrolls.back() == scrolled;
    }));

    // An erase at A removes the pen stroke at B.
    const int penId = pageA->GetDrawObjectIndex(0)->GetObjectId();
    a.board().SetDrawTool(KVToolErase);
    a.View(7)->Cur()->OnMouseDown(150, 180);
    a.View(7)->Cur()->OnMouseUp(150, 180);
    ASSERT_EQ(pageA->GetDrawObjects(), 1);
    ASSERT_TRUE(SpinUntil(both, [&] { return pageB->GetDrawObjects() == 1; }));
    EXPECT_EQ(pageB->GetDrawObject(penId), nullptr);

    // A second board with a stroke; then the server's document is what both engines hold.
    ASSERT_EQ(a.board().OpenLocalWB(nullptr), 8);
    a.board().SetDrawTool(KVToolPen);
    a.View(8)->Cur()->OnMouseDown(10, 20);
    a.View(8)->Cur()->OnMouseMove(30, 40);
    a.View(8)->Cur()->OnMouseUp(50, 60);
    a.board().SetActiveWB(7);
    ASSERT_TRUE(SpinUntil(both, [&] {
        return b.View(8) && b.View(8)->GetDoc()->GetPage(0)->GetDrawObjects() == 1 && b.board().GetActiveWB() == 7;
    }));
    const std::string stored = server.summary(login.document);
    EXPECT_EQ(a.Summary(), stored);
    EXPECT_EQ(b.Summary(), stored);
    EXPECT_NE(stored.find("board 8 1 800x1024"), std::string::npos) << stored;

    // C joins later and receives every board, page and stroke and the active board.
    WBClient c(manager.get(), services.memory(), server.link(), login);
    ASSERT_TRUE(SpinUntil({&a, &b, &c}, [&] { return c.Summary() == stored; })) << c.Summary() << "\n" << stored;
    EXPECT_GT(server.events().size(), 0u);
    size_t pieces = 0;
    for (const ServerEvent& e : server.events())
        if (e.event == "sent" && e.id == 0x1513) ++pieces;
    EXPECT_GT(pieces, 4u);

    // A closes board 8: it goes from B, C and the server's document.
    a.board().CloseWB(8);
    ASSERT_TRUE(SpinUntil({&a, &b, &c}, [&] { return !b.View(8) && !c.View(8); }));
    EXPECT_EQ(server.summary(login.document).find("board 8"), std::string::npos);
}

}  // namespace
