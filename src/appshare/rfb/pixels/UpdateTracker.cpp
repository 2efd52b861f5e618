#include "appshare/rfb/pixels/UpdateTracker.h"

#include "appshare/rfb/params/LogWriter.h"

namespace rfb {

namespace {

// The subsystem's log name for update tracking; nothing is written to it.
LogWriter vlog("UpdateTracker");

}  // namespace

// ---- ClippingUpdateTracker

void ClippingUpdateTracker::add_changed(const Region& region) {
    ut->add_changed(region.intersect(clipRect));
}

void ClippingUpdateTracker::add_copied(const Region& dest, const Point& delta) {
    const Region clipdest = dest.intersect(clipRect);
    if (clipdest.is_empty()) return;
    // The destinations whose source lies inside the clip can still be copied.
    Region tmp = clipdest;
    tmp.translate(delta.negate());
    tmp.assign_intersect(clipRect);
    tmp.translate(delta);
    if (!tmp.is_empty()) ut->add_copied(tmp, delta);
    ut->add_changed(clipdest.subtract(tmp));
}

// ---- SimpleUpdateTracker

SimpleUpdateTracker::SimpleUpdateTracker(bool use_copyrect) : copy_enabled(use_copyrect) {}

void SimpleUpdateTracker::enable_copyrect(bool enable) {
    if (!enable && copy_enabled) {
        add_changed(copied);
        copied.clear();
    }
    copy_enabled = enable;
}

void SimpleUpdateTracker::add_changed(const Region& region) {
    changed.assign_union(region);
}

void SimpleUpdateTracker::add_copied(const Region& dest, const Point& delta) {
    if (!copy_enabled) {
        add_changed(dest);
        return;
    }
    if (dest.is_empty()) return;

    Region src = dest;
    src.translate(delta.negate());
    Region overlap = src.intersect(copied);

    if (overlap.is_empty()) {
        // A separate copy: keep the larger of the two pending, send the other as pixels.
        if (dest.get_bounding_rect().area() < copied.get_bounding_rect().area()) {
            changed.assign_union(dest);
            return;
        }
        Region invalidSrc = src.intersect(changed);
        invalidSrc.translate(delta);
        changed.assign_union(invalidSrc);
        changed.assign_union(copied);
        copied = dest;
        copy_delta = delta;
        return;
    }

    // The new copy's source was itself produced by the pending copy: the two chain into one.
    Region invalidSrc = overlap.intersect(changed);
    invalidSrc.translate(delta);
    changed.assign_union(invalidSrc);
    overlap.translate(delta);
    changed.assign_union(dest.union_(copied).subtract(overlap));
    copied = overlap;
    copy_delta = copy_delta.translate(delta);
}

void SimpleUpdateTracker::subtract(const Region& region) {
    copied.assign_subtract(region);
    changed.assign_subtract(region);
}

void SimpleUpdateTracker::getUpdateInfo(UpdateInfo* info, const Region& clip) {
    copied.assign_subtract(changed);
    info->changed = changed.intersect(clip);
    info->copied = copied.intersect(clip);
    info->copy_delta = copy_delta;
}

void SimpleUpdateTracker::copyTo(UpdateTracker* to) const {
    if (!copied.is_empty()) to->add_copied(copied, copy_delta);
    if (!changed.is_empty()) to->add_changed(changed);
}

}  // namespace rfb
