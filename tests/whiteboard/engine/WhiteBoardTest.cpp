// The engine root with headless views, a recording network and a scripted delegate: opening,
// closing and saving boards, the pen and tool every board receives, notify routing, the
// server's changes, and the engine going away before its views.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "HeadlessViews.h"
#include "support/RecordingFrameLog.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"

namespace {

using wbtest::HeadlessContainerView;
using wbtest::Notify;

// Runs the real engine between a scripted delegate, which makes the views and hands out ids, and a
// recording network. Two directions are told apart throughout: local calls change the boards and
// may send a request, while the Response calls apply a change that came from the server and must
// send nothing back. Tests therefore check the views' and pages' state together with
// network.calls. The delegate keeps the views of closed boards too, so they can still be
// inspected. The lifetime tests build their own engine, so that they can choose whether it or its
// views go first.
class WhiteBoardTest : public testing::Test {
protected:
    void SetUp() override {
        board.Initialized(&delegate, nullptr, 1280, 720);
        board.SetRequestNetWork(&network);
    }

    HeadlessContainerView* ViewOf(int wbId) {
        // Searches the delegate's views, not the engine's boards, so a closed board is still found
        // by the id in its document. Null means that no view has such a document.
        for (auto& v : delegate.views)
            if (v->GetDoc() && v->GetDoc()->GetWBId() == wbId) return v.get();
        return nullptr;
    }

    // Declared before the board: the views outlive it, as they do in the parent widget.
    wbtest::ScriptedDelegate delegate;
    // Members are destroyed in reverse order: the board goes first, then the network and the
    // delegate it was given.
    wbtest::RecordingNetwork network;
    CKVWhiteBoard board;
};

TEST_F(WhiteBoardTest, OpenLocalAsksAgainForAnIdAlreadyOpen) {
    // The first call takes 7. The second is offered 7 again, finds it open, asks once more and
    // takes 9, which makes three requests for two boards.
    delegate.ids = {7, 7, 9};
    EXPECT_EQ(board.OpenLocalWB(L"ignored"), 7);
    EXPECT_EQ(board.OpenLocalWB(nullptr), 9);
    EXPECT_EQ(delegate.idRequests, 3);
    EXPECT_EQ(board.GetWBCount(), 2);
    EXPECT_EQ(board.GetActiveWB(), 9);
}

TEST_F(WhiteBoardTest, OpenLocalGivesFullRightsAnnouncesTheBoardAndMakesOnePage) {
    // Set to view-only beforehand to show that a local board ignores the engine's mode and gets
    // full access.
    board.SetAccessMode(korvani::WBAccessView);
    board.SetDrawTool(KVToolPen);
    board.SetFillMode(true);
    delegate.ids = {5};
    ASSERT_EQ(board.OpenLocalWB(nullptr), 5);

    HeadlessContainerView* view = delegate.View(0);
    EXPECT_EQ(view->Access(), korvani::WBAccessFull);
    // The board must be announced before it is made active, and the page made with it sends no
    // request of its own.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"AddWB", "ActiveWB 5"}));
    EXPECT_EQ(network.addedViews, (std::vector<korvani::IContainerView*>{view}));
    ASSERT_EQ(board.GetWBPageCount(5), 1);
    korvani::IPage* page = view->GetDoc()->GetPage(0);
    EXPECT_EQ(page->GetWidth(), 800);
    EXPECT_EQ(page->GetHeight(), 1024);
    EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessFull);
    EXPECT_EQ(page->GetCurDrawTool(), KVToolPen);
    EXPECT_EQ(std::wstring(view->GetDoc()->GetTitleName()), L"NewWhiteBoard");
    // The board's pen reaches the page; fill is always off on a new board.
    EXPECT_EQ(page->GetLineWidth(), 2);
    // Packed with red in the highest byte and alpha in the lowest, so this is opaque black.
    EXPECT_EQ(page->GetColorRgba(), 0x000000FFu);
    EXPECT_FALSE(page->GetFillMode());
    EXPECT_FALSE(view->GetFillMode());
    EXPECT_TRUE(view->active);
    EXPECT_EQ(view->Cur()->width, 800);
    EXPECT_EQ(view->Cur()->GetPage(), page);
    EXPECT_EQ(delegate.drivers, 1);
}

