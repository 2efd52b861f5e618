// One page of a board (see IPage). Owns its objects, live and deleted, and its tools; refers
// to its driver and board. Its pen (line width 10) goes to new objects only; objects already
// on the page keep theirs. GUI thread only: the object id counter it draws from is shared by
// every page of the process and not guarded.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDrawObject.h"
#include "whiteboard/engine/KVPenHolder.h"

class CKVPage : public CKVPenHolder<korvani::IPage> {
public:
    // Object ids run 1, 2, ..., kObjectIdSpace - 1, 0, 1, ... across the process, each added
    // to the local user's base (0 until an owner is set).
    static constexpr int kObjectIdSpace = 65535;
    // Every participant counts from 1, so two strokes made at once would share an id (the
    // server keeps one of them, and an erase by id takes the wrong one). Once the local user
    // is known, the ids it makes lie in a space of its own, (1 + user id mod 32767) x 65536
    // plus the count: apart from any other participant's whose id differs mod 32767, apart
    // from the 0..65534 of peers that do not do this, and within the signed 32 bits of `ID`.
    static constexpr int kObjectIdOwners = 32767;
    static constexpr int kObjectIdOwnerStride = 65536;

    // The user whose id space new objects take their ids from, for the whole process (a
    // process takes part in one meeting at a time). GUI thread.
    static void SetObjectIdOwner(uint32_t userId);

    CKVPage();
    CKVPage(const CKVPage&) = delete;
    CKVPage& operator=(const CKVPage&) = delete;
    // Destroys the live and deleted objects and every tool.
    ~CKVPage() override;

    // Forwarded in page units to the current tool; nothing below access mode 1.
    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    void OnMouseZoom(int delta) override;

    void Initialized(korvani::IWhiteBoard* board) override;
    void SetWBId(int wbId) override;
    int GetWBId() override;
    void SetSelfIdx(int index) override;
    int GetSelfIdx() override;
    void Draw() override;
    void SetDrawDriver(korvani::IDrawDriver* driver) override;
    korvani::IDrawDriver* GetDrawDriver() override;
    // Type 1 polyline, 2 indicator, 3 marker, any other a free-hand stroke of type 0. The id
    // skips ids that objects on this page already hold, so that erase and modify by id never
    // meet an older stroke.
    korvani::IDrawObject* NewDrawObject(int type) override;
    korvani::IDrawTool* NewDrawTool(int id) override;
    // A null object is ignored.
    void AddDrawObject(korvani::IDrawObject* object) override;
    void DelDrawObject(int objectId) override;
    korvani::IDrawObject* GetDrawObject(int objectId) override;
    korvani::IDrawObject* GetDrawObjectIndex(int index) override;
    int GetDrawObjects() override;
    int GetAreaDrawObjects(const korvani::Rect_t& r, std::vector<korvani::IDrawObject*>& out) override;
    korvani::IDrawObject* GetPosDrawObject(const korvani::Point_t& p) override;
    void SetAccessMode(korvani::WBAccessMode mode) override;
    korvani::WBAccessMode GetAccessMode() override;
    void SetMemWidthHeight(int w, int h) override;
    void SetUiViewWidthHeight(int w, int h) override;
    int GetWidth() override;
    int GetHeight() override;
    // An unknown id leaves no current tool (input ignored) while GetCurDrawTool reports it.
    void SetDrawTool(int id) override;
    int GetCurDrawTool() override;

private:
    // View pixels to page units (truncated toward zero), then the current tool's operation.
    void ForwardToTool(void (korvani::IMouseEvent::*op)(int, int), int x, int y);
    // Recomputes the scale when all four sizes are positive and hands it to the driver.
    void UpdateScale();
    bool HoldsObjectId(int id) const;
    int NextObjectId() const;

    int m_memWidth = 0;
    int m_memHeight = 0;
    int m_viewWidth = 0;
    int m_viewHeight = 0;
    float m_scaleX = 1.0f;  // page units per view pixel
    float m_scaleY = 1.0f;
    struct ObjectEntry {
        std::unique_ptr<korvani::IDrawObject> object;
        // The same object when it is one of the engine's, whose id and hit test cannot be
        // overridden, so scans read them without a call; null for other implementations.
        const CKVDrawObject* own = nullptr;

        int Id() const { return own ? own->ObjectId() : object->GetObjectId(); }
        bool Contains(const korvani::Point_t& p) const {
            return own ? CKVDrawObject::BodyContains(own->BodyRect(), p) : object->ContainPos(p);
        }
    };

    std::vector<ObjectEntry> m_objects;  // first drawn first
    std::vector<std::unique_ptr<korvani::IDrawObject>> m_deletedObjects;
    korvani::WBAccessMode m_accessMode = korvani::WBAccessView;
    korvani::IDrawDriver* m_driver = nullptr;
    int m_curToolId = 0;
    std::map<int, std::unique_ptr<korvani::IDrawTool>> m_tools;
    korvani::IDrawTool* m_curTool = nullptr;
    korvani::IWhiteBoard* m_board = nullptr;
    int m_wbId = 0;
    int m_selfIdx = 0;
};
