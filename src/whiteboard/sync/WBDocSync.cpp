/*
 * Carries whiteboard changes both ways between the engine and the session codec. Received payloads
 * enter through ProcessMsg, come back from m_processor as On... calls, and reach the engine
 * through m_loader or straight through m_response. Local changes enter as Request... calls, are
 * built as elements, printed into m_xml and handed to m_writer. A session is attached first, then
 * the login is sent; its accepted reply sets m_loggedIn and asks for the document. The Request...
 * methods do not test the login themselves and answer 0 whatever the outcome.
 */
#include "whiteboard/sync/WBDocSync.h"

#include <tinyxml.h>

#include <vector>

#include "keystone/baselib/WStringConvert.h"
#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/sync/WBDocXml.h"
#include "whiteboard/sync/WBNodePath.h"
#include "whiteboard/sync/WBSyncLog.h"
#include "whiteboard/sync/WBWireConvert.h"

using wbsync::AddChild;
using wbsync::PathSegment;

namespace {

// InsertDocNode's flags: always 2, then 1 for the active-board node and 0 for everything else.
constexpr uint8_t kInsertFlag = 2;
constexpr uint8_t kInsertBoard = 0;
constexpr uint8_t kInsertSelection = 1;

constexpr int kWhite = 16777215;
constexpr int kFullRate = 100;
// A board's title as UTF-8 takes at most this many bytes with its NUL.
constexpr int kNameBytes = 256;

// Writes the attributes CWBDocLoader::LoadObject insists on, for new objects, changed ones and
// whole boards alike, so each message holds the complete stroke.
void FillObject(TiXmlElement& element, korvani::IDrawObject& object) {
    element.SetAttribute("ID", object.GetObjectId());
    element.SetAttribute("Type", wbsync::WireType(object.GetObjectType()));
    element.SetAttribute("LS", object.GetLineStyle());
    element.SetAttribute("LW", object.GetLineWidth());
    element.SetAttribute("LC", wbsync::WireColor(object.GetColorRgba()));
    const std::deque<korvani::Point_t>* points = object.GetData();
    if (!points) return;
    int index = 0;
    for (const korvani::Point_t& p : *points) {
        TiXmlElement& pt = AddChild(element, "Pt");
        pt.SetAttribute("Id", index++);
        pt.SetAttribute("X", p.x);
        pt.SetAttribute("Y", p.y);
    }
}

void FillBoardDoc(TiXmlElement& element, korvani::IDoc& doc) {
    const int pages = doc.GetPageCount();
    element.SetAttribute("Count", pages);
    // The size of page 0 stands for the whole board, since the loader gives all pages one width
    // and height.
    element.SetAttribute("Width", doc.GetPageWidth(0));
    element.SetAttribute("Height", doc.GetPageHeight(0));
    element.SetAttribute("Type", 1);
    for (int i = 0; i < pages; ++i) {
        TiXmlElement& pageElement = AddChild(element, "Page");
        pageElement.SetAttribute("Id", wbsync::PageId(i));
        korvani::IPage* page = doc.GetPage(i);
        // The Page element is already added when a page turns out to be null. The loader matches
        // pages by position, so with the second page null, leaving its element out would move the
        // third page's objects onto the second.
        if (!page) continue;
        for (int k = 0; k < page->GetDrawObjects(); ++k)
            if (korvani::IDrawObject* object = page->GetDrawObjectIndex(k)) FillObject(AddChild(pageElement, "Obj"), *object);
    }
}

// The board's title as UTF-8, empty when it does not convert into kNameBytes.
std::string BoardName(const wchar_t* title) {
    // Zero-filled and offered to the converter one byte short, so the last byte stays NUL and the
    // result is terminated.
    char name[kNameBytes] = {};
    if (WBASELIB::ConvertUnicodeToUtf8(title, name, kNameBytes - 1) <= 0) return std::string();
    return name;
}

}  // namespace

// A given writer replaces m_processor for outgoing messages only; AttachSession and ProcessMsg
// still use the own processor.
CWBDocSync::CWBDocSync(const WBSyncSettings& settings, IXMLDocMsgWriter* writer)
    : m_settings(settings),
      m_processor(settings),
      m_writer(writer ? writer : &m_processor),
      m_loader(settings) {}

CWBDocSync::~CWBDocSync() = default;

// The pointer is held twice, by the loader for parsed elements and here for clearing, closing and
// deleting, so both copies have to change together.
void CWBDocSync::SetNetWorkResponse(korvani::INetWorkResponse* response) {
    m_response = response;
    m_loader.SetResponse(response);
}

bool CWBDocSync::AttachSession(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId) {
    // Cleared before Init, so a failed Init also leaves the client logged out. The server status
    // keeps its last value.
    m_loggedIn = false;
    m_selectionSent = false;
    return m_processor.Init(this, sessionManager, allocator, sessionId);
}