TEST_F(WhiteBoardTest, OpenRemoteTakesTheBoardsAccessModeAndSendsNothing) {
    board.SetAccessMode(korvani::WBAccessDraw);
    EXPECT_EQ(board.OpenRemoteWB(42), 42);
    EXPECT_EQ(delegate.View(0)->Access(), korvani::WBAccessDraw);
    // A remote board also starts with a page, and the mode reaches that page as well as the
    // container.
    EXPECT_EQ(delegate.View(0)->GetDoc()->GetPage(0)->GetAccessMode(), korvani::WBAccessDraw);
    EXPECT_TRUE(network.calls.empty());
    EXPECT_EQ(delegate.idRequests, 0);
    EXPECT_EQ(board.GetActiveWB(), 42);
}

TEST(WhiteBoardNoDelegateTest, OpenFailsButTheRemoteIdIsAlreadyActive) {
    CKVWhiteBoard board;
    EXPECT_EQ(board.OpenLocalWB(nullptr), -1);
    EXPECT_EQ(board.GetActiveWB(), -1);
    // The remote id is known from the call and becomes active before the view is found to be
    // impossible to make. The local path has no id at that point, so the active id stays -1.
    EXPECT_EQ(board.OpenRemoteWB(3), -1);
    EXPECT_EQ(board.GetActiveWB(), 3);
    EXPECT_EQ(board.GetWBCount(), 0);
}

TEST_F(WhiteBoardTest, SaveWithoutPathUsesFolderAndTitleOfThatBoard) {
    board.SetWBSaveDir(L"/tmp/boards");
    delegate.ids = {1};
    board.OpenLocalWB(nullptr);
    // Opening a second board makes it active, so the save of board 1 below shows that the id given
    // counts, not the active board.
    board.OpenRemoteWB(2);  // now the active one
    ASSERT_EQ(board.GetActiveWB(), 2);

    EXPECT_TRUE(board.SaveWB(1, nullptr));
    EXPECT_TRUE(board.SaveWB(2, L"/elsewhere/b.png"));
    EXPECT_TRUE(board.SaveActiveWB());
    // With no path, the name is folder, slash and title. Both boards carry the same default title,
    // so their paths are equal and only the list of documents tells them apart.
    EXPECT_EQ(delegate.savedPaths,
              (std::vector<std::wstring>{L"/tmp/boards/NewWhiteBoard", L"/elsewhere/b.png",
                                         L"/tmp/boards/NewWhiteBoard"}));
    EXPECT_EQ(delegate.savedDocs,
              (std::vector<korvani::IDoc*>{ViewOf(1)->GetDoc(), ViewOf(2)->GetDoc(), ViewOf(2)->GetDoc()}));
    delegate.saveResult = false;
    EXPECT_FALSE(board.SaveWB(1, nullptr));
    EXPECT_FALSE(board.SaveWB(99, nullptr));
    // Three saves above plus the refused one make four. The unknown id 99 fails before the
    // delegate is asked.
    EXPECT_EQ(delegate.savedPaths.size(), 4u);
}

// Each message type a tool posts, with the request it becomes when there is a network.
struct RouteCase {
    int type;
    int64_t p2;
    const char* request;  // null: goes on to the views
};

