// The MultiWhiteBoard module and the whiteboard component through its interface: the
// registration table and the two template rows, creation by class id, the failures of
// Initialize and Create, the tool, width and colour conversions between the interface and
// the engine, and the server status as the session reports it.
#include <cstddef>

#include "MultiWBRig.h"
#include "interfaces/IScreenPaint.h"
#include "whiteboard/annotation/ScreenPaintImp.h"
#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/qt/QtWBContainerView.h"

namespace {

using wbmultitest::BoardTest;
using wbmultitest::FrameworkTest;

// The caller states the size of its table and the module checks it before filling anything in. A
// table of 48 bytes is refused with E_FAIL, and because `wrong` starts zeroed, its null pointers
// afterwards show that no entry was written.
TEST(MultiWhiteBoardModuleTest, TheRegistrationTableAndItsTwoTemplateRows) {
    EXPECT_EQ(kComponentDllBasicSize, 40u);
    EXPECT_EQ(PMDll_MultiWhiteBoard(nullptr), E_POINTER);
    ComponentDll wrong{};
    wrong.size = 48;
    EXPECT_EQ(PMDll_MultiWhiteBoard(&wrong), E_FAIL);
    EXPECT_EQ(wrong.GetInfo, nullptr);
    EXPECT_EQ(wrong.CreateComponent, nullptr);

    ComponentDll table{};
    table.size = 40;
    ASSERT_EQ(PMDll_MultiWhiteBoard(&table), S_OK);
    ASSERT_NE(table.GetInfo, nullptr);
    // `third` starts at 7 so that the 0 read back must have been written by GetInfo; the other two
    // start at 0 and must change.
    uint32_t version = 0, second = 0, third = 7;
    EXPECT_EQ(table.GetInfo(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x1000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    const ComponentTemplate* rows = nullptr;
    int32_t count = 0;
    ASSERT_EQ(table.GetComponentObject(&rows, &count), S_OK);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "MultiWhiteBoard");
    EXPECT_TRUE(*rows[0].clsid == CLSID_WMultiWhiteBoard);
    EXPECT_EQ(rows[0].category, nullptr);
    EXPECT_EQ(rows[0].create, &CMultiWhiteBoard::CreateInstance);
    EXPECT_STREQ(static_cast<const char*>(rows[1].name), "ScreenPaint");
    EXPECT_TRUE(*rows[1].clsid == CLSID_WScreenPaint);
    EXPECT_EQ(rows[1].create, &ScreenPaintImp::CreateInstance);
    EXPECT_EQ(table.CanUnloadNow, &WDllCanUnloadNow_MultiWhiteBoard);
    EXPECT_EQ(table.CreateComponent, &WDllCreateComponent_MultiWhiteBoard);
}

// `result` starts as S_OK, so E_FAIL can only come from the create function itself. The object
// count at the end shows that a failed creation leaves nothing alive.
TEST(MultiWhiteBoardModuleTest, WithoutAFactoryNeitherComponentIsMade) {
    for (ComponentCreateFunc create : {&CMultiWhiteBoard::CreateInstance, &ScreenPaintImp::CreateInstance}) {
        HRESULT result = S_OK;
        EXPECT_EQ(create(nullptr, nullptr, &result), nullptr);
        EXPECT_EQ(result, E_FAIL);
    }
    EXPECT_EQ(FRAMEWORKSDK::CFrameBaseObject::ObjectsActive(), 0);
}

TEST_F(FrameworkTest, TheFactoryMakesBothComponentsByClassId) {
    IWMultiWhiteBoard* board = NewBoard();
    ASSERT_NE(board, nullptr);
    // QueryInterface hands out a reference of its own, so this pointer and `board` are released
    // separately. A missed release would fail the object count in the fixture's TearDown.
    void* again = nullptr;
    ASSERT_EQ(board->QueryInterface(IID_IWMultiWhiteBoard, &again), S_OK);
    EXPECT_EQ(again, static_cast<void*>(board));
    static_cast<IUnknown*>(again)->Release();
    void* none = nullptr;
    EXPECT_EQ(board->QueryInterface(IID_IScreenPaint, &none), E_NOINTERFACE);
    board->Release();

    void* out = nullptr;
    ASSERT_EQ(factory_->CreateComponent(CLSID_WScreenPaint, IID_IScreenPaint, nullptr, &out), S_OK);
    // The void pointer is cast to IUnknown first and only then down to the interface, as NewBoard
    // does.
    auto* paint = static_cast<IScreenPaint*>(static_cast<IUnknown*>(out));
    EXPECT_EQ(paint->GetCurDrawTool(), 7u);
    paint->Release();
}

// Answers no interface at all.
class Stranger : public IUnknown {
public:
    HRESULT QueryInterface(const _GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the object lives on the test's stack and must not be deleted
    // by a release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

// The failing calls come before the good one on the same component, so they also show that a
// refused Initialize can be repeated. The second argument may be null, but if given it must answer
// the interface asked of it.
TEST_F(FrameworkTest, InitializeAndCreateRefuseWhatTheyCannotUse) {
    IWMultiWhiteBoard* board = NewBoard();
    ASSERT_NE(board, nullptr);
    wbsessiontest::SessionDouble sessions;
    WBASE_NOTIFY target{};
    EXPECT_EQ(board->Initialize(&sessions, nullptr, nullptr, &wbsessiontest::HandOff), E_POINTER);
    Stranger stranger;
    EXPECT_EQ(board->Initialize(&stranger, nullptr, &target, &wbsessiontest::HandOff), E_NOINTERFACE);
    EXPECT_EQ(board->Initialize(&sessions, &stranger, &target, &wbsessiontest::HandOff), E_NOINTERFACE);
    ASSERT_EQ(board->Initialize(&sessions, nullptr, &target, &wbsessiontest::HandOff), S_OK);
    EXPECT_EQ(board->Create(nullptr, 2, &wbmultitest::kDocument, 1, 2, 30, "TCP:127.0.0.1:5000;"), E_FAIL);
    // Without a parent, Create fails before any session is requested.
    EXPECT_TRUE(sessions.created().empty());
    // A session that cannot be requested.
    QWidget parent;
    // With 0 queued as the session id, the request is made and recorded, yet Create fails.
    sessions.QueueIds({0});
    EXPECT_EQ(board->Create(&parent, 2, &wbmultitest::kDocument, 1, 2, 30, "TCP:127.0.0.1:5000;"), E_FAIL);
    EXPECT_EQ(sessions.created().size(), 1u);
    board->Release();
}

TEST_F(BoardTest, TheServerStatusStartsAt0AndFollowsTheSession) {
    EXPECT_EQ(board->GetWBServerStatus(), 0);
    sessions.Raise(wbmultitest::kSession, 4099);
    // Deliver takes a running total since SetUp, not the number of new nodes: the login test
    // helper waits for 3, this shorter sequence for 2.
    Deliver(2);
    EXPECT_EQ(board->GetWBServerStatus(), 3);
    std::lock_guard<std::mutex> g(notify.m);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].wParam, 3u);
}

// `tool` is the interface's number, `engineTool` what each page then holds, and `back` what the
// interface reports afterwards.
struct ToolRow {
    uint32_t tool;
    int engineTool;
    uint32_t back;
};

TEST_F(BoardTest, ToolsMapBothWaysOnEveryBoard) {
    // Open returns 0 until the server has accepted the login.
    LogIn();
    ASSERT_NE(board->Open(nullptr), 0u);
    ASSERT_NE(board->Open(nullptr), 0u);
    // The two numberings overlap but differ: interface tool 2 becomes engine tool 5, while
    // interface tool 5 has no counterpart, becomes 0 and reads back as 0.
    const ToolRow rows[] = {{1, 3, 1}, {2, 5, 2}, {7, 1, 7}, {8, 2, 8}, {19, 4, 19}, {5, 0, 0}, {0, 0, 0}};
    const QList<CQtWBContainerView*> views = parent.findChildren<CQtWBContainerView*>();
    ASSERT_EQ(views.size(), 2);
    for (const ToolRow& r : rows) {
        // The board argument is not used: every board takes the tool.
        ASSERT_EQ(board->SetDrawTool(12345, r.tool), S_OK);
        EXPECT_EQ(board->GetCurDrawTool(0), r.back) << r.tool;
        for (CQtWBContainerView* view : views)
            EXPECT_EQ(view->GetDoc()->GetPage(0)->GetCurDrawTool(), r.engineTool) << r.tool;
    }
}

// No board is open here: width, colour and style are held by the component and its engine. The
// width getter returns the doubled value, so it is not the inverse of the setter.
TEST_F(BoardTest, LineWidthsAreDoubledAndColoursCrossAs0x00BBGGRR) {
    ASSERT_EQ(board->SetLineWidth(0, 3), S_OK);
    EXPECT_EQ(board->GetLineWidth(0), 6u);
    EXPECT_EQ(Component().Engine().GetLineWidth(), 6);

    ASSERT_EQ(board->SetDrawColor(0, 255), S_OK);
    EXPECT_EQ(board->GetDrawColor(0), 255u);
    // Red 255 is the top byte of the engine's packed RGBA, opaque.
    EXPECT_EQ(Component().Engine().GetColorRgba(), 0xFF0000FFu);
    // Blue C0, green 80 and red 40 are reversed into red, green, blue, and FF is added as alpha:
    // 0x4080C0FF.
    ASSERT_EQ(board->SetDrawColor(0, 0x00C08040), S_OK);
    EXPECT_EQ(Component().Engine().GetColorRgba(), 0x4080C0FFu);
    EXPECT_EQ(board->GetDrawColor(0), 0x00C08040u);
    // The top byte of the interface's colour is not a component.
    ASSERT_EQ(board->SetDrawColor(0, 0xAA000000), S_OK);
    EXPECT_EQ(board->GetDrawColor(0), 0u);

    ASSERT_EQ(board->SetLineStyle(0, 2), S_OK);
    EXPECT_EQ(board->GetLineStyle(0), 2u);
}

TEST_F(BoardTest, ZoomActiveBoardAndClose) {
    LogIn();
    const uint32_t a = board->Open(nullptr);
    const uint32_t b = board->Open(nullptr);
    // The board opened last becomes the active one.
    EXPECT_EQ(board->GetActiveWB(), b);
    ASSERT_EQ(board->Active(a), S_OK);
    EXPECT_EQ(board->GetActiveWB(), a);
    ASSERT_EQ(board->SetWBZoom(a, 150), S_OK);
    EXPECT_EQ(board->GetWBZoom(a), 150);
    ASSERT_EQ(board->Close(a), S_OK);
    // A closed board's id is no longer known, and its zoom reads as -1.
    EXPECT_EQ(board->GetWBZoom(a), -1);
    // Board `b` is still open at this point, so the count of 0 shows that Destroy closes what
    // remains. The component itself lives on until TearDown releases it, and the calls below still
    // answer.
    ASSERT_EQ(board->Destroy(), S_OK);
    EXPECT_EQ(Component().Engine().GetWBCount(), 0);
    EXPECT_EQ(board->IsSupportFileExName(L"pdf"), 1);
    EXPECT_EQ(board->GetFileFilter(), nullptr);
    EXPECT_EQ(board->GetHwnd(), nullptr);
}

}  // namespace