bool CWBDocSync::SendLoginReq(uint32_t userId, uint32_t checkCode, const _GUID& document) {
    return m_writer->WriteLoginReq(userId, checkCode, document);
}

bool CWBDocSync::ProcessMsg(const uint8_t* data, uint32_t length) {
    return m_processor.ProcessMsg(data, length);
}

void CWBDocSync::ReleaseProcessor() {
    m_loggedIn = false;
    m_selectionSent = false;
    m_processor.Release();
}

void CWBDocSync::SendNotify(int event) {
    wbsync::DebugLine("SendNotify event=%d", event);
    m_serverStatus = event;
}

// --- from the server ---------------------------------------------------------------------------

namespace {

// One element of a NUL-terminated text.
bool ParseOne(const char* xml, int maxDepth, TiXmlElement& out) {
    wbsync::XmlReader reader(xml, std::string::npos, maxDepth);
    return reader.Next(out);
}

bool IsBoard(const PathSegment& segment) {
    return segment.Is("WBItem", "ID");
}

}  // namespace

bool CWBDocSync::OnLoginRep(uint16_t result) {
    wbsync::DebugLine("OnLoginRep result=%u", result);
    if (result != 0) {
        // Cleared before the notification, so an override of SendNotify already sees the client
        // logged out.
        m_loggedIn = false;
        SendNotify(kEventLoginRefused);
        return false;
    }
    // An accepted login sets the status directly and raises no event. The flags are in place
    // before the document is requested, and a failed request does not change the answer.
    m_serverStatus = kStatusLoggedIn;
    m_selectionSent = false;
    m_loggedIn = true;
    m_writer->WriteGetDocReq();
    return true;
}

bool CWBDocSync::OnBye() {
    m_selectionSent = false;
    m_loggedIn = false;
    SendNotify(kEventClosed);
    return true;
}

bool CWBDocSync::OnGetDocRep(const char* text, uint32_t length) {
    wbsync::DebugText("ClientSocket::OnGetDocRep() ", text);
    if (!text || length == 0) return false;
    wbsync::XmlReader reader(text, length, m_settings.maxXmlDepth);
    TiXmlElement root("");
    // The root's own name is not checked. A document without WBSel has its boards loaded and still
    // answers false.
    return reader.Next(root) && m_loader.LoadDocument(root);
}

bool CWBDocSync::OnClearDoc() {
    // Reset even when no engine is attached, so the next announced board inserts WBSel again.
    m_selectionSent = false;
    if (!m_response) return false;
    m_response->ResponseClearAllWB();
    return true;
}

// The depth of the path picks the target: no segment means a board or the selection, one segment a
// part of a board, and three a page that gets objects. The flags and the second string are
// ignored; at the first two depths the element's name decides.
bool CWBDocSync::OnInsertDocNode(uint8_t, uint8_t, const char* path, const char*, const char* xml) {
    wbsync::DebugText("ClientSocket::OnInsertDocNode() ", xml);
    if (!xml) return false;
    const std::vector<PathSegment> segments = wbsync::ParseNodePath(path);
    TiXmlElement element("");
    if (segments.empty()) {
        if (!ParseOne(xml, m_settings.maxXmlDepth, element)) return false;
        if (element.ValueStr() == "WBSel") return m_loader.ApplyActive(element);
        if (element.ValueStr() == "WBItem") return m_loader.LoadBoard(element);
        return false;
    }
    if (!IsBoard(segments[0])) return false;
    const int board = wbsync::PathNumber(segments[0].value);
    if (segments.size() == 1) {
        if (!ParseOne(xml, m_settings.maxXmlDepth, element)) return false;
        const std::string& name = element.ValueStr();
        if (name == "Tool") return m_loader.ApplyTool(board, element);
        if (name == "Rotate") return m_loader.ApplyRotate(board, element);
        if (name == "BkColor") return m_loader.ApplyBkColor(board, element);
        if (name == "Doc") return m_loader.LoadBoardDoc(board, element);
        return false;
    }
    if (!segments[1].Is("Doc") || segments.size() < 3 || !segments[2].Is("Page", "Id")) return false;
    const int pageId = wbsync::PathNumber(segments[2].value);
    // New objects of the page, one element after another, up to an object without id or type.
    wbsync::XmlReader reader(xml, std::string::npos, m_settings.maxXmlDepth);
    bool loaded = false;
    // A fresh element for each round keeps attributes and points of one object out of the next.
    for (TiXmlElement next(""); reader.Next(next); next = TiXmlElement("")) {
        if (next.ValueStr() != "Obj") continue;
        int id = 0, type = 0;
        if (!wbsync::IntAttribute(next, "ID", id) || !wbsync::IntAttribute(next, "Type", type)) break;
        // The compound assignment runs LoadObject even once loaded is true; a short-circuit "or"
        // would stop applying objects after the first success.
        loaded |= m_loader.LoadObject(board, pageId, next, true);
    }
    return loaded;
}

