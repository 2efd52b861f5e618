/*
 * Keeps the latest picture of each video stream, addressed by user and media id, and tells the
 * widget showing it to repaint. Frames enter through the two static callbacks or updateImage, pass
 * fits(), and are converted by storePicture into a spare image that is then swapped with the
 * visible one. Changed entries collect in m_dirty until wake() updates their viewers in one batch.
 * m_lock guards the map, the pictures and the sizes; an entry's m_writeLock keeps its conversions
 * apart and is taken before m_lock, never after it.
 */
#include "ui/meeting/VideoImageManager.h"

#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/IVideoRenderManager.h"
#include "interfaces/VideoRect.h"
#include "platform/videoview/PictureConvert.h"

namespace {

// Bytes of a w x h I420 frame (both > 0): the Y plane, then the U and V planes of
// ((w + 1) / 2) x ((h + 1) / 2) bytes each.
uint64_t i420Bytes(int w, int h) {
    // A 5 x 3 frame has chroma planes of 3 x 2, so it needs 15 + 2 * 6 = 27 bytes. The factors are
    // widened before multiplying so that large sizes do not overflow an int.
    const uint64_t chroma = uint64_t((w + 1) / 2) * uint64_t((h + 1) / 2);
    return uint64_t(w) * uint64_t(h) + 2 * chroma;
}

}  // namespace

// --- VideoImageData ---------------------------------------------------------------------------

VideoImageData::VideoImageData(uint32_t videoUserID, uint8_t mediaID)
    : m_dwVideoUserID(videoUserID), m_nMediaID(mediaID) {}

// `user` is the entry itself. The stored count rises before the size check, so it also includes
// frames that are then dropped; the result is 0 in all cases.
int VideoImageData::OnVideoRawData(void* user, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length) {
    auto* entry = static_cast<VideoImageData*>(user);
    if (!entry || !entry->takesFrames()) return 0;
    if (data && length != 0) {
        entry->m_counts->stored.fetch_add(1, std::memory_order_relaxed);
        VideoImageManager::instance()->storeFrame(entry, header, data, length);
    }
    return 0;
}

int VideoImageData::OnVideoPicture(void* user, const VideoRender_Picture* picture) {
    auto* entry = static_cast<VideoImageData*>(user);
    if (!entry || !picture || !entry->takesFrames()) return 0;
    entry->m_counts->stored.fetch_add(1, std::memory_order_relaxed);
    VideoImageManager* store = VideoImageManager::instance();
    // The planes come with their own strides and no total length, so UINT64_MAX lets the length
    // test pass and leaves only the limits on the sides.
    if (!picture->Planes[0] || !picture->Planes[1] || !picture->Planes[2] ||
        !store->fits(entry, picture->Width, picture->Height, UINT64_MAX))
        return 0;
    store->storePicture(entry, picture->Planes, picture->Strides, picture->Width, picture->Height);
    return 0;
}

bool VideoImageData::takesFrames() {
    // The preview's frames are taken outside a meeting too; other users' frames only during one.
    if (m_dwVideoUserID == VideoImageManager::kPreviewKey || VideoImageManager::instance()->isInMeeting())
        return true;
    // Once per entry: a render thread would otherwise log every frame.
    if (!m_bOutsideLogged.exchange(true)) qDebug() << "VideoImageData::OnVideoRawData is not in meeting.";
    return false;
}

bool VideoImageData::getRenderRect(QWidget* widget, QRect& rect) {
    if (!widget) {
        qDebug() << "nullptr to get render rect.";
        return false;
    }
    VideoImageManager* store = VideoImageManager::instance();
    const int width = store->getRawWidth(m_dwVideoUserID, m_nMediaID);
    const int height = store->getRawHeight(m_dwVideoUserID, m_nMediaID);
    tagRECT region;
    const bool known = calcImageRegion(widget, width, height, region);
    // The region's right and bottom lie one past the picture while QRect's corner points are
    // inclusive: a region from 0 to 400 becomes a QRect ending at 399.
    rect = QRect(QPoint(region.left, region.top), QPoint(region.right - 1, region.bottom - 1));
    return known;
}