TEST_F(WhiteBoardTest, NotifyMessagesBecomeRequestsWithANetworkAndReachTheViewsWithout) {
    board.OpenRemoteWB(1);
    board.OpenRemoteWB(2);
    // Only the address matters: it stands for a drawing object and is compared, never used as one.
    int dummyObject = 0;
    const int64_t object = wbtest::AsParam(&dummyObject);
    // In the request texts 1 is the board and 4 is p1. Object requests leave p2 out of the text,
    // because an address differs from run to run; it is checked separately below.
    const RouteCase cases[] = {
        {korvani::WBNotifyDragStep, 3, nullptr},
        {korvani::WBNotifyObjectAdded, object, "AddDrawObject 1 4"},
        {korvani::WBNotifyObjectChanged, object, "ModifyDrawObject 1 4"},
        {korvani::WBNotifyIndicator, 3, "ModifyIndicator 1 4 3"},
        {korvani::WBNotifyScroll, 3, "ModifyScroll 1 4 3"},
        {korvani::WBNotifyObjectErased, 3, "DelDrawObject 1 4 3"},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.type);
        for (bool withNetwork : {true, false}) {
            board.SetRequestNetWork(withNetwork ? &network : nullptr);
            network.calls.clear();
            for (auto& v : delegate.views) v->received.clear();
            board.PostNotifyMessage(1, c.type, 4, c.p2);
            // With a network only the drag step still goes to the views, as scrolling is a local
            // matter; without one the views get each type.
            const bool toViews = !withNetwork || !c.request;
            const std::vector<Notify> expected =
                toViews ? std::vector<Notify>{{1, c.type, 4, c.p2}} : std::vector<Notify>{};
            // The message names board 1, yet the view of board 2 receives it too: the engine does
            // not filter by id, so listeners must do that themselves.
            for (auto& v : delegate.views) EXPECT_EQ(v->received, expected);
            if (withNetwork && c.request) {
                EXPECT_EQ(network.calls, std::vector<std::string>{c.request});
                if (c.p2 == object) {
                    EXPECT_EQ(static_cast<void*>(network.objects.back()), static_cast<void*>(&dummyObject));
                }
            } else {
                EXPECT_TRUE(network.calls.empty());
            }
        }
    }
}

// Takes every message, so that listeners after it see none.
class GreedyListener : public korvani::INotifyMessageListener {
public:
    // Returning true marks the message as consumed, which ends its delivery.
    bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) override {
        seen.push_back({wbId, type, p1, p2});
        return true;
    }
    std::vector<Notify> seen;
};

TEST_F(WhiteBoardTest, AConsumingListenerStopsTheMessageAndUnregisteredOnesSeeNothing) {
    board.OpenRemoteWB(1);
    GreedyListener greedy;
    board.RegNotifyMessage(&greedy);
    // A second registration of the same listener has no effect: one message is seen once, and a
    // single unregister call below removes it.
    board.RegNotifyMessage(&greedy);
    board.PostNotifyMessage(1, korvani::WBNotifyDragStep, 0, 0);
    EXPECT_EQ(greedy.seen.size(), 1u);
    board.UnRegNotifyMessage(&greedy);
    board.PostNotifyMessage(1, korvani::WBNotifyDragStep, 0, 0);
    EXPECT_EQ(greedy.seen.size(), 1u);
    // Listeners are asked in address order: the view saw the first message only when it
    // came before the greedy one.
    korvani::INotifyMessageListener* view = delegate.View(0);
    // std::less orders any two pointers, while a plain < on unrelated objects has no guaranteed
    // result. If the view comes first it sees both messages, otherwise only the one posted after
    // the greedy listener has left.
    const size_t first = std::less<korvani::INotifyMessageListener*>()(view, &greedy) ? 1 : 0;
    EXPECT_EQ(delegate.View(0)->received.size(), first + 1);
    board.DispatchNotifyMessage();  // nothing queued
    EXPECT_EQ(delegate.View(0)->received.size(), first + 1);
}

TEST_F(WhiteBoardTest, PenToolAccessAndBackgroundGoToEveryBoard) {
    board.OpenRemoteWB(1);
    board.OpenRemoteWB(2);
    board.SetLineWidth(7);
    board.SetColorRgba(255, 0, 0, 128);
    board.SetLineStyle(korvani::LineStyleDot);
    board.SetFontSize(20);
    board.SetFillMode(true);
    board.SetDrawTool(KVToolMarker);
    board.SetAccessMode(korvani::WBAccessDraw);
    board.SetBackgroundColor(korvani::Color_t{1, 2, 3, 4});
    // 255, 0, 0 and 128 packed one byte each, red first. The marker tool does not alter this pen
    // colour; its own alpha applies to the objects it draws.
    EXPECT_EQ(board.GetColorRgba(), 0xFF000080u);
    EXPECT_EQ(board.GetDrawTool(), KVToolMarker);
    for (auto& v : delegate.views) {
        korvani::IPage* page = v->GetDoc()->GetPage(0);
        EXPECT_EQ(page->GetLineWidth(), 7);
        EXPECT_EQ(page->GetColorRgba(), 0xFF000080u);
        EXPECT_EQ(page->GetLineStyle(), korvani::LineStyleDot);
        EXPECT_EQ(page->GetFontSize(), 20);
        EXPECT_TRUE(page->GetFillMode());
        EXPECT_EQ(page->GetCurDrawTool(), KVToolMarker);
        EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessDraw);
    }
}