bool CWBDocSync::OnModifyDocNode(const char* path, const char* xml) {
    wbsync::DebugText("ClientSocket::OnModifyDocNode() ", xml);
    if (!path || !*path || !xml) return false;
    const std::vector<PathSegment> segments = wbsync::ParseNodePath(path);
    TiXmlElement element("");
    if (segments[0].Is("WBSel")) return ParseOne(xml, m_settings.maxXmlDepth, element) && m_loader.ApplyActive(element);
    if (!IsBoard(segments[0]) || segments.size() < 2) return false;
    const int board = wbsync::PathNumber(segments[0].value);
    const PathSegment& part = segments[1];
    if (part.Is("Doc")) {
        // Board and page come from the path, but the object's id is taken from the element's own
        // ID attribute; the path must merely have an Obj segment.
        if (segments.size() < 4 || !segments[2].Is("Page", "Id") || !segments[3].Is("Obj", "ID")) return false;
        return ParseOne(xml, m_settings.maxXmlDepth, element) &&
               m_loader.LoadObject(board, wbsync::PathNumber(segments[2].value), element, false);
    }
    if (!ParseOne(xml, m_settings.maxXmlDepth, element)) return false;
    if (part.Is("Tool")) return m_loader.ApplyTool(board, element);
    if (part.Is("Rotate")) return m_loader.ApplyRotate(board, element);
    if (part.Is("BkColor")) return m_loader.ApplyBkColor(board, element);
    if (part.Is("Indicator")) return m_loader.ApplyIndicator(board, element);
    if (part.Is("Scroll")) return m_loader.ApplyScroll(board, element);
    // `Action` and anything else have no effect.
    return false;
}

bool CWBDocSync::OnDelDocNode(const char* path) {
    wbsync::DebugText("ClientSocket::OnDelDocNode() ", path);
    const std::vector<PathSegment> segments = wbsync::ParseNodePath(path);
    if (segments.empty() || !IsBoard(segments[0])) return false;
    const int board = wbsync::PathNumber(segments[0].value);
    if (segments.size() == 1) {
        // The engine closes the board before the sink hears of it, and the sink is told even with
        // no engine attached.
        if (m_response) m_response->ResponseCloseWB(board);
        if (m_sink) m_sink(kSinkBoardClosed, uint32_t(board));
        return true;
    }
    if (!segments[1].Is("Doc") || segments.size() < 4 || !segments[2].Is("Page", "Id") ||
        !segments[3].Is("Obj", "ID") || !m_response)
        return false;
    m_response->ResponseDelDrawObj(board, wbsync::PageIndex(wbsync::PathNumber(segments[2].value)),
                                   wbsync::PathNumber(segments[3].value));
    return true;
}

// --- to the server -----------------------------------------------------------------------------

void CWBDocSync::Modify(const std::string& path, const TiXmlElement& element) {
    // The writer gets a pointer into m_xml that holds only until the next print, so a writer must
    // be done with the text when it returns.
    wbsync::Print(element, m_xml);
    m_writer->WriteModifyDocNode(path.c_str(), m_xml.c_str());
}

int CWBDocSync::RequestAddWB(korvani::IContainerView* view) {
    korvani::IDoc* doc = view ? view->GetDoc() : nullptr;
    if (!doc) return 0;
    const wchar_t* title = doc->GetTitleName();
    // A title that is present but does not convert passes this test; the board then goes out with
    // an empty name, which LoadBoard accepts.
    if (!title || !*title) return 0;
    const int board = doc->GetWBId();
    TiXmlElement item("WBItem");
    item.SetAttribute("ID", board);
    item.SetAttribute("Name", BoardName(title));
    // Empty, yet required: LoadBoard turns down an item without FileList.
    AddChild(item, "FileList");
    TiXmlElement& tool = AddChild(item, "Tool");
    tool.SetAttribute("Sel", 1);
    tool.SetAttribute("Zoom", view->GetZoom());
    AddChild(item, "Rotate").SetAttribute("Angle", 0);
    AddChild(item, "BkColor").SetAttribute("color", kWhite);
    TiXmlElement& indicator = AddChild(item, "Indicator");
    indicator.SetAttribute("X", 0);
    indicator.SetAttribute("Y", 0);
    FillBoardDoc(AddChild(item, "Doc"), *doc);
    TiXmlElement& scroll = AddChild(item, "Scroll");
    scroll.SetAttribute("ptX", 0);
    scroll.SetAttribute("ptY", 0);
    scroll.SetAttribute("cxRate", kFullRate);
    scroll.SetAttribute("cyRate", kFullRate);
    AddChild(item, "Action").SetAttribute("Name", "");
    wbsync::Print(item, m_xml);
    m_writer->WriteInsertDocNode(kInsertFlag, kInsertBoard, nullptr, nullptr, m_xml.c_str());
    // The board goes out before the selection that names it. If boards 7 and 8 are announced after
    // a login, only 7 is followed by a WBSel; the flag is set whether or not the write succeeds.
    if (!m_selectionSent) {
        m_selectionSent = true;
        TiXmlElement selection("WBSel");
        selection.SetAttribute("Sel", board);
        wbsync::Print(selection, m_xml);
        m_writer->WriteInsertDocNode(kInsertFlag, kInsertSelection, nullptr, nullptr, m_xml.c_str());
    }
    return 0;
}