// Fits a width x height picture into the widget, centred and with its proportions kept. With an
// unknown picture size it returns false but leaves the whole widget in `rect`; with a widget of no
// height `rect` stays all zero.
bool VideoImageData::calcImageRegion(QWidget* widget, int width, int height, tagRECT& rect) {
    rect = tagRECT{};
    const int W = widget->width();
    const int H = widget->height();
    if (H == 0) return false;
    rect.right = W;
    rect.bottom = H;
    if (width == 0 || height == 0) return false;
    const float p = float(width) / float(height);
    const float q = float(W) / float(H);
    // Proportions less than 10% apart fill the widget, accepting a slight stretch instead of thin
    // bars. 1280 x 720 (1.78) in 400 x 240 (1.67) differs by about 6% and fills it.
    if (std::fabs(q - p) / p < 0.1f) return true;
    if (p > q) {
        // The picture is relatively wider, so bars go above and below: 1280 x 720 in 400 x 400
        // gives height 225, top (400 - 225) / 2 = 87 and bottom 312.
        const int pictureHeight = int(std::ceil(float(W) * (float(height) / float(width))));
        const int top = (H - pictureHeight) / 2;
        rect.top = top;
        rect.bottom = top + pictureHeight;
    } else {
        // Bars go left and right: a 400 x 400 picture in 800 x 300 gives width 300, left 250 and
        // right 550.
        const int pictureWidth = int(std::ceil(float(H) * p));
        const int left = (W - pictureWidth) / 2;
        rect.left = left;
        rect.right = left + pictureWidth;
    }
    return true;
}

void VideoImageData::resetChangeRectValue(bool) {
    m_bRectChanged.store(false);
}

// --- VideoImageManager ------------------------------------------------------------------------

VideoImageManager* VideoImageManager::instance() {
    // Never deleted, so a callback that comes late in the program's exit still finds the store.
    static VideoImageManager* store = new VideoImageManager;
    return store;
}

VideoImageData* VideoImageManager::addImageData(uint32_t videoUserID, uint8_t mediaID) {
    std::lock_guard<std::mutex> guard(m_lock);
    // operator[] inserts a null pointer for a new key, and the reference lets the new entry be
    // written straight into that slot. A repeated add returns the same entry with one more hold.
    VideoImageData*& entry = m_map[key(videoUserID, mediaID)];
    if (entry) {
        ++entry->m_nHolds;
        return entry;
    }
    entry = new VideoImageData(videoUserID, mediaID);
    return entry;
}

void VideoImageManager::removeImageData(uint32_t videoUserID, uint8_t mediaID) {
    VideoImageData* gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_map.find(key(videoUserID, mediaID));
        if (it == m_map.end()) return;
        // Gives up one hold; the entry goes when none is left. A frame being converted in
        // updateImage counts as a hold, so it delays the deletion.
        if (--it.value()->m_nHolds > 0) return;
        gone = it.value();
        m_map.erase(it);
    }
    delete gone;
}

// Takes no hold: the pointer is good only while somebody else's hold keeps the entry.
VideoImageData* VideoImageManager::getImageData(uint32_t videoUserID, uint8_t mediaID) {
    VideoImageData* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        entry = m_map.value(key(videoUserID, mediaID), nullptr);
    }
    if (!entry) qDebug() << "VideoImageManager::getImageData is null , " << videoUserID << int(mediaID);
    return entry;
}

QImage VideoImageManager::getImage(uint32_t videoUserID, uint8_t mediaID) {
    uint64_t serial = 0;
    return getImage(videoUserID, mediaID, serial);
}

QImage VideoImageManager::getImage(uint32_t videoUserID, uint8_t mediaID, uint64_t& serial) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (VideoImageData* entry = m_map.value(key(videoUserID, mediaID), nullptr)) {
            // Read under the lock that storePicture holds for both the swap and the count, so the
            // serial belongs to exactly this picture. The returned QImage shares its pixels with
            // the entry, which storePicture respects through isDetached().
            serial = entry->m_counts->converted.load(std::memory_order_relaxed);
            return entry->m_image;
        }
    }
    serial = 0;
    qDebug() << "VideoImageManager::getImage: not contain videoUserID  " << videoUserID << int(mediaID);
    return QImage();
}

int VideoImageManager::getRawWidth(uint32_t videoUserID, uint8_t mediaID) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (VideoImageData* entry = m_map.value(key(videoUserID, mediaID), nullptr))
            return entry->m_nRawWidth;
    }
    qDebug() << "VideoImageManager::getRawWidth: not contain videoUserID " << videoUserID << int(mediaID);
    return 0;
}

int VideoImageManager::getRawHeight(uint32_t videoUserID, uint8_t mediaID) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (VideoImageData* entry = m_map.value(key(videoUserID, mediaID), nullptr))
            return entry->m_nRawHeight;
    }
    qDebug() << "VideoImageManager::getRawHeight: not contain videoUserID " << videoUserID << int(mediaID);
    return 0;
}