TEST_F(WhiteBoardTest, ActivationCloseAndZoomOfBoards) {
    board.OpenRemoteWB(1);
    board.OpenRemoteWB(2);
    HeadlessContainerView* one = ViewOf(1);
    HeadlessContainerView* two = ViewOf(2);

    board.SetActiveWB(1);
    EXPECT_TRUE(one->active);
    EXPECT_FALSE(two->active);
    EXPECT_EQ(network.calls, std::vector<std::string>{"ActiveWB 1"});

    // The server's activation switches the views like a local one but sends no request; the total
    // of 3 checked further down depends on that.
    board.ResponseActiveWB(2);
    EXPECT_FALSE(one->active);
    EXPECT_TRUE(two->active);
    board.ResponseActiveWB(77);  // unknown: the id only
    EXPECT_EQ(board.GetActiveWB(), 77);
    EXPECT_TRUE(two->active);

    board.SetZoom(1, 150);
    // Zoom is kept per board: board 2 stays at 100, and an id that is not open gives -1.
    EXPECT_EQ(board.GetZoom(1), 150);
    EXPECT_EQ(board.GetZoom(2), 100);
    EXPECT_EQ(board.GetZoom(3), -1);
    EXPECT_EQ(network.calls.back(), "ModifyZoom 1 0 150");

    board.CloseWB(1);
    EXPECT_FALSE(one->active);
    EXPECT_EQ(network.calls.back(), "CloseWB 1");
    EXPECT_EQ(board.GetWBCount(), 1);
    // Closes the board as CloseWB does, but without a request, since the server already knows.
    board.ResponseCloseWB(2);
    EXPECT_FALSE(two->active);
    EXPECT_EQ(board.GetWBCount(), 0);
    EXPECT_EQ(network.calls.size(), 3u);
    EXPECT_EQ(board.GetWBPageCount(1), 0);

    board.OpenRemoteWB(3);
    board.CloseAllWB();
    EXPECT_EQ(board.GetWBCount(), 0);
    EXPECT_TRUE(ViewOf(3)->active);  // not deactivated
    board.OpenRemoteWB(4);
    board.ResponseClearAllWB();
    EXPECT_EQ(board.GetWBCount(), 0);
    // Unlike CloseAllWB above, clearing on the server's order does deactivate the views. The view
    // is still found here because the delegate keeps it.
    EXPECT_FALSE(ViewOf(4)->active);
    // Still the activation, the zoom and the close made locally; neither CloseAllWB nor the
    // server's calls have added a request.
    EXPECT_EQ(network.calls.size(), 3u);
}

TEST_F(WhiteBoardTest, RemoteZoomOfZeroOrAboveTheLimitChangesNothing) {
    kvtest::RecordingLog log;
    board.OpenRemoteWB(1);
    HeadlessContainerView* view = ViewOf(1);
    // Adds a second page, which becomes the current one, so an ignored zoom for page 0 can be seen
    // to leave the page alone as well.
    board.ResponseAddPage(1, 800, 600, 0);
    ASSERT_EQ(view->GetCurView(), view->Cur());
    korvani::IView* second = view->GetCurView();
    for (int zoom : {0, 401, 1 << 30}) {
        SCOPED_TRACE(zoom);
        board.ResponseZoomWB(1, 0, zoom);
        EXPECT_EQ(view->GetZoom(), 100);
        EXPECT_EQ(view->GetCurView(), second);
        EXPECT_TRUE(view->zooms.empty());
    }
    // Three values are ignored but only two lines are logged: 0 is dropped silently, while 401 and
    // 1 << 30 are reported.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "[whiteboard] zoom 401 for board 1 ignored: above the limit of 400\n");

    // The limit itself is still accepted, and the page index then takes effect too: 0 leaves the
    // second page.
    board.ResponseZoomWB(1, 0, 400);
    EXPECT_EQ(view->GetZoom(), 400);
    EXPECT_NE(view->GetCurView(), second);
    // Negative values pass through unchanged; only zero and values above the limit are dropped.
    // Index 1 brings the second page back.
    board.ResponseZoomWB(1, 1, -2);
    EXPECT_EQ(view->GetZoom(), -2);
    EXPECT_EQ(view->GetCurView(), second);
    EXPECT_TRUE(network.calls.empty());
}