int CWBDocSync::RequestAddDrawObject(int wbId, int pageIndex, korvani::IDrawObject* object) {
    if (!object) return 0;
    TiXmlElement element("Obj");
    FillObject(element, *object);
    wbsync::Print(element, m_xml);
    // An insert is addressed to the page that receives the object, while a change is addressed to
    // the object itself.
    m_writer->WriteInsertDocNode(kInsertFlag, kInsertBoard, wbsync::PagePath(wbId, wbsync::PageId(pageIndex)).c_str(),
                                 nullptr, m_xml.c_str());
    return 0;
}

// A selection belongs to no board, so its path is the bare node name. This changes the node that
// RequestAddWB inserts with the first board.
int CWBDocSync::RequestActiveWB(int wbId) {
    TiXmlElement element("WBSel");
    element.SetAttribute("Sel", wbId);
    Modify("WBSel", element);
    return 0;
}

int CWBDocSync::RequestModifyDrawObject(int wbId, int pageIndex, korvani::IDrawObject* object) {
    if (!object) return 0;
    TiXmlElement element("Obj");
    FillObject(element, *object);
    Modify(wbsync::ObjectPath(wbId, wbsync::PageId(pageIndex), object->GetObjectId()), element);
    return 0;
}

int CWBDocSync::RequestModifyZoom(int wbId, int viewIndex, int zoom) {
    TiXmlElement element("Tool");
    // Written unconverted, so the caller has to count views from 1, as ApplyTool does on the
    // receiving side.
    element.SetAttribute("Sel", viewIndex);
    element.SetAttribute("Zoom", zoom);
    Modify(wbsync::BoardPath(wbId, "Tool"), element);
    return 0;
}

int CWBDocSync::RequestModifyIndicator(int wbId, int x, int y) {
    TiXmlElement element("Indicator");
    element.SetAttribute("X", x);
    element.SetAttribute("Y", y);
    Modify(wbsync::BoardPath(wbId, "Indicator"), element);
    return 0;
}

int CWBDocSync::RequestModifyScroll(int wbId, int horizontal, int vertical) {
    TiXmlElement element("Scroll");
    element.SetAttribute("ptX", horizontal);
    element.SetAttribute("ptY", vertical);
    // ApplyScroll refuses a Scroll without both rates, so they are sent although their values are
    // not used there.
    element.SetAttribute("cxRate", kFullRate);
    element.SetAttribute("cyRate", kFullRate);
    Modify(wbsync::BoardPath(wbId, "Scroll"), element);
    return 0;
}

int CWBDocSync::RequestRotate(int wbId, int angle) {
    TiXmlElement element("Rotate");
    element.SetAttribute("Angle", angle);
    Modify(wbsync::BoardPath(wbId, "Rotate"), element);
    return 0;
}

int CWBDocSync::RequestBkColor(int wbId, int color) {
    TiXmlElement element("BkColor");
    // The cast matters for a word with its top bit set, which is negative as an int: -1 becomes
    // 0xFFFFFFFF with its bits unchanged.
    element.SetAttribute("color", wbsync::WireColor(uint32_t(color)));
    Modify(wbsync::BoardPath(wbId, "BkColor"), element);
    return 0;
}

int CWBDocSync::RequestCloseWB(int wbId) {
    m_writer->WriteDelDocNode(wbsync::BoardPath(wbId).c_str());
    return 0;
}

int CWBDocSync::RequestCloseAllWB() {
    // m_selectionSent is left as it is; OnClearDoc resets it when the server's message arrives.
    m_writer->WriteClearDoc();
    return 0;
}

int CWBDocSync::RequestDelDrawObject(int wbId, int pageIndex, int objectId) {
    m_writer->WriteDelDocNode(wbsync::ObjectPath(wbId, wbsync::PageId(pageIndex), objectId).c_str());
    return 0;
}