int VideoImageManager::updateImage(uint32_t videoUserID, uint8_t mediaID, tagBITMAPINFOHEADER* header,
                                   uint8_t* data, uint32_t length) {
    const uint64_t k = key(videoUserID, mediaID);
    VideoImageData* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // User id 0 is refused even if the map has such a key.
        entry = videoUserID == 0 ? nullptr : m_map.value(k, nullptr);
        // Held while its frame is converted outside the lock: a removal meanwhile frees it after.
        if (entry) ++entry->m_nHolds;
    }
    if (!entry) {
        qDebug() << "VideoImageManager::OnVideoRawData videoUserID is unvalid.";
        return 0;
    }
    if (data && length != 0) {
        entry->m_counts->stored.fetch_add(1, std::memory_order_relaxed);
        storeFrame(entry, header, data, length);
    }
    VideoImageData* gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // If removeImageData ran during the conversion, it took the count from 2 to 1 and left the
        // entry in the map. This step then reaches 0 and has to do both the removal and the
        // deletion.
        if (--entry->m_nHolds == 0) {
            if (m_map.value(k, nullptr) == entry) m_map.remove(k);
            gone = entry;
        }
    }
    delete gone;
    return 0;
}

bool VideoImageManager::fits(VideoImageData* entry, int w, int h, uint64_t length) {
    if (w > 0 && h > 0 && w <= kMaxFrameSide && h <= kMaxFrameSide && length >= i420Bytes(w, h)) return true;
    bool log = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Logs only when the size differs from the last one dropped, so a stream of equal bad
        // frames writes one line. The log itself is written after the lock is released.
        log = entry->m_nUnfitWidth != w || entry->m_nUnfitHeight != h;
        entry->m_nUnfitWidth = w;
        entry->m_nUnfitHeight = h;
    }
    if (log)
        qDebug() << "VideoImageManager::updateImage drops a frame that does not fit its size: user"
                 << entry->m_dwVideoUserID << "media" << int(entry->m_nMediaID) << "size" << w << "x" << h
                 << "length" << length;
    return false;
}

void VideoImageManager::storeFrame(VideoImageData* entry, tagBITMAPINFOHEADER* header, uint8_t* data,
                                   uint32_t length) {
    // A missing header gives 0 x 0, which fits() refuses, as it does a negative height.
    const int w = header ? header->biWidth : 0;
    const int h = header ? header->biHeight : 0;
    if (!fits(entry, w, h, length)) return;
    // Y, then U and V of ((w + 1) / 2) x ((h + 1) / 2) each.
    const int chromaStride = (w + 1) / 2;
    // The planes follow each other without row padding: for 5 x 3, U starts at byte 15 and V at
    // byte 21.
    const uint8_t* const planes[3] = {
        data, data + size_t(w) * size_t(h),
        data + size_t(w) * size_t(h) + size_t(chromaStride) * size_t((h + 1) / 2)};
    const int strides[3] = {w, chromaStride, chromaStride};
    storePicture(entry, planes, strides, w, h);
}

void VideoImageManager::storePicture(VideoImageData* entry, const uint8_t* const planes[3],
                                     const int strides[3], int w, int h) {
    bool wakeNow = false;
    if (!entry->m_bShown.load()) {
        // Nothing is converted for a hidden tile; its size is still known when it shows again.
        std::lock_guard<std::mutex> guard(m_lock);
        noteSize(entry, w, h);
        return;
    }
    {
        // Held for the whole conversion, since two threads may deliver frames of one entry and
        // both would use m_spare and m_scaled. m_lock is left free meanwhile so that painters can
        // still fetch the old picture.
        std::lock_guard<std::mutex> writer(entry->m_writeLock);
        const uint32_t view = entry->m_viewSize.load();
        int tw = 0, th = 0;
        platform::convertedSize(w, h, int(view >> 16), int(view & 0xFFFF), tw, th);
        // The spare image is written in place unless a painter still holds it.
        QImage& spare = entry->m_spare;
        if (spare.width() != tw || spare.height() != th || !spare.isDetached())
            spare = QImage(tw, th, QImage::Format_RGB32);
        // A failed allocation or conversion leaves m_image and the recorded size as they were.
        if (spare.isNull()) return;
        if (!platform::convertPicture(planes, strides, w, h, spare.bits(), int(spare.bytesPerLine()), tw, th,
                                      entry->m_scaled))
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        // The old picture becomes the next spare, so a steady stream reuses two buffers.
        std::swap(entry->m_image, spare);
        noteSize(entry, w, h);
        entry->m_counts->converted.fetch_add(1, std::memory_order_relaxed);
        // m_bDirty puts an entry in the list once however many frames arrive before the wake, and
        // m_bWakePending does the same for the queued call: ten frames of three streams give three
        // keys and one wake.
        if (entry->m_bHasViewer.load() && !entry->m_bDirty) {
            entry->m_bDirty = true;
            m_dirty.append(key(entry->m_dwVideoUserID, entry->m_nMediaID));
            if (!m_bWakePending) wakeNow = m_bWakePending = true;
        }
    }
    // Posted after the locks are released; the queued call runs wake() in the waker's thread,
    // where widgets may be updated.
    if (wakeNow)
        if (QObject* waker = m_waker.load())
            QMetaObject::invokeMethod(
                waker, [this] { wake(); }, Qt::QueuedConnection);
}

