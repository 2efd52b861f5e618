// What one board document from the server may cost the component: the 100-byte `Doc` that
// asks for 256 pages of 8192 x 8192 (64 GiB of page images) and its near cases, each sent as
// the server sends it, through the session to the engine and its Qt views, and painted. A bad
// one is refused with one log line and leaves the process's memory where it was; a good one
// is loaded, and only the page shown holds pixels.
#include <QCoreApplication>
#include <QScrollArea>
#include <fstream>
#include <string>

#include "MultiWBRig.h"
#include "support/HeapBytes.h"
#include "support/RecordingFrameLog.h"
#include "whiteboard/engine/WBImageBudget.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/IView.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/sync/WBSyncSettings.h"

namespace {

using wbmultitest::BoardTest;

constexpr uint64_t kMiB = 1 << 20;
constexpr int kBoard = 7;
const uint64_t kBudget = WBSyncSettings().maxBoardImageBytes;

uint64_t HeapBytes() { return kvtest::heapBytesInUse(); }

// The largest the process's address space has been: an allocation made and freed again
// within a step still shows here.
uint64_t PeakVirtualBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmPeak:") {
            status >> kib;
            return kib * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// A counted string of the session codec: u16 bytes with the NUL, then the bytes.
void AppendCounted(std::vector<uint8_t>& out, const std::string& s) {
    const size_t n = s.size() + 1;
    out.push_back(uint8_t(n & 0xFF));
    out.push_back(uint8_t(n >> 8));
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// InsertDocNode, uncompressed: flag 0 | u16 0x1505 | u8 2 | u8 0 | counted path (u16 0 when
// none) | u16 0 (no second string) | counted XML.
std::vector<uint8_t> InsertDocNode(const std::string& path, const std::string& xml) {
    std::vector<uint8_t> payload{0x00, 0x05, 0x15, 0x02, 0x00};
    if (path.empty()) {
        payload.insert(payload.end(), {0x00, 0x00});
    } else {
        AppendCounted(payload, path);
    }
    payload.insert(payload.end(), {0x00, 0x00});
    AppendCounted(payload, xml);
    return payload;
}

std::string DocXml(const std::string& attributes) {
    return "<Doc " + attributes + " />";
}

struct BudgetCase {
    const char* name;
    const char* attributes;  // of the board's Doc element
    int pages;               // the board's pages afterwards; 0 when refused
    bool budgetLine;         // refused by the budget, with its log line
};

// The refused cases come first: the address space's peak only rises, so a case after a large
// good one could hide its own.
const BudgetCase kCases[] = {
    {"the 100-byte Doc: 64 GiB", R"(Count="256" Width="8192" Height="8192" Type="1")", 0, true},
    {"three pages of the largest side: 768 MiB", R"(Count="3" Width="8192" Height="8192")", 0, true},
    {"a huge page count with no size", R"(Count="100000")", 0, false},
    {"one page beyond the page count", R"(Count="257" Width="10" Height="10")", 0, false},
    {"a side beyond the largest", R"(Count="1" Width="8193" Height="10")", 0, false},
    {"256 small pages", R"(Count="256" Width="400" Height="300")", 256, false},
    {"one page of the largest side: 256 MiB", R"(Count="1" Width="8192" Height="8192")", 1, false},
    {"two pages of the largest side: the budget", R"(Count="2" Width="8192" Height="8192")", 2, false},
};

class DocumentBudgetTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        LogIn();
        Send(InsertDocNode("", R"(<WBItem ID="7" Name="Plan"><FileList /><Tool Sel="1" Zoom="100" />)"
                               R"(<Doc Count="1" Width="800" Height="1024" Type="1" /></WBItem>)"));
        ASSERT_EQ(Component().Engine().GetWBPageCount(kBoard), 1);
    }

    // One message from the server, handled on the main thread.
    void Send(const std::vector<uint8_t>& payload) {
        sessions.Raise(wbmultitest::kSession, 4100, payload);
        Deliver(++delivered_);
    }
    // Paints the window, as the display would: the shown page view draws into its image.
    void Paint() {
        QCoreApplication::processEvents();
        parent.repaint();
        QCoreApplication::processEvents();
    }