TEST(WhiteBoardSettingsTest, TheRemoteZoomLimitIsASetting) {
    wbtest::ScriptedDelegate delegate;
    KVWhiteBoardSettings settings;
    // Above the 400 that applies in the test before, so accepting 1000 shows that the limit is
    // read from the settings given to the constructor.
    settings.maxRemoteZoomPercent = 1000;
    CKVWhiteBoard board(settings);
    board.Initialized(&delegate, nullptr, 0, 0);
    board.OpenRemoteWB(1);
    board.ResponseZoomWB(1, 0, 1000);
    EXPECT_EQ(board.GetZoom(1), 1000);
}

TEST_F(WhiteBoardTest, CloseAllPagesLeavesNoPageViewAndNoPage) {
    board.OpenRemoteWB(1);
    board.ResponseAddPage(1, 800, 1024, 0);
    board.ResponseAddPage(1, 800, 1024, 0);
    HeadlessContainerView* view = ViewOf(1);
    // One page from opening the board and two added by the server.
    ASSERT_EQ(view->GetViewsCount(), 3);
    ASSERT_EQ(board.GetWBPageCount(1), 3);
    board.ResponseCloseAllPage(1);
    EXPECT_EQ(view->GetViewsCount(), 0);
    EXPECT_EQ(board.GetWBPageCount(1), 0);
    // Nothing to compare here: the call only has to return for an id that has no board.
    board.ResponseCloseAllPage(5);  // unknown
}

TEST_F(WhiteBoardTest, AddedPageGetsTheBoardsAccessToolAndPen) {
    // These are set before the board exists, so the page must get them from the values the engine
    // has stored.
    board.SetAccessMode(korvani::WBAccessDraw);
    board.SetDrawTool(KVToolErase);
    board.SetLineWidth(9);
    board.OpenRemoteWB(1);
    HeadlessContainerView* view = ViewOf(1);
    // Switched off first, so that the last check shows the added page turning the view active
    // again.
    view->Active(false);
    board.ResponseAddPage(1, 640, 480, 7);
    ASSERT_EQ(board.GetWBPageCount(1), 2);
    korvani::IPage* page = view->GetDoc()->GetPage(1);
    EXPECT_EQ(view->Cur()->GetPage(), page);
    EXPECT_EQ(page->GetWidth(), 640);
    EXPECT_EQ(page->GetAccessMode(), korvani::WBAccessDraw);
    EXPECT_EQ(page->GetCurDrawTool(), KVToolErase);
    EXPECT_EQ(page->GetLineWidth(), 9);
    EXPECT_TRUE(view->active);
}

TEST_F(WhiteBoardTest, RemoteObjectsAreAddedOnlyToExistingPages) {
    board.OpenRemoteWB(1);
    HeadlessContainerView* view = ViewOf(1);
    std::deque<korvani::Point_t> points{{1, 2}, {30, 40}};
    const int before = view->Cur()->invalidations;
    // The board has only page 0, so index 1 is just past the end; the next calls try a negative
    // index and a board that is not open.
    board.ResponseAddDrawObject(1, 1, 500, 0, 0, 4, 0x112233FF, points);
    board.ResponseAddDrawObject(1, -1, 500, 0, 0, 4, 0x112233FF, points);
    board.ResponseAddDrawObject(2, 0, 500, 0, 0, 4, 0x112233FF, points);
    EXPECT_EQ(view->GetDoc()->GetPage(0)->GetDrawObjects(), 0);
    // A rejected object must not cause a redraw either.
    EXPECT_EQ(view->Cur()->invalidations, before);
}

// Object type and packed colour as they arrive, and the colour the object keeps.
struct ColourCase {
    int type;
    uint32_t packed;
    uint32_t kept;
};

