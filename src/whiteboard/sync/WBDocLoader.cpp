/*
 * Turns parsed elements of the whiteboard document into calls on the engine's INetWorkResponse. A
 * whole document runs downward, from boards to their pages, objects and state elements, while
 * CWBDocSync enters the lower operations directly for single node messages. For that reason each
 * operation that talks to the engine checks m_response itself. The attributes an engine call needs
 * are read before that call, so none goes out with half its values.
 */
#include "whiteboard/sync/WBDocLoader.h"

#include <tinyxml.h>

#include <deque>

#include "whiteboard/engine/INetWork.h"
#include "whiteboard/sync/WBDocXml.h"
#include "whiteboard/sync/WBSyncLog.h"
#include "whiteboard/sync/WBWireConvert.h"

using wbsync::IntAttribute;

bool CWBDocLoader::LoadDocument(const TiXmlElement& root) {
    // The results of LoadBoard are dropped, so one malformed board does not stop the boards after
    // it.
    for (const TiXmlElement* item = root.FirstChildElement("WBItem"); item;
         item = item->NextSiblingElement("WBItem"))
        LoadBoard(*item);
    // The selection comes after the boards, so that the board it names has already been announced
    // to the engine.
    const TiXmlElement* selection = root.FirstChildElement("WBSel");
    if (!selection) return false;
    ApplyActive(*selection);
    return true;
}

bool CWBDocLoader::LoadBoard(const TiXmlElement& item) {
    int board = 0;
    const char* name = item.Attribute("Name");
    const TiXmlElement* files = item.FirstChildElement("FileList");
    const TiXmlElement* tool = item.FirstChildElement("Tool");
    const TiXmlElement* doc = item.FirstChildElement("Doc");
    // Everything required is checked before the first engine call, so a rejected item leaves no
    // half-built board behind.
    if (!m_response || !IntAttribute(item, "ID", board) || !name || !files || !tool || !doc) return false;
    m_response->ResponseAddWB(board, 1, name);
    // The result is ignored: a board whose Doc is refused stays without pages, and its tool,
    // scroll, rotation and colour are still applied.
    LoadBoardDoc(board, *doc);
    // The attached files are carried in the document but not used.
    ApplyTool(board, *tool);
    if (const TiXmlElement* scroll = item.FirstChildElement("Scroll")) ApplyScroll(board, *scroll);
    if (const TiXmlElement* rotate = item.FirstChildElement("Rotate")) ApplyRotate(board, *rotate);
    if (const TiXmlElement* color = item.FirstChildElement("BkColor")) ApplyBkColor(board, *color);
    return true;
}

bool CWBDocLoader::LoadBoardDoc(int board, const TiXmlElement& doc) {
    if (!m_response) return false;
    // Closing comes before the attributes are read. A repeated Doc therefore replaces the pages
    // instead of adding to them, and a refused one leaves the board empty.
    m_response->ResponseCloseAllPage(board);
    int count = 0, width = 0, height = 0, type = 1;
    if (!IntAttribute(doc, "Count", count) || count <= 0 || !IntAttribute(doc, "Width", width) ||
        !IntAttribute(doc, "Height", height))
        return false;
    const int side = m_settings.maxPageSide;
    if (count > m_settings.maxPagesPerBoard || width < 1 || width > side || height < 1 || height > side) {
        wbsync::DebugLine("board %d: %d pages of %d x %d skipped, beyond %d pages of at most %d x %d", board,
                          count, width, height, m_settings.maxPagesPerBoard, side, side);
        return false;
    }
    // Within the bounds above the product fits in 64 bits.
    const uint64_t imageBytes = uint64_t(count) * korvani::ImageBytes(width, height);
    // Tested on the board's total before the first page is added, so a refusal leaves no partial
    // set of pages. The log shifts by 20 bits to whole MiB, rounding down: 3500000 bytes print as
    // 3.
    if (imageBytes > m_settings.maxBoardImageBytes) {
        wbsync::DebugLine(
            "board %d: %d pages of %d x %d refused, their images would take %llu MiB, beyond %llu MiB", board,
            count, width, height, static_cast<unsigned long long>(imageBytes >> 20),
            static_cast<unsigned long long>(m_settings.maxBoardImageBytes >> 20));
        return false;
    }
    IntAttribute(doc, "Type", type);
    for (int i = 0; i < count; ++i) m_response->ResponseAddPage(board, width, height, type);
    // The n-th page element holds the objects of page n, whatever its Id, as long as each
    // has an Id within the count.
    int pageId = 0;
    // With Count 3 and page Ids 3, 1, 2 the objects land on pages 1, 2 and 3 in that order. An Id
    // that is missing or above Count ends the walk; the pages already added stay.
    for (const TiXmlElement* page = doc.FirstChildElement("Page"); page; page = page->NextSiblingElement()) {
        int id = 0;
        if (!IntAttribute(*page, "Id", id) || id > count) break;
        ++pageId;
        for (const TiXmlElement* object = page->FirstChildElement("Obj"); object;
             object = object->NextSiblingElement())
            LoadObject(board, pageId, *object, true);
    }
    return true;
}

