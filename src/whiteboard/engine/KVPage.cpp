/*
 * Keeps the drawing objects of one page in paint order and turns mouse input into tool operations.
 * Input arrives in view pixels, is scaled to page units and goes to the current tool, which calls
 * back into the page to create, find or delete objects. NewDrawObject only builds an object; it
 * joins the page when AddDrawObject takes it over. Initialized, the size setters and SetDrawTool
 * belong before the first input, since the tools get their board and their scaled coordinates from
 * them.
 */
#include "whiteboard/engine/KVPage.h"

#include <cstddef>
#include <cstdint>

#include "whiteboard/engine/DrawObjects.h"
#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/KVTools.h"

namespace {

// How many objects ahead a hit test asks the memory for the next body rectangles: objects lie
// far apart on the heap, and the scan is bound by fetching them.
constexpr size_t kHitTestPrefetch = 32;

// Shared by all pages of all boards; with the owner's base, the object id the network
// document uses.
int g_objectIdCounter = 0;
int g_objectIdBase = 0;

std::unique_ptr<korvani::IDrawObject> MakeObject(int type) {
    switch (type) {
        case 1:
            return std::make_unique<CDrawLine>();
        case 2:
            return std::make_unique<CDrawIndicator>();
        case 3:
            return std::make_unique<CDrawMarkPath>();
        default: {
            auto path = std::make_unique<CDrawPath>();
            path->SetObjectType(0);
            return path;
        }
    }
}

std::unique_ptr<korvani::IDrawTool> MakeTool(int id) {
    switch (id) {
        case KVToolNormal:
            return std::make_unique<CKVNormalTool>();
        case KVToolPen:
            return std::make_unique<CKVDrawTool>();
        case KVToolMarker:
            return std::make_unique<CKVMarkerPenTool>();
        case KVToolSelect:
            return std::make_unique<CKVSelectTool>();
        case KVToolDrag:
            return std::make_unique<CKVDragTool>();
        case KVToolErase:
            return std::make_unique<CKVEraseTool>();
        default:
            return nullptr;
    }
}

}  // namespace

CKVPage::CKVPage() : CKVPenHolder(10, 12) {}

CKVPage::~CKVPage() = default;

// The tool is null until SetDrawTool succeeds, so input before that is dropped. With a page 800
// wide shown in a view 400 wide the scale is 2, and a press at x = 101 reaches the tool as 202.
void CKVPage::ForwardToTool(void (korvani::IMouseEvent::*op)(int, int), int x, int y) {
    if (m_accessMode < 1 || !m_curTool) return;
    (m_curTool->*op)(int(float(x) * m_scaleX), int(float(y) * m_scaleY));
}

void CKVPage::OnMouseDown(int x, int y) {
    ForwardToTool(&korvani::IMouseEvent::OnMouseDown, x, y);
}
void CKVPage::OnMouseUp(int x, int y) {
    ForwardToTool(&korvani::IMouseEvent::OnMouseUp, x, y);
}
void CKVPage::OnMouseMove(int x, int y) {
    ForwardToTool(&korvani::IMouseEvent::OnMouseMove, x, y);
}
void CKVPage::OnMouseZoom(int) {}

// Stores the board first because NewDrawTool hands m_board to the tool. This creates the normal
// tool without making it current.
void CKVPage::Initialized(korvani::IWhiteBoard* board) {
    m_board = board;
    NewDrawTool(KVToolNormal);
}

void CKVPage::SetWBId(int wbId) {
    m_wbId = wbId;
}
int CKVPage::GetWBId() {
    return m_wbId;
}
void CKVPage::SetSelfIdx(int index) {
    m_selfIdx = index;
}
int CKVPage::GetSelfIdx() {
    return m_selfIdx;
}

void CKVPage::Draw() {
    for (auto& entry : m_objects) {
        // Objects join the page without a driver, and the page's driver may have changed since the
        // last paint, so it is set again before each draw.
        entry.object->SetDrawDriver(m_driver);
        entry.object->Draw();
    }
}

void CKVPage::SetDrawDriver(korvani::IDrawDriver* driver) {
    m_driver = driver;
    // A new driver knows nothing of the current scale, so it is passed on at once rather than at
    // the next resize.
    UpdateScale();
}

korvani::IDrawDriver* CKVPage::GetDrawDriver() {
    return m_driver;
}

bool CKVPage::HoldsObjectId(int id) const {
    for (const auto& entry : m_objects)
        if (entry.Id() == id) return true;
    return false;
}

// The last owner's last id is still a positive int32, as `ID` is read.
constexpr int64_t kLastObjectId =
    int64_t(CKVPage::kObjectIdOwners) * CKVPage::kObjectIdOwnerStride + CKVPage::kObjectIdSpace - 1;
// 32767 x 65536 + 65534 = 2147483646, one below the int32 maximum. Raising either constant has to
// keep this true.
static_assert(kLastObjectId <= INT32_MAX);

void CKVPage::SetObjectIdOwner(uint32_t userId) {
    // User id 5 gives 6 x 65536 = 393216, so its ids run from 393216 to 393216 + 65534. The added
    // 1 keeps base 0 for processes without an owner.
    g_objectIdBase = int(1 + userId % uint32_t(kObjectIdOwners)) * kObjectIdOwnerStride;
}

