// The engine's changes as node messages: each request of INetWorkRequest against a recording
// writer, with the XML in its print form. Boards, pages and strokes come from the engine
// itself, on headless views.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVTools.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/sync/WBDocSync.h"
#include "WBSyncFakes.h"

namespace {

using Calls = std::vector<std::string>;

// Used where the rest of a message holds values that the test does not fix, such as an object id
// the engine assigns. A string shorter than the prefix gives false.
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// A board fresh from OpenLocalWB as it goes out: one empty page of the 800 by 1024 given to
// Initialized, zoom 100 and a white background, 16777215 being 0xFFFFFF.
const char kEmptyBoard[] =
    "<WBItem ID=\"7\" Name=\"NewWhiteBoard\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" /><Rotate Angle=\"0\" />"
    "<BkColor color=\"16777215\" /><Indicator X=\"0\" Y=\"0\" />"
    "<Doc Count=\"1\" Width=\"800\" Height=\"1024\" Type=\"1\"><Page Id=\"1\" /></Doc>"
    "<Scroll ptX=\"0\" ptY=\"0\" cxRate=\"100\" cyRate=\"100\" /><Action Name=\"\" /></WBItem>";

// Wires the real engine and the sync object to each other: the engine's changes become requests,
// and the writer keeps the resulting messages as text.
class DocSyncRequestTest : public testing::Test {
protected:
    void SetUp() override {
        board.Initialized(&delegate, nullptr, 800, 1024);
        board.SetRequestNetWork(&sync);
        sync.SetNetWorkResponse(&board);
        // An accepted login sends a GetDocReq, so the clear after it is what lets a test start
        // from an empty list.
        sync.OnLoginRep(0);
        writer.calls.clear();
    }
    // board is declared last and so destroyed first; without a network it has nowhere to report to
    // while it goes.
    void TearDown() override { board.SetRequestNetWork(nullptr); }

    // A stroke of the given kind with these points on page 0 of the board's first page.
    korvani::IDrawObject* Stroke(int wbId, int kind, std::initializer_list<korvani::Point_t> points,
                                 uint32_t rgba = 0x000000FF) {
        korvani::IPage* page = View(wbId)->GetDoc()->GetPage(0);
        korvani::IDrawObject* object = page->NewDrawObject(kind);
        object->GetData()->assign(points.begin(), points.end());
        // The packed colour has red in its top byte: 0xFF000080 gives red 255 and alpha 128, and
        // goes out as LC 255, which carries no alpha.
        const korvani::Color_t c = korvani::UnpackRgba(rgba);
        object->SetColorRgba(c.r, c.g, c.b, c.a);
        page->AddDrawObject(object);
        return object;
    }
    // Finds the view by the id of its board and returns null when none matches; a view may be
    // without a document, so that is checked first.
    wbtest::HeadlessContainerView* View(int wbId) {
        for (auto& v : delegate.views)
            if (v->GetDoc() && v->GetDoc()->GetWBId() == wbId) return v.get();
        return nullptr;
    }

