// Accumulates what changed on the shared desktop between two framebuffer updates: regions whose
// pixels must be sent, and a region the viewer can copy from elsewhere of its own framebuffer.
// Trackers are plain values owned by one connection's thread.
#pragma once

#include "appshare/rfb/pixels/Rect.h"
#include "appshare/rfb/pixels/Region.h"

namespace rfb {

// What one update sends: `changed` as pixels, `copied` by copying; a copied pixel at p comes
// from p - copy_delta. The two never overlap.
struct UpdateInfo {
    Region changed;
    Region copied;
    Point copy_delta;
};

class UpdateTracker {
public:
    virtual ~UpdateTracker() = default;
    virtual void add_changed(const Region& region) = 0;
    // `dest` now shows what was at dest - delta.
    virtual void add_copied(const Region& dest, const Point& delta) = 0;
};

// Keeps at most one pending copy with a single delta: a copy that cannot join the pending one
// is sent as changed pixels instead when it is the smaller of the two.
class SimpleUpdateTracker : public UpdateTracker {
public:
    explicit SimpleUpdateTracker(bool use_copyrect = false);
    ~SimpleUpdateTracker() override = default;

    void add_changed(const Region& region) override;
    void add_copied(const Region& dest, const Point& delta) override;
    // Disabling moves the pending copy into changed.
    virtual void enable_copyrect(bool enable);
    // Both regions lose `region` (what was sent).
    virtual void subtract(const Region& region);
    // The update within `clip`; changed pixels are never also reported as copied.
    virtual void getUpdateInfo(UpdateInfo* info, const Region& clip);
    // Passes the pending copy, then the changed region, to `to`.
    virtual void copyTo(UpdateTracker* to) const;
    virtual bool is_empty() const { return changed.is_empty() && copied.is_empty(); }
    virtual void clear() {
        changed.clear();
        copied.clear();
    }

protected:
    Region changed;
    Region copied;
    Point copy_delta;
    bool copy_enabled;
};

// Passes on only what lies inside a clip rectangle; a copy whose source lies outside it becomes
// a change. `ut` is not owned.
class ClippingUpdateTracker : public UpdateTracker {
public:
    ClippingUpdateTracker() : ut(nullptr) {}
    ClippingUpdateTracker(UpdateTracker* ut_, const Rect& r = Rect()) : ut(ut_), clipRect(r) {}
    ~ClippingUpdateTracker() override = default;

    void setUpdateTracker(UpdateTracker* ut_) { ut = ut_; }
    void setClipRect(const Rect& cr) { clipRect.reset(cr); }

    void add_changed(const Region& region) override;
    void add_copied(const Region& dest, const Point& delta) override;

protected:
    UpdateTracker* ut;
    Region clipRect;
};

}  // namespace rfb