TEST_F(WhiteBoardTest, RemoteObjectTakesIdPenAndPointsWithUnsignedColourUnpacking) {
    board.OpenRemoteWB(1);
    HeadlessContainerView* view = ViewOf(1);
    korvani::IPage* page = view->GetDoc()->GetPage(0);
    const ColourCase cases[] = {
        {0, 0xFF000080u, 0xFF000080u},  // (255, 0, 0, 128): red stays 255
        {1, 0x80FF7F01u, 0x80FF7F01u},
        {3, 0xFF000080u, 0xFF00003Cu},  // marker: alpha 60
    };
    int objectId = 600;
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.type);
        std::deque<korvani::Point_t> points{{10, 20}, {110, 220}, {-5, 7}};
        const int before = view->Cur()->invalidations;
        // The colour arrives as a signed int, so 0xFF000080 is negative here. Shifting it right by
        // 24 as signed would give -1 for red; unpacked as unsigned it gives 255.
        board.ResponseAddDrawObject(1, 0, objectId, c.type, korvani::LineStyleDash, 6, int(c.packed), points);
        korvani::IDrawObject* o = page->GetDrawObject(objectId);
        ASSERT_NE(o, nullptr);
        // A new object goes to the end of the page's list.
        EXPECT_EQ(page->GetDrawObjectIndex(page->GetDrawObjects() - 1), o);
        EXPECT_EQ(o->GetObjectType(), c.type);
        EXPECT_EQ(o->GetColorRgba(), c.kept);
        EXPECT_EQ(o->GetLineWidth(), 6);
        EXPECT_EQ(o->GetLineStyle(), korvani::LineStyleDash);
        ASSERT_NE(o->GetData(), nullptr);
        EXPECT_EQ(*o->GetData(), points);
        // Equal contents at another address: the object keeps a copy and does not depend on the
        // caller's deque.
        EXPECT_NE(o->GetData(), &points);
        // Body rectangle: the points with the 10-unit margin.
        EXPECT_EQ(*o->GetBodyRect(), (korvani::Rect_t{-15, -3, 135, 233}));
        // Exactly one redraw per added object.
        EXPECT_EQ(view->Cur()->invalidations, before + 1);
        ++objectId;
    }
    // An indicator has no points: it still gets id and pen.
    std::deque<korvani::Point_t> points{{1, 1}};
    board.ResponseAddDrawObject(1, 0, 700, 2, 0, 3, 0x00FF00FF, points);
    ASSERT_NE(page->GetDrawObject(700), nullptr);
    EXPECT_EQ(page->GetDrawObject(700)->GetColorRgba(), 0x00FF00FFu);
}

TEST_F(WhiteBoardTest, RemoteModifyReplacesPointsAndPenOfAnExistingObject) {
    board.OpenRemoteWB(1);
    korvani::IPage* page = ViewOf(1)->GetDoc()->GetPage(0);
    std::deque<korvani::Point_t> first{{1, 1}, {2, 2}, {3, 3}};
    board.ResponseAddDrawObject(1, 0, 50, 0, 0, 2, 0x000000FF, first);
    std::deque<korvani::Point_t> second{{100, 100}, {200, 150}};
    // Type 3 would force alpha 60 on a new object. Here the alpha stays 255, because the object
    // keeps the type it was made with.
    board.ResponseModifyDrawObject(1, 0, 50, 3, korvani::LineStyleDot, 8, int(0xFF0000FFu), second);
    korvani::IDrawObject* o = page->GetDrawObject(50);
    // The new points replace the old ones: two remain, not five.
    EXPECT_EQ(*o->GetData(), second);
    EXPECT_EQ(o->GetColorRgba(), 0xFF0000FFu);  // the object type is not used
    EXPECT_EQ(o->GetLineWidth(), 8);
    // 100 less the margin of 10, so the rectangle was computed anew from the new points.
    EXPECT_EQ(o->GetBodyRect()->x, 90);
    EXPECT_EQ(page->GetDrawObjects(), 1);
    board.ResponseModifyDrawObject(1, 0, 51, 0, 0, 1, 0, second);  // unknown object
    // A change for an unknown id is dropped; it does not create the object.
    EXPECT_EQ(page->GetDrawObjects(), 1);

    board.ResponseDelDrawObj(1, 0, 50);
    EXPECT_EQ(page->GetDrawObjects(), 0);
    // Page 3 does not exist, so the call has to return without effect.
    board.ResponseDelDrawObj(1, 3, 50);
}