int CKVPage::NextObjectId() const {
    // Bounded by the id space: a page that holds every id gets the next one regardless.
    for (int tries = 0; tries < kObjectIdSpace; ++tries) {
        // The counter wraps from 65534 to 0, so an id can come round again while its first holder
        // is still on the page; the check below skips such ids. Deleted objects are not checked,
        // and their ids may be reused.
        g_objectIdCounter = (g_objectIdCounter + 1) % kObjectIdSpace;
        if (!HoldsObjectId(g_objectIdBase + g_objectIdCounter)) break;
    }
    return g_objectIdBase + g_objectIdCounter;
}

korvani::IDrawObject* CKVPage::NewDrawObject(int type) {
    std::unique_ptr<korvani::IDrawObject> object = MakeObject(type);
    // The pen is copied at creation, so later pen changes leave this object alone.
    object->SetObjectId(NextObjectId());
    const korvani::Pen_t& pen = Pen();
    object->SetLineStyle(pen.lineStyle);
    object->SetLineWidth(pen.lineWidth);
    object->SetColorRgba(pen.r, pen.g, pen.b, pen.a);
    object->SetFontSize(pen.fontSize);
    object->SetFillMode(pen.fill);
    // The caller owns the object until it passes it to AddDrawObject.
    return object.release();
}

korvani::IDrawTool* CKVPage::NewDrawTool(int id) {
    korvani::IDrawTool* tool = nullptr;
    auto it = m_tools.find(id);
    if (it != m_tools.end()) {
        tool = it->second.get();
    } else {
        // An unknown id is not cached, so the map never holds a null tool.
        std::unique_ptr<korvani::IDrawTool> created = MakeTool(id);
        if (!created) return nullptr;
        tool = created.get();
        m_tools.emplace(id, std::move(created));
    }
    // Repeated on cached tools too, so that a tool made under an earlier board gets the current
    // one.
    tool->Initialized(m_board);
    tool->SetPage(this);
    return tool;
}

// Takes ownership, so an object must be added once only. The cast to the engine's own class is
// done here, once per object, to spare the scans from repeating it.
void CKVPage::AddDrawObject(korvani::IDrawObject* object) {
    if (!object) return;
    ObjectEntry entry;
    entry.object.reset(object);
    entry.own = dynamic_cast<const CKVDrawObject*>(object);
    m_objects.push_back(std::move(entry));
}

void CKVPage::DelDrawObject(int objectId) {
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it) {
        if (it->Id() != objectId) continue;
        // Kept rather than destroyed: the draw and select tools hold plain pointers to page
        // objects, which stay valid as long as the page does.
        m_deletedObjects.push_back(std::move(it->object));
        m_objects.erase(it);
        return;
    }
}

korvani::IDrawObject* CKVPage::GetDrawObject(int objectId) {
    for (auto& entry : m_objects)
        if (entry.Id() == objectId) return entry.object.get();
    return nullptr;
}

korvani::IDrawObject* CKVPage::GetDrawObjectIndex(int index) {
    if (index < 0 || size_t(index) >= m_objects.size()) return nullptr;
    return m_objects[size_t(index)].object.get();
}

int CKVPage::GetDrawObjects() {
    return int(m_objects.size());
}

// Topmost first. Results are appended without clearing `out`, and the return value counts only
// those added by this call.
int CKVPage::GetAreaDrawObjects(const korvani::Rect_t& r, std::vector<korvani::IDrawObject*>& out) {
    int added = 0;
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it) {
        if (!it->object->CrossRect(r)) continue;
        out.push_back(it->object.get());
        ++added;
    }
    return added;
}

// Scans from the last drawn object down, so the topmost one wins. With 100 objects, testing index
// 99 prefetches the rectangle of index 67; below index 32 nothing is left to prefetch.
korvani::IDrawObject* CKVPage::GetPosDrawObject(const korvani::Point_t& p) {
    for (size_t i = m_objects.size(); i-- > 0;) {
        if (i >= kHitTestPrefetch) {
            if (const CKVDrawObject* ahead = m_objects[i - kHitTestPrefetch].own)
                __builtin_prefetch(&ahead->BodyRect());
        }
        if (m_objects[i].Contains(p)) return m_objects[i].object.get();
    }
    return nullptr;
}

void CKVPage::SetAccessMode(korvani::WBAccessMode mode) {
    m_accessMode = mode;
}
korvani::WBAccessMode CKVPage::GetAccessMode() {
    return m_accessMode;
}

void CKVPage::SetMemWidthHeight(int w, int h) {
    m_memWidth = w;
    m_memHeight = h;
    UpdateScale();
}

void CKVPage::SetUiViewWidthHeight(int w, int h) {
    m_viewWidth = w;
    m_viewHeight = h;
    UpdateScale();
}

int CKVPage::GetWidth() {
    return m_memWidth;
}
int CKVPage::GetHeight() {
    return m_memHeight;
}

void CKVPage::UpdateScale() {
    // A size that is still zero would divide by zero or give a zero scale, so the last scale stays
    // until all four are known.
    if (m_memWidth > 0 && m_memHeight > 0 && m_viewWidth > 0 && m_viewHeight > 0) {
        m_scaleX = float(m_memWidth) / float(m_viewWidth);
        m_scaleY = float(m_memHeight) / float(m_viewHeight);
    }
    if (m_driver) m_driver->SetScaleXY(m_scaleX, m_scaleY);
}

void CKVPage::SetDrawTool(int id) {
    m_curToolId = id;
    // The old tool is switched off before the lookup, so it is released even when the new id is
    // unknown. Choosing the same id again switches the same cached tool off and on.
    if (m_curTool) m_curTool->Active(false);
    m_curTool = NewDrawTool(id);
    if (m_curTool) m_curTool->Active(true);
}

int CKVPage::GetCurDrawTool() {
    return m_curToolId;
}