// The caller must hold m_lock. m_bRectChanged is raised only when the size really differs from the
// last one.
void VideoImageManager::noteSize(VideoImageData* entry, int w, int h) {
    if (w == entry->m_nRawWidth && h == entry->m_nRawHeight) return;
    entry->m_nRawWidth = w;
    entry->m_nRawHeight = h;
    entry->m_bRectChanged.store(true);
}

void VideoImageManager::wake() {
    const int64_t now = m_clock.elapsed();
    const int64_t since = now - m_lastWakeMs;
    // Zero means that no wake has run yet. A wake 3 ms after the last waits another kBatchMs - 3
    // ms. m_bWakePending stays true meanwhile, so new frames only add to m_dirty and post nothing.
    if (m_lastWakeMs != 0 && since < kBatchMs) {
        // Too soon after the last one: the pictures of the next few milliseconds come along.
        if (!m_bWakeTimer) {
            m_bWakeTimer = true;
            QTimer::singleShot(int(kBatchMs - since), m_waker.load(), [this] {
                m_bWakeTimer = false;
                wake();
            });
        }
        return;
    }
    m_lastWakeMs = now;
    QVector<QPointer<QWidget>> viewers;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (uint64_t k : m_dirty)
            if (VideoImageData* entry = m_map.value(k, nullptr)) {
                // Cleared together with the list and the pending flag under one lock, so a frame
                // stored right afterwards starts a new round. Keys whose entry has been removed
                // are skipped.
                entry->m_bDirty = false;
                if (entry->m_viewer) viewers.append(entry->m_viewer);
            }
        m_dirty.clear();
        m_bWakePending = false;
    }
    m_wakes.fetch_add(1, std::memory_order_relaxed);
    // The updates run outside the lock, and the QPointer turns null if a viewer is destroyed
    // before its turn.
    for (const QPointer<QWidget>& viewer : viewers)
        if (viewer) viewer->update();
}

void VideoImageManager::setViewer(VideoImageData* entry, QWidget* viewer) {
    if (!entry) return;
    // Created by the first viewer, in the thread that calls this. The clock starts before the
    // waker is published, and the waker is published before m_bHasViewer turns true; otherwise
    // storePicture could set m_bWakePending with no waker to clear it.
    if (!m_waker.load()) {
        m_clock.start();
        m_waker.store(new QObject);
    }
    entry->m_viewer = viewer;
    // An atomic copy of "has a viewer" for the threads that deliver frames, which do not touch the
    // QPointer.
    entry->m_bHasViewer.store(viewer != nullptr);
}

void VideoImageManager::setViewSize(VideoImageData* entry, const QSize& size) {
    if (!entry) return;
    const uint32_t w = uint32_t(std::clamp(size.width(), 0, 0xFFFF));
    const uint32_t h = uint32_t(std::clamp(size.height(), 0, 0xFFFF));
    // Both sides share one atomic so that a conversion never mixes an old width with a new height:
    // 320 x 180 is stored as 320 << 16 | 180. An empty side stores 0 for both.
    entry->m_viewSize.store(w == 0 || h == 0 ? 0 : (w << 16 | h));
}

void VideoImageManager::setShown(VideoImageData* entry, bool shown) {
    // Only sets the flag. A tile shown again keeps its old picture until the next frame is
    // converted.
    if (entry) entry->m_bShown.store(shown);
}

void VideoImageManager::reSetAllChangeRect() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Makes every entry report a changed region although its picture size is the same.
    for (VideoImageData* entry : m_map) entry->m_bRectChanged.store(true);
}

int VideoImageManager::entryCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_map.size();
}