bool CWBDocLoader::LoadObject(int board, int pageId, const TiXmlElement& object, bool added) {
    int id = 0, type = 0, lineStyle = 0, lineWidth = 0, color = 0;
    if (!m_response || !IntAttribute(object, "ID", id) || !IntAttribute(object, "Type", type) ||
        !IntAttribute(object, "LS", lineStyle) || !IntAttribute(object, "LW", lineWidth) ||
        !IntAttribute(object, "LC", color))
        return false;
    const int kind = wbsync::EngineKind(type);
    if (kind < 0) return false;
    // Points in document order, up to the first that lacks a coordinate or its index.
    std::deque<korvani::Point_t> points;
    // If the third of five points lacks Y, the stroke goes out with the first two. The index only
    // has to be present; its value does not order the points.
    for (const TiXmlElement* pt = object.FirstChildElement("Pt"); pt; pt = pt->NextSiblingElement()) {
        int index = 0, x = 0, y = 0;
        if (!IntAttribute(*pt, "Id", index) || !IntAttribute(*pt, "X", x) || !IntAttribute(*pt, "Y", y))
            break;
        points.push_back(korvani::Point_t{x, y});
    }
    const int pageIndex = wbsync::PageIndex(pageId);
    const int rgba = wbsync::EngineColor(color);
    if (added)
        m_response->ResponseAddDrawObject(board, pageIndex, id, kind, lineStyle, lineWidth, rgba, points);
    else
        m_response->ResponseModifyDrawObject(board, pageIndex, id, kind, lineStyle, lineWidth, rgba, points);
    return true;
}

bool CWBDocLoader::ApplyActive(const TiXmlElement& selection) {
    int board = 0;
    if (!m_response || !IntAttribute(selection, "Sel", board)) return false;
    m_response->ResponseActiveWB(board);
    return true;
}

bool CWBDocLoader::ApplyTool(int board, const TiXmlElement& tool) {
    int selector = 0, zoom = 0;
    if (!m_response || !IntAttribute(tool, "Sel", selector) || !IntAttribute(tool, "Zoom", zoom))
        return false;
    // The selector counts page views from 1.
    m_response->ResponseZoomWB(board, wbsync::PageIndex(selector), zoom);
    return true;
}

bool CWBDocLoader::ApplyRotate(int board, const TiXmlElement& rotate) {
    int angle = 0;
    if (!m_response || !IntAttribute(rotate, "Angle", angle)) return false;
    m_response->ResponseAngleWB(board, angle);
    return true;
}

bool CWBDocLoader::ApplyBkColor(int board, const TiXmlElement& color) {
    int c = 0;
    if (!m_response || !IntAttribute(color, "color", c)) return false;
    // Unsigned, so that the shifts are well defined for a negative value; bits above the low 24
    // are dropped. For 16711680, which is 0xFF0000, the engine gets 255, 0, 0, and for -1 it gets
    // 255, 255, 255.
    const uint32_t u = uint32_t(c);
    m_response->ResponseWBBackgroundColor(board, int((u >> 16) & 0xFFu), int((u >> 8) & 0xFFu),
                                          int(u & 0xFFu));
    return true;
}

bool CWBDocLoader::ApplyIndicator(int board, const TiXmlElement& indicator) {
    int x = 0, y = 0;
    if (!m_response || !IntAttribute(indicator, "X", x) || !IntAttribute(indicator, "Y", y)) return false;
    m_response->ResponseIndicatorPos(board, x, y);
    return true;
}

bool CWBDocLoader::ApplyScroll(int board, const TiXmlElement& scroll) {
    int x = 0, y = 0, xRate = 0, yRate = 0;
    // The two rates are required but not passed on: a Scroll without them has no effect, so
    // senders have to write them.
    if (!m_response || !IntAttribute(scroll, "ptX", x) || !IntAttribute(scroll, "ptY", y) ||
        !IntAttribute(scroll, "cxRate", xRate) || !IntAttribute(scroll, "cyRate", yRate))
        return false;
    m_response->ResponseScroll(board, x, y);
    return true;
}