    wbtest::ScriptedDelegate delegate;
    wbsynctest::RecordingWriter writer;
    CWBDocSync sync{WBSyncSettings(), &writer};
    CKVWhiteBoard board;
};

// RequestAddWB sends the board and, for the first one after a login, a WBSel insert. The Modify of
// WBSel is the engine's separate active-board request: the direct RequestAddWB calls further down
// produce none.
TEST_F(DocSyncRequestTest, ANewBoardIsInsertedWholeAndTheFirstAfterLoginAlsoSelectsItself) {
    delegate.ids = {7, 8};
    ASSERT_EQ(board.OpenLocalWB(nullptr), 7);
    EXPECT_EQ(writer.calls, (Calls{std::string("Insert 2 0 null null \"") + kEmptyBoard + "\"",
                                   "Insert 2 1 null null \"<WBSel Sel=\"7\" />\"",
                                   "Modify \"WBSel\" \"<WBSel Sel=\"7\" />\""}));
    writer.calls.clear();
    ASSERT_EQ(board.OpenLocalWB(nullptr), 8);
    ASSERT_EQ(writer.calls.size(), 2u);
    EXPECT_TRUE(StartsWith(writer.calls[0], "Insert 2 0 null null \"<WBItem ID=\"8\""));
    EXPECT_EQ(writer.calls[1], "Modify \"WBSel\" \"<WBSel Sel=\"8\" />\"");

    // A ClearDoc, a Bye and a new login each let the next board select itself again.
    using Reset = std::function<void()>;
    for (const Reset& reset : {Reset([&] { sync.OnClearDoc(); }), Reset([&] { sync.OnBye(); }),
                               Reset([&] { sync.OnLoginRep(0); })}) {
        reset();
        // The clear comes after the reset because a new login sends its own GetDocReq.
        writer.calls.clear();
        sync.RequestAddWB(View(8));
        sync.RequestAddWB(View(8));
        // Two messages for the first call, board and selection, and one for the second: the
        // selection goes out just once per reset.
        ASSERT_EQ(writer.calls.size(), 3u);
        EXPECT_EQ(writer.calls[1], "Insert 2 1 null null \"<WBSel Sel=\"8\" />\"");
        EXPECT_TRUE(StartsWith(writer.calls[2], "Insert 2 0 null null \"<WBItem ID=\"8\""));
    }
}

TEST_F(DocSyncRequestTest, ABoardWithoutTitleIsNotAnnouncedAndATitleTravelsAsUtf8) {
    delegate.ids = {7};
    // With the engine detached, opening the board announces nothing, so what the writer holds
    // comes from the direct calls alone.
    board.SetRequestNetWork(nullptr);
    ASSERT_EQ(board.OpenLocalWB(nullptr), 7);
    View(7)->GetDoc()->SetTitleName(L"");
    sync.RequestAddWB(View(7));
    sync.RequestAddWB(nullptr);
    EXPECT_TRUE(writer.calls.empty());

    View(7)->GetDoc()->SetTitleName(L"Plan \u00e9t\u00e9 <1> & \"2\"");
    sync.RequestAddWB(View(7));
    ASSERT_FALSE(writer.calls.empty());
    // A value holding a double quote is written in single quotes, with XML escapes.
    EXPECT_NE(writer.calls[0].find("Name='Plan \xc3\xa9t\xc3\xa9 &lt;1&gt; &amp; &quot;2&quot;'"), std::string::npos)
        << writer.calls[0];

    // A title that does not fit 256 bytes of UTF-8 goes as an empty name.
    writer.calls.clear();
    // 300 characters need 300 bytes; the name is emptied rather than cut short, and the board is
    // still announced.
    View(7)->GetDoc()->SetTitleName(std::wstring(300, L'x').c_str());
    sync.RequestAddWB(View(7));
    ASSERT_FALSE(writer.calls.empty());
    EXPECT_NE(writer.calls[0].find("Name=\"\""), std::string::npos);
}

TEST_F(DocSyncRequestTest, ABoardCarriesItsPagesStrokesAndZoom) {
    delegate.ids = {7};
    board.SetRequestNetWork(nullptr);
    ASSERT_EQ(board.OpenLocalWB(nullptr), 7);
    View(7)->CreateView(640, 480);
    View(7)->SetZoom(150);
    korvani::IDrawObject* pen = Stroke(7, 0, {{1, 2}, {3, 4}});
    // Set after the stroke joined the page, yet LW="5" is expected: the XML is built from the
    // object's state when the request is made.
    pen->SetLineWidth(5);
    korvani::IDrawObject* marker = Stroke(7, 3, {{5, 6}}, 0xFF000080);
    sync.RequestAddWB(View(7));
    ASSERT_FALSE(writer.calls.empty());
    // The ids are put in at run time because the engine assigns them. Kind 0 goes out as Type 3
    // and kind 3 as Type 4; points are numbered from 0 and pages from 1. The marker's width was
    // not set, so it shows the default 2.
    const std::string expected =
        "<Tool Sel=\"1\" Zoom=\"150\" />"
        "<Rotate Angle=\"0\" /><BkColor color=\"16777215\" /><Indicator X=\"0\" Y=\"0\" />"
        "<Doc Count=\"2\" Width=\"800\" Height=\"1024\" Type=\"1\"><Page Id=\"1\">"
        "<Obj ID=\"" + std::to_string(pen->GetObjectId()) + "\" Type=\"3\" LS=\"0\" LW=\"5\" LC=\"0\">"
        "<Pt Id=\"0\" X=\"1\" Y=\"2\" /><Pt Id=\"1\" X=\"3\" Y=\"4\" /></Obj>"
        "<Obj ID=\"" + std::to_string(marker->GetObjectId()) + "\" Type=\"4\" LS=\"0\" LW=\"2\" LC=\"255\">"
        "<Pt Id=\"0\" X=\"5\" Y=\"6\" /></Obj></Page><Page Id=\"2\" /></Doc>";
    EXPECT_NE(writer.calls[0].find(expected), std::string::npos) << writer.calls[0];
}

TEST_F(DocSyncRequestTest, EachRequestBecomesItsNodeMessage) {
    delegate.ids = {7};
    board.SetRequestNetWork(nullptr);
    ASSERT_EQ(board.OpenLocalWB(nullptr), 7);
    // Marker kind 3 travels as type 4; packed (255, 0, 0, x) is 0x00BBGGRR 255.
    korvani::IDrawObject* marker = Stroke(7, 3, {{10, 20}, {30, 40}}, 0xFF000011);
    const std::string id = std::to_string(marker->GetObjectId());
    const std::string obj = "<Obj ID=\"" + id + "\" Type=\"4\" LS=\"0\" LW=\"2\" LC=\"255\">"
                            "<Pt Id=\"0\" X=\"10\" Y=\"20\" /><Pt Id=\"1\" X=\"30\" Y=\"40\" /></Obj>";
    // Page indexes count from 0 in the requests and from 1 in the path's Page segment: index 1
    // becomes Page Id=2. Comparing the whole list also checks that a request sends exactly one
    // message.
    struct Case {
        std::function<void()> request;
        std::string message;
    } cases[] = {
        {[&] { sync.RequestAddDrawObject(7, 0, marker); },
         "Insert 2 0 \"WBItem ID=7/Doc/Page Id=1\" null \"" + obj + "\""},
        {[&] { sync.RequestActiveWB(7); }, "Modify \"WBSel\" \"<WBSel Sel=\"7\" />\""},
        {[&] { sync.RequestModifyDrawObject(7, 1, marker); },
         "Modify \"WBItem ID=7/Doc/Page Id=2/Obj ID=" + id + "\" \"" + obj + "\""},
        {[&] { sync.RequestModifyZoom(7, 0, 150); },
         "Modify \"WBItem ID=7/Tool\" \"<Tool Sel=\"0\" Zoom=\"150\" />\""},
        {[&] { sync.RequestModifyIndicator(7, -10, 20); },
         "Modify \"WBItem ID=7/Indicator\" \"<Indicator X=\"-10\" Y=\"20\" />\""},
        {[&] { sync.RequestModifyScroll(7, 30, 40); },
         "Modify \"WBItem ID=7/Scroll\" \"<Scroll ptX=\"30\" ptY=\"40\" cxRate=\"100\" cyRate=\"100\" />\""},
        {[&] { sync.RequestRotate(7, 90); }, "Modify \"WBItem ID=7/Rotate\" \"<Rotate Angle=\"90\" />\""},
        // Packed (0x11, 0x22, 0x33, 0x44) is 0x332211.
        {[&] { sync.RequestBkColor(7, int(korvani::PackRgba(0x11, 0x22, 0x33, 0x44))); },
         "Modify \"WBItem ID=7/BkColor\" \"<BkColor color=\"3351057\" />\""},
        {[&] { sync.RequestCloseWB(7); }, "Del \"WBItem ID=7\""},
        {[&] { sync.RequestCloseAllWB(); }, "ClearDoc"},
        {[&] { sync.RequestDelDrawObject(7, 0, 42); }, "Del \"WBItem ID=7/Doc/Page Id=1/Obj ID=42\""},
    };
    for (const Case& c : cases) {
        writer.calls.clear();
        c.request();
        EXPECT_EQ(writer.calls, Calls{c.message});
    }
    writer.calls.clear();
    // Without an object there is nothing to write, so both requests stay silent.
    sync.RequestAddDrawObject(7, 0, nullptr);
    sync.RequestModifyDrawObject(7, 0, nullptr);
    EXPECT_TRUE(writer.calls.empty());
}

// Pressing the button sends nothing, the move sends the indicator at 20,30, and the release at
// 40,50 sends the stroke without another indicator.
TEST_F(DocSyncRequestTest, AStrokeDrawnOnTheFirstPageGoesUnderPageIdOneAfterItsIndicator) {
    delegate.ids = {7};
    board.SetDrawTool(KVToolPen);
    ASSERT_EQ(board.OpenLocalWB(nullptr), 7);
    // Opening the board has already sent its own messages, which would otherwise be counted below.
    writer.calls.clear();
    wbtest::HeadlessView* view = View(7)->Cur();
    view->OnMouseDown(10, 10);
    view->OnMouseMove(20, 30);
    view->OnMouseUp(40, 50);
    // The pointer's move goes out as the indicator, the finished stroke as an insert.
    ASSERT_EQ(writer.calls.size(), 2u);
    EXPECT_EQ(writer.calls[0], "Modify \"WBItem ID=7/Indicator\" \"<Indicator X=\"20\" Y=\"30\" />\"");
    EXPECT_TRUE(StartsWith(writer.calls[1], "Insert 2 0 \"WBItem ID=7/Doc/Page Id=1\" null \"<Obj ")) << writer.calls[1];
}

}  // namespace
