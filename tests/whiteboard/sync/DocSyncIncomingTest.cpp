// The server's messages as engine calls: the node-path grammar, the three node handlers, the
// fetched document, login, Bye and ClearDoc, against a recording INetWorkResponse.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "whiteboard/sync/WBDocSync.h"
#include "whiteboard/sync/WBNodePath.h"
#include "WBSyncFakes.h"

namespace {

using Calls = std::vector<std::string>;

// Sink is a free function with no object to store into, so its pairs land here. The vector
// outlives a test, which is why SetUp empties it.
std::vector<std::pair<uint32_t, uint32_t>> g_sunk;
void Sink(uint32_t event, uint32_t board) {
    g_sunk.emplace_back(event, board);
}

// Each path is cut at "/" and each segment is flattened to one string for comparison. An empty
// stretch between slashes still counts, so "a//b" gives three segments, while the empty path gives
// none.
TEST(NodePathTest, SegmentsNamesKeysAndValues) {
    struct Case {
        const char* path;
        std::vector<std::string> segments;  // "name|key|value"
    } cases[] = {
        {"WBItem ID=5", {"WBItem|ID|5"}},
        {"WBItem   ID=5", {"WBItem|ID|5"}},      // spaces before the key are skipped
        {"WBItem ID=   5", {"WBItem|ID|5"}},     // and after "="
        {"WBItem ID =5", {"WBItem|ID |5"}},      // but not before "="
        {"WBItem =5", {"WBItem||5"}},            // no key
        {"WBItem ID=", {"WBItem|ID|"}},          // no value
        {"WBItem ID", {"WBItem|ID|"}},           // no "="
        {"WBItem", {"WBItem||"}},
        {" WBItem ID=5", {"|WBItem ID|5"}},      // the first space ends the name
        {"WBItem ID=7/Doc/Page Id=2/Obj ID=9", {"WBItem|ID|7", "Doc||", "Page|Id|2", "Obj|ID|9"}},
        {"a//b", {"a||", "||", "b||"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const wbsync::PathSegment& s : wbsync::ParseNodePath(c.path))
            got.push_back(std::string(s.name) + "|" + std::string(s.key) + "|" + std::string(s.value));
        EXPECT_EQ(got, c.segments) << c.path;
    }
    EXPECT_TRUE(wbsync::ParseNodePath(nullptr).empty());
    // Is wants the exact name, the exact key and a value that is not empty: "ID=" fails for its
    // missing value, and "ID =5" fails because the space stays in the key.
    EXPECT_TRUE(wbsync::ParseNodePath("WBItem ID=5")[0].Is("WBItem", "ID"));
    EXPECT_FALSE(wbsync::ParseNodePath("WBItem ID=")[0].Is("WBItem", "ID"));
    EXPECT_FALSE(wbsync::ParseNodePath("WBItem ID =5")[0].Is("WBItem", "ID"));

    // PathNumber takes an optional sign and the leading digits, and gives 0 when there are none.
    // Large values keep their low 32 bits: 4294967297 is 2^32 + 1 and becomes 1, 2147483648 is
    // 2^31 and becomes INT32_MIN.
    const std::pair<const char*, int32_t> numbers[] = {
        {"5", 5}, {"-3", -3}, {"+4", 4}, {"12abc", 12}, {"abc", 0}, {"4294967297", 1}, {"2147483648", INT32_MIN}};
    for (const auto& n : numbers) EXPECT_EQ(wbsync::PathNumber(n.first), n.second) << n.first;
}

// Puts the sync object between two recorders: the tests call its On... methods as the network side
// would, then compare the text lines kept by engine and writer.
class DocSyncIncomingTest : public testing::Test {
protected:
    void SetUp() override {
        g_sunk.clear();
        sync.SetNetWorkResponse(&engine);
        sync.SetWBSinkSource(&Sink);
    }
    // Hands over the calls since the last Take, so a row is judged on its own calls. The clear is
    // needed because a moved-from vector has unspecified contents.
    Calls Take() {
        Calls c = std::move(engine.calls);
        engine.calls.clear();
        return c;
    }

    wbsynctest::RecordingResponse engine;
    wbsynctest::RecordingWriter writer;
    // Declared last because it is given pointers to both recorders: members are destroyed in
    // reverse order, so they outlive it.
    CWBDocSync sync{WBSyncSettings(), &writer};
};

// A pen stroke of id 5 with two points; LC 255 is pure red.
const char kObj[] = "<Obj ID=\"5\" Type=\"3\" LS=\"1\" LW=\"4\" LC=\"255\"><Pt Id=\"0\" X=\"1\" Y=\"2\" />"
                    "<Pt Id=\"1\" X=\"3\" Y=\"4\" /></Obj>";
// What follows the board and page index for kObj: id 5, kind 0 for Type 3, LS 1, LW 4, the colour
// as RGBA hex and the points. LC has red in its low byte and no alpha, so ff is added.
const char kObjCall[] = "5 0 1 4 ff0000ff 1,2 3,4";

// The path names the parent and the XML goes under it. A null path takes a selection or a whole
// board, "WBItem ID=7" takes a part of that board, and a path through a numbered page takes
// strokes.
TEST_F(DocSyncIncomingTest, InsertedNodes) {
    // Two pages come from Count="2" although there is one Page element; the elements only supply
    // strokes. Sel counts from 1 and the engine from 0, so Sel="2" zooms page 1. 3351057 is
    // 0x332211, hence blue 51, green 34, red 17. The indicator leads to no call here.
    const std::string board =
        "<WBItem ID=\"7\" Name=\"Plan\"><FileList><File Guid=\"{x}\" Link=\"l\" AppID=\"1\" CheckCode=\"2\" /></FileList>"
        "<Tool Sel=\"2\" Zoom=\"150\" /><Rotate Angle=\"90\" /><BkColor color=\"3351057\" />"
        "<Indicator X=\"0\" Y=\"0\" /><Doc Count=\"2\" Width=\"640\" Height=\"480\"><Page Id=\"1\">" +
        std::string(kObj) + "</Page></Doc><Scroll ptX=\"10\" ptY=\"20\" cxRate=\"100\" cyRate=\"100\" />"
                            "<Action Name=\"\" /></WBItem>";
    struct Case {
        const char* path;
        std::string xml;
        Calls calls;
    } cases[] = {
        {nullptr, "<WBSel Sel=\"3\" />", {"ActiveWB 3"}},
        {"", "<WBSel />", {}},
        // A whole board: the board, its pages and strokes, then zoom, scroll, rotation and
        // background (blue, green, red of 0x00BBGGRR).
        {nullptr, board,
         {"AddWB 7 1 Plan", "CloseAllPage 7", "AddPage 7 640 480 1", "AddPage 7 640 480 1",
          std::string("AddObj 7 0 ") + kObjCall, "ZoomWB 7 1 150", "Scroll 7 10 20", "AngleWB 7 90",
          "BkColor 7 51 34 17"}},
        {nullptr, "<Other />", {}},
        {"WBItem ID=7", "<Tool Sel=\"1\" Zoom=\"150\" />", {"ZoomWB 7 0 150"}},
        {"WBItem ID=7", "<Tool Sel=\"1\" />", {}},
        {"WBItem ID=7", "<Rotate Angle=\"90\" />", {"AngleWB 7 90"}},
        {"WBItem ID=7", "<BkColor color=\"255\" />", {"BkColor 7 0 0 255"}},
        {"WBItem ID=7", "<FileList />", {}},
        {"WBItem ID=7", "<Doc Count=\"1\" Width=\"10\" Height=\"20\" Type=\"2\" />",
         {"CloseAllPage 7", "AddPage 7 10 20 2"}},
        // Objects on page Id 2 (index 1), one element after another; other elements are
        // skipped, an object without id or type ends the list.
        {"WBItem ID=7/Doc/Page Id=2", kObj, {std::string("AddObj 7 1 ") + kObjCall}},
        {"WBItem ID=7/Doc/Page Id=2/Obj ID=5", std::string("<Note />") + kObj + "<Obj ID=\"6\" Type=\"4\" LS=\"0\" LW=\"1\" LC=\"0\" />",
         {std::string("AddObj 7 1 ") + kObjCall, "AddObj 7 1 6 3 0 1 000000ff"}},
        {"WBItem ID=7/Doc/Page Id=2", std::string(kObj) + "<Obj Type=\"3\" />" + kObj, {std::string("AddObj 7 1 ") + kObjCall}},
        // An object of type 5 is no stroke; type 4 is a marker (kind 3).
        {"WBItem ID=7/Doc/Page Id=1", "<Obj ID=\"1\" Type=\"5\" LS=\"0\" LW=\"1\" LC=\"0\" />", {}},
        {"WBItem ID=7/Doc/Page Id=1", "<Obj ID=\"1\" Type=\"4\" LS=\"0\" LW=\"1\" LC=\"0\" />", {"AddObj 7 0 1 3 0 1 000000ff"}},
        {"WBItem ID=7/Doc/Page Id=1", "<Obj ID=\"1\" Type=\"3\" LS=\"0\" LW=\"1\" />", {}},
        {"WBItem ID=7/Tool", kObj, {}},
        {"WBItem ID=7/Doc/Page", kObj, {}},
        {"WBItem ID=/Doc/Page Id=1", kObj, {}},
        {"Board ID=7/Doc/Page Id=1", kObj, {}},
        {"WBItem ID=7/Doc/Page Id=1", "<Obj ID=\"1\" Type=\"3\"", {}},
    };
    for (const Case& c : cases) {
        sync.OnInsertDocNode(2, 0, c.path, nullptr, c.xml.c_str());
        EXPECT_EQ(Take(), c.calls) << (c.path ? c.path : "null") << " " << c.xml;
    }
    EXPECT_FALSE(sync.OnInsertDocNode(2, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(Take().empty());
}

// Here the path names the changed node itself, so "WBItem ID=7" with a Tool element does nothing
// although the same pair works as an insert. A stroke needs the full chain of board, Doc, numbered
// Page and numbered Obj.
TEST_F(DocSyncIncomingTest, ModifiedNodes) {
    // Scroll must carry both rates even though the engine call shows only the point: without
    // cyRate the row expects no call.
    struct Case {
        const char* path;
        std::string xml;
        Calls calls;
    } cases[] = {
        {"WBSel", "<WBSel Sel=\"4\" />", {"ActiveWB 4"}},
        {"WBItem ID=7/Tool", "<Tool Sel=\"1\" Zoom=\"150\" />", {"ZoomWB 7 0 150"}},
        {"WBItem ID=7/Rotate", "<Rotate Angle=\"180\" />", {"AngleWB 7 180"}},
        {"WBItem ID=7/BkColor", "<BkColor color=\"65280\" />", {"BkColor 7 0 255 0"}},
        {"WBItem ID=7/Indicator", "<Indicator X=\"10\" Y=\"20\" />", {"Indicator 7 10 20"}},
        {"WBItem ID=7/Scroll", "<Scroll ptX=\"30\" ptY=\"40\" cxRate=\"1\" cyRate=\"1\" />", {"Scroll 7 30 40"}},
        {"WBItem ID=7/Scroll", "<Scroll ptX=\"30\" ptY=\"40\" cxRate=\"1\" />", {}},
        {"WBItem ID=7/Action", "<Action Name=\"go\" />", {}},
        {"WBItem ID=7/Doc/Page Id=2/Obj ID=5", kObj, {std::string("ModObj 7 1 ") + kObjCall}},
        {"WBItem ID=7/Doc/Page Id=2", kObj, {}},
        {"WBItem ID=7/Doc/Page Id=2/Obj", kObj, {}},
        {"WBItem ID=7/Page Id=2/Obj ID=5", kObj, {}},
        {"WBItem ID=7", "<Tool Sel=\"1\" Zoom=\"150\" />", {}},
        {"", "<WBSel Sel=\"4\" />", {}},
        {"WBItem ID=7/Tool", "not xml", {}},
    };
    for (const Case& c : cases) {
        sync.OnModifyDocNode(c.path, c.xml.c_str());
        EXPECT_EQ(Take(), c.calls) << c.path << " " << c.xml;
    }
    EXPECT_FALSE(sync.OnModifyDocNode(nullptr, "<WBSel Sel=\"4\" />"));
    EXPECT_FALSE(sync.OnModifyDocNode("WBSel", nullptr));
    EXPECT_TRUE(Take().empty());
}

// Only a path that ends at the board closes it and tells the sink. One that ends at a numbered
// object deletes that object, with Page Id 2 turned into index 1.
TEST_F(DocSyncIncomingTest, DeletedNodesAndTheBoardClosedSink) {
    struct Case {
        const char* path;
        Calls calls;
        size_t sunk;
    } cases[] = {
        {"WBItem ID=5", {"CloseWB 5"}, 1},
        {"WBItem ID=5/FileList", {}, 0},
        {"WBItem ID=5/Doc/Page Id=2/Obj ID=9", {"DelDrawObj 5 1 9"}, 0},
        {"WBItem ID=5/Doc/Page Id=2", {}, 0},
        {"WBItem ID=5/Doc/Page Id=2/Obj ID=", {}, 0},
        {"WBSel", {}, 0},
        {"", {}, 0},
        {nullptr, {}, 0},
    };
    for (const Case& c : cases) {
        // Emptied per row, or the entry from closing board 5 would still be there when the next
        // row expects 0.
        g_sunk.clear();
        sync.OnDelDocNode(c.path);
        EXPECT_EQ(Take(), c.calls) << (c.path ? c.path : "null");
        EXPECT_EQ(g_sunk.size(), c.sunk) << (c.path ? c.path : "null");
    }
    sync.OnDelDocNode("WBItem ID=5");
    EXPECT_EQ(g_sunk, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 5}}));
}

// CloseAllPage comes first in every row, so the old pages go even when the new count or size is
// refused. A page's index comes from its position, yet its Id must lie within Count: Id 1 in
// second place loads into index 1, Id 3 with Count 2 does not load.
TEST_F(DocSyncIncomingTest, BoardDocumentsPagesAndPoints) {
    // 256 pages and sides of 8192 are the largest values accepted here. In the points row 16711680
    // is 0xFF0000, with blue in the top byte, so the colour reads 0000ffff.
    struct Case {
        const char* what;
        std::string doc;
        Calls calls;
    } cases[] = {
        // The second page's Id 3 lies beyond the count: only the first page's objects load.
        {"page id beyond the count",
         std::string("<Doc Count=\"2\" Width=\"10\" Height=\"10\"><Page Id=\"1\">") + kObj +
             "</Page><Page Id=\"3\">" + kObj + "</Page></Doc>",
         {"CloseAllPage 7", "AddPage 7 10 10 1", "AddPage 7 10 10 1", std::string("AddObj 7 0 ") + kObjCall}},
        // The n-th page element is page n, whatever its Id says.
        {"pages in element order",
         std::string("<Doc Count=\"2\" Width=\"10\" Height=\"10\"><Page Id=\"2\" /><Page Id=\"1\">") + kObj +
             "</Page></Doc>",
         {"CloseAllPage 7", "AddPage 7 10 10 1", "AddPage 7 10 10 1", std::string("AddObj 7 1 ") + kObjCall}},
        // Points end at the first that lacks a coordinate, even with more after it.
        {"points up to a missing Y",
         "<Doc Count=\"1\" Width=\"10\" Height=\"10\"><Page Id=\"1\"><Obj ID=\"5\" Type=\"3\" LS=\"0\" LW=\"1\" "
         "LC=\"16711680\"><Pt Id=\"0\" X=\"1\" Y=\"1\" /><Pt Id=\"1\" X=\"2\" Y=\"2\" /><Pt Id=\"2\" X=\"3\" />"
         "<Pt Id=\"3\" X=\"4\" Y=\"4\" /></Obj></Page></Doc>",
         {"CloseAllPage 7", "AddPage 7 10 10 1", "AddObj 7 0 5 0 0 1 0000ffff 1,1 2,2"}},
        {"no count", "<Doc Width=\"10\" Height=\"10\" />", {"CloseAllPage 7"}},
        {"count 0", "<Doc Count=\"0\" Width=\"10\" Height=\"10\" />", {"CloseAllPage 7"}},
        // Bounds on what one message may make the engine allocate.
        {"257 pages", "<Doc Count=\"257\" Width=\"10\" Height=\"10\" />", {"CloseAllPage 7"}},
        {"width 0", "<Doc Count=\"1\" Width=\"0\" Height=\"10\" />", {"CloseAllPage 7"}},
        {"height 8193", "<Doc Count=\"1\" Width=\"10\" Height=\"8193\" />", {"CloseAllPage 7"}},
        {"negative width", "<Doc Count=\"1\" Width=\"-5\" Height=\"10\" />", {"CloseAllPage 7"}},
        {"largest page", "<Doc Count=\"1\" Width=\"8192\" Height=\"8192\" />",
         {"CloseAllPage 7", "AddPage 7 8192 8192 1"}},
    };
    for (const Case& c : cases) {
        sync.OnInsertDocNode(2, 0, "WBItem ID=7", nullptr, c.doc.c_str());
        EXPECT_EQ(Take(), c.calls) << c.what;
    }
    const std::string many = "<Doc Count=\"256\" Width=\"1\" Height=\"1\" />";
    sync.OnInsertDocNode(2, 0, "WBItem ID=7", nullptr, many.c_str());
    // One CloseAllPage and 256 AddPage calls make 257, so the count just below the refused one is
    // taken in full.
    EXPECT_EQ(Take().size(), 257u);
}

// The selection is applied after the last board: WBSel names board 2 before that board's element
// appears, so acting on it at once would select a board not yet added. Of the two WBSel elements
// the first counts.
TEST_F(DocSyncIncomingTest, TheFetchedDocumentLoadsEveryBoardThenTheActiveOne) {
    const std::string doc =
        "<Doc><WBItem ID=\"1\" Name=\"A\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" />"
        "<Doc Count=\"1\" Width=\"10\" Height=\"10\"><Page Id=\"1\" /></Doc></WBItem>"
        "<WBSel Sel=\"2\" /><WBSel Sel=\"1\" />"
        // Boards without a name, a file list, a tool or a document are skipped.
        "<WBItem ID=\"3\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" /><Doc /></WBItem>"
        "<WBItem ID=\"4\" Name=\"D\"><Tool Sel=\"1\" Zoom=\"100\" /><Doc /></WBItem>"
        "<WBItem ID=\"5\" Name=\"E\"><FileList /><Doc /></WBItem>"
        "<WBItem ID=\"6\" Name=\"F\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" /></WBItem>"
        "<WBItem ID=\"2\" Name=\"B\"><FileList /><Tool Sel=\"1\" Zoom=\"100\" />"
        "<Doc Count=\"1\" Width=\"10\" Height=\"10\" /></WBItem></Doc>";
    EXPECT_TRUE(sync.OnGetDocRep(doc.c_str(), uint32_t(doc.size())));
    EXPECT_EQ(Take(), (Calls{"AddWB 1 1 A", "CloseAllPage 1", "AddPage 1 10 10 1", "ZoomWB 1 0 100", "AddWB 2 1 B",
                             "CloseAllPage 2", "AddPage 2 10 10 1", "ZoomWB 2 0 100", "ActiveWB 2"}));
    const std::string none = "<Doc />";
    EXPECT_FALSE(sync.OnGetDocRep(none.c_str(), uint32_t(none.size())));
    EXPECT_FALSE(sync.OnGetDocRep(doc.c_str(), 0));
    EXPECT_FALSE(sync.OnGetDocRep(nullptr, 5));
    // Only the given length is read.
    EXPECT_FALSE(sync.OnGetDocRep(doc.c_str(), 20));
    // The 20 bytes of the last call end right after ID="1" inside the first WBItem tag, so no
    // board is complete. None of the four refused calls reached the engine.
    EXPECT_TRUE(Take().empty());
}

// Inserts run with an object path and with none because the two read the XML differently. One text
// holds a complete stroke followed by a stray "<": that stroke must not be drawn either, so a text
// is refused as a whole.
TEST_F(DocSyncIncomingTest, TextsThatWouldHurtTheParserHaveNoEffect) {
    std::string deep;
    // Forty unclosed levels, past the nesting limit; the text accepted at the end of this test has
    // 31, Tool plus 30 inside it.
    for (int i = 0; i < 40; ++i) deep += "<a>";
    // The end tag inside the declaration's quoted version is text to TinyXML, so each step
    // nests one level deeper; 100,000 of them overflowed the stack.
    std::string hidden;
    // Counting tags without regard to quotes would see "<a>" and "</a>" cancel out in each step
    // and find no growing depth, so the check has to follow the parser's reading.
    for (int i = 0; i < 100000; ++i) hidden += "<a><?xml version=\"></a>\"?>";
    const std::string hostile[] = {
        "<", "  <", "\xEF\xBB\xBF<", "<Obj ID=\"1\" Type=\"3\" LS=\"0\" LW=\"1\" LC=\"0\"><", "\xE4",
        "<Obj \xF0", deep, "<!-- <a><a> -->", "<a x='<<<' />", hidden,
    };
    for (const std::string& text : hostile) {
        sync.OnInsertDocNode(2, 0, "WBItem ID=7/Doc/Page Id=1", nullptr, text.c_str());
        sync.OnInsertDocNode(2, 0, nullptr, nullptr, text.c_str());
        sync.OnModifyDocNode("WBItem ID=7/Tool", text.c_str());
        sync.OnGetDocRep(text.c_str(), uint32_t(text.size()));
        EXPECT_TRUE(Take().empty()) << text.substr(0, 80);
    }
    // Nesting up to the limit still parses.
    std::string nested = "<Tool Sel=\"1\" Zoom=\"100\">";
    for (int i = 0; i < 30; ++i) nested += "<a>";
    for (int i = 0; i < 30; ++i) nested += "</a>";
    nested += "</Tool>";
    sync.OnModifyDocNode("WBItem ID=7/Tool", nested.c_str());
    EXPECT_EQ(Take(), Calls{"ZoomWB 7 0 100"});
}

TEST_F(DocSyncIncomingTest, LoginByeAndClear) {
    EXPECT_EQ(sync.GetWBServerStatus(), 0);
    EXPECT_FALSE(sync.OnLoginRep(3));
    EXPECT_FALSE(sync.IsWBLogin());
    EXPECT_EQ(sync.GetWBServerStatus(), CWBDocSync::kEventLoginRefused);
    EXPECT_TRUE(writer.calls.empty());

    EXPECT_TRUE(sync.OnLoginRep(0));
    EXPECT_TRUE(sync.IsWBLogin());
    EXPECT_EQ(sync.GetWBServerStatus(), CWBDocSync::kStatusLoggedIn);
    // An accepted login requests the document by itself, without a further call.
    EXPECT_EQ(writer.calls, Calls{"GetDocReq"});

    EXPECT_TRUE(sync.OnClearDoc());
    EXPECT_EQ(Take(), Calls{"ClearAllWB"});

    EXPECT_TRUE(sync.OnBye());
    EXPECT_FALSE(sync.IsWBLogin());
    EXPECT_EQ(sync.GetWBServerStatus(), CWBDocSync::kEventClosed);

    // Without an engine nothing is applied.
    sync.SetNetWorkResponse(nullptr);
    EXPECT_FALSE(sync.OnClearDoc());
    sync.OnModifyDocNode("WBSel", "<WBSel Sel=\"4\" />");
    sync.OnDelDocNode("WBItem ID=5/Doc/Page Id=2/Obj ID=9");
    // The list was last emptied after ClearAllWB, so this also shows that OnBye made no engine
    // call.
    EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
