// The shared part of every drawing object: id, type, pen (line width 1, font size 12,
// opaque black), driver, body rectangle and edit flag, with the hit tests on the body
// rectangle. Abstract: input and drawing belong to the
// subclasses. GUI thread only.
#pragma once

#include <cstdint>

#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/KVPenHolder.h"

class CKVDrawObject : public CKVPenHolder<korvani::IDrawObject> {
public:
    // Margin around every point of a stroke in the body rectangle, in page units; a click
    // within it hits the stroke.
    static constexpr int kBodyMargin = 10;

    // What GetObjectId and GetBodyRect give, without a call: pages scan their objects by id
    // and by rectangle, and those scans are their hot paths.
    int ObjectId() const { return m_objectId; }
    const korvani::Rect_t& BodyRect() const { return m_bodyRect; }

    // Strictly inside: a point on the border is outside.
    static bool BodyContains(const korvani::Rect_t& body, const korvani::Point_t& p) {
        return body.x < p.x && p.x < int64_t(body.x) + body.w && body.y < p.y &&
               p.y < int64_t(body.y) + body.h;
    }

    CKVDrawObject();
    CKVDrawObject(const CKVDrawObject&) = delete;
    CKVDrawObject& operator=(const CKVDrawObject&) = delete;

    void SetObjectId(int id) final;
    int GetObjectId() final;
    void SetObjectType(int type) override;
    int GetObjectType() override;
    void SetDrawDriver(korvani::IDrawDriver* driver) override;
    void SetBodyRect(const korvani::Rect_t& rect) override;
    korvani::Rect_t* GetBodyRect() final;
    // Nothing here: an object without points has nothing to measure.
    void RefreshBodyRect() override;
    // BodyContains on the body rectangle.
    bool ContainPos(const korvani::Point_t& p) final;
    bool CrossRect(const korvani::Rect_t& r) override;
    std::deque<korvani::Point_t>* GetData() override;
    ~CKVDrawObject() override;

    void SetEditing(bool on) override;
    int GetPointIndex(int x, int y) override;
    void UpdatePointValue(int index, int x, int y) override;
    void MoveObjectOffset(int dx, int dy) override;

protected:
    // Grows the body rectangle to hold the margin square around (x, y); the first point of a
    // fresh or refreshed rectangle replaces it.
    void ExtendBodyRect(int x, int y);
    // Forgets the extent so that the next ExtendBodyRect starts afresh.
    void RestartBodyRect();
    void OffsetBodyRect(int dx, int dy);

    korvani::IDrawDriver* DrawDriver() const { return m_driver; }
    bool IsEditing() const { return m_editing; }
    void SetPressPos(const korvani::Point_t& p) { m_pressPos = p; }
    const korvani::Point_t& LastPos() const { return m_lastPos; }
    void SetLastPos(const korvani::Point_t& p) { m_lastPos = p; }

private:
    int m_objectId = -1;
    int m_objectType = -1;
    korvani::IDrawDriver* m_driver = nullptr;
    // On a 16-byte boundary, so that a page scan fetches one cache line per object.
    alignas(16) korvani::Rect_t m_bodyRect;
    korvani::Point_t m_pressPos;
    korvani::Point_t m_lastPos;  // last accepted move or release
    bool m_bodyRectStarted = false;
    bool m_editing = false;
};