    int delivered_ = 3;  // the login's
};

TEST_F(DocumentBudgetTest, ABoardDocumentBeyondTheBudgetIsRefusedAndTheRestLoaded) {
    ASSERT_EQ(kBudget, 512 * kMiB);
    kvtest::RecordingLog log;
    for (const BudgetCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> message = InsertDocNode("WBItem ID=7", DocXml(c.attributes));
        if (&c == &kCases[0]) {
            EXPECT_LE(message.size(), 100u);
        }
        log.clear();
        Paint();
        const uint64_t heapBefore = HeapBytes();
        const uint64_t peakBefore = PeakVirtualBytes();

        Send(message);
        Paint();

        EXPECT_EQ(Component().Engine().GetWBPageCount(kBoard), c.pages);
        const uint64_t heapGrowth = HeapBytes() > heapBefore ? HeapBytes() - heapBefore : 0;
        const uint64_t peakGrowth = PeakVirtualBytes() - peakBefore;
        EXPECT_LE(heapGrowth, kBudget) << heapGrowth / kMiB << " MiB";
        EXPECT_LE(peakGrowth, kBudget) << peakGrowth / kMiB << " MiB";
        if (c.pages == 0) {
            // Refused before any page was made: nothing of note was asked for.
            EXPECT_LT(heapGrowth, 16 * kMiB) << heapGrowth / kMiB << " MiB";
            EXPECT_LT(peakGrowth, 64 * kMiB) << peakGrowth / kMiB << " MiB";
        }
        int budgetLines = 0;
        for (const std::string& line : log.lines()) {
            if (line.find("board 7:") != std::string::npos && line.find("refused") != std::string::npos)
                ++budgetLines;
        }
        EXPECT_EQ(budgetLines, c.budgetLine ? 1 : 0);
    }
}

TEST_F(DocumentBudgetTest, OnlyThePageShownHoldsPixels) {
    // 256 pages of 400 x 300 would hold 117 MiB of images; the shown one holds 469 KiB.
    Paint();
    int64_t before = int64_t(HeapBytes());
    Send(InsertDocNode("WBItem ID=7", DocXml(R"(Count="256" Width="400" Height="300")")));
    Paint();
    ASSERT_EQ(Component().Engine().GetWBPageCount(kBoard), 256);
    EXPECT_LT(int64_t(HeapBytes()) - before, int64_t(16 * kMiB))
        << (int64_t(HeapBytes()) - before) / 1024 << " KiB";

    // Pages of 4000 x 4000 (61 MiB an image): showing the second frees the first's image, and
    // a document loaded anew frees the images of the views it replaces.
    const int64_t page = int64_t(korvani::ImageBytes(4000, 4000));
    const std::string big = DocXml(R"(Count="3" Width="4000" Height="4000")");
    before = int64_t(HeapBytes());
    Send(InsertDocNode("WBItem ID=7", big));
    Paint();
    const int64_t oneShown = int64_t(HeapBytes());
    // The shown page's pixels, less those of the small page it replaced.
    EXPECT_GE(oneShown - before, page - int64_t(kMiB));
    EXPECT_LT(oneShown - before, page + page / 2);
    Send(InsertDocNode("WBItem ID=7", R"(<Tool Sel="2" Zoom="100" />)"));
    Paint();
    auto* container = parent.findChild<CQtWBContainerView*>();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->GetCurView(), nullptr);
    EXPECT_EQ(container->GetCurView()->GetPage()->GetSelfIdx(), 1);
    EXPECT_LT(int64_t(HeapBytes()) - oneShown, page / 2)
        << (int64_t(HeapBytes()) - before) / int64_t(kMiB) << " MiB";
    for (int i = 0; i < 3; ++i) {
        Send(InsertDocNode("WBItem ID=7", big));
        Paint();
    }
    EXPECT_LT(int64_t(HeapBytes()) - oneShown, page / 2)
        << (int64_t(HeapBytes()) - before) / int64_t(kMiB) << " MiB";
}

}  // namespace