TEST_F(WhiteBoardTest, NetworkScrollGoesToTheBoardsView) {
    board.OpenRemoteWB(1);
    board.ResponseScroll(1, 5000, 2500);
    board.ResponseScroll(9, 1, 1);
    // The values arrive as sent, and the scroll for board 9, which is not open, goes to no view.
    EXPECT_EQ(ViewOf(1)->netScrolls, (std::vector<std::pair<int, int>>{{5000, 2500}}));
}

TEST(WhiteBoardLifetimeTest, ViewsThatOutliveTheEngineForgetIt) {
    wbtest::ScriptedDelegate delegate;
    // Held by pointer so that the engine can be destroyed while the delegate and its views are
    // still alive.
    auto board = std::make_unique<CKVWhiteBoard>();
    board->Initialized(&delegate, nullptr, 0, 0);
    board->SetDrawTool(KVToolPen);
    board->SetAccessMode(korvani::WBAccessDraw);
    board->OpenRemoteWB(1);
    board->OpenRemoteWB(2);
    board->ResponseAddPage(2, 800, 1024, 0);
    board->CloseWB(1);  // closed boards' views stay in the parent widget too
    board.reset();
    // Covers the view of closed board 1 too: closing takes the board out of the count, but its
    // view must still be told when the engine goes.
    for (auto& v : delegate.views) {
        EXPECT_EQ(v->CurrentBoard(), nullptr);
        EXPECT_EQ(v->Cur()->CurrentBoard(), nullptr);
        // A stroke on a view of the gone engine changes its page and posts nowhere.
        v->Cur()->OnMouseDown(10, 10);
        v->Cur()->OnMouseUp(20, 20);
        // Tool and access mode live in the page, so the stroke is still added although there is no
        // board to post to.
        EXPECT_EQ(v->Cur()->GetPage()->GetDrawObjects(), 1);
    }
    // A view unregisters itself from its board when destroyed, so its board pointer must have been
    // cleared by now.
    delegate.views.clear();  // must not reach the destroyed engine
}

TEST(WhiteBoardLifetimeTest, AViewDestroyedFirstIsForgottenByTheEngine) {
    wbtest::ScriptedDelegate delegate;
    CKVWhiteBoard board;
    board.Initialized(&delegate, nullptr, 0, 0);
    board.OpenRemoteWB(1);
    board.OpenRemoteWB(2);
    // Destroys the view of board 1 while the engine is live. The engine must drop the board with
    // it, or the calls below would reach a dead view.
    delegate.views.erase(delegate.views.begin());
    EXPECT_EQ(board.GetWBCount(), 1);
    EXPECT_EQ(board.GetZoom(1), -1);
    board.SetLineWidth(5);
    board.PostNotifyMessage(1, korvani::WBNotifyDragStep, 1, 1);
    // View(0) is now the view of board 2. It receives the message for board 1 because delivery
    // goes by registration and not by board id.
    EXPECT_EQ(delegate.View(0)->received.size(), 1u);
}

TEST(WhiteBoardLifetimeTest, HundredBoardsOpenedAndClosed) {
    wbtest::ScriptedDelegate delegate;
    wbtest::RecordingNetwork network;
    CKVWhiteBoard board;
    board.Initialized(&delegate, nullptr, 0, 0);
    board.SetRequestNetWork(&network);
    board.SetDrawTool(KVToolPen);
    for (int i = 0; i < 100; ++i) {
        const int id = board.OpenLocalWB(nullptr);
        // The list is emptied at the end of each round, so the new view is at index 0.
        HeadlessContainerView* view = delegate.View(0);
        view->Cur()->OnMouseDown(1, 1);
        // The single move gives the one pointer request of the round; more moves would change the
        // total below.
        view->Cur()->OnMouseMove(5, 5);
        view->Cur()->OnMouseUp(9, 9);
        // Comes after the stroke, since the added page becomes the current one. As a server change
        // it adds no request.
        board.ResponseAddPage(id, 800, 1024, 0);
        // The close must come before the views are cleared, while the board still has its view;
        // otherwise its request would be missing from the total.
        board.CloseWB(id);
        delegate.views.clear();  // the parent widget goes with its views
    }
    EXPECT_EQ(board.GetWBCount(), 0);
    // With the views gone no image may be left, neither of the first pages nor of the added ones.
    EXPECT_EQ(delegate.imagesAlive, 0);
    EXPECT_EQ(network.calls.size(), 100u * 5);  // add, active, object, pointer, close
}

}  // namespace
