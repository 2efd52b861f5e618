#include "ui/meeting/VideoImageManager.h"

#include <QDebug>
#include <QWidget>

#include <cmath>

#include <libyuv/convert_argb.h>

#include "av/video/BitmapInfoHeader.h"
#include "av/video/VideoRect.h"

namespace {

// Bytes of a w x h I420 frame (both > 0): the Y plane, then the U and V planes of
// ((w + 1) / 2) x ((h + 1) / 2) bytes each.
uint64_t i420Bytes(int w, int h) {
    const uint64_t chroma = uint64_t((w + 1) / 2) * uint64_t((h + 1) / 2);
    return uint64_t(w) * uint64_t(h) + 2 * chroma;
}

}  // namespace

// --- VideoImageData ---------------------------------------------------------------------------

VideoImageData::VideoImageData(uint32_t videoUserID, uint8_t mediaID)
    : m_dwVideoUserID(videoUserID), m_nMediaID(mediaID) {}

int VideoImageData::OnVideoRawData(void* user, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length) {
    auto* entry = static_cast<VideoImageData*>(user);
    if (!entry) return 0;
    VideoImageManager* store = VideoImageManager::instance();
    if (entry->m_dwVideoUserID != VideoImageManager::kPreviewKey && !store->isInMeeting()) {
        // Once per entry: a render thread would otherwise log every frame.
        if (!entry->m_bOutsideLogged.exchange(true))
            qDebug() << "VideoImageData::OnVideoRawData is not in meeting.";
        return 0;
    }
    if (data && length != 0) {
        entry->m_counts->stored.fetch_add(1, std::memory_order_relaxed);
        store->updateImage(entry->m_dwVideoUserID, entry->m_nMediaID, header, data, length);
    }
    return 0;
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
    rect = QRect(QPoint(region.left, region.top), QPoint(region.right - 1, region.bottom - 1));
    return known;
}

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
    if (std::fabs(q - p) / p < 0.1f) return true;
    if (p > q) {
        const int pictureHeight = int(std::ceil(float(W) * (float(height) / float(width))));
        const int top = (H - pictureHeight) / 2;
        rect.top = top;
        rect.bottom = top + pictureHeight;
    } else {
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
    static VideoImageManager* store = new VideoImageManager;
    return store;
}

VideoImageData* VideoImageManager::addImageData(uint32_t videoUserID, uint8_t mediaID) {
    std::lock_guard<std::mutex> guard(m_lock);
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
        if (--it.value()->m_nHolds > 0) return;
        gone = it.value();
        m_map.erase(it);
    }
    delete gone;
}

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
    bool unknown = false;
    bool logUnfit = false;
    int w = 0;
    int h = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        VideoImageData* entry = videoUserID == 0 ? nullptr : m_map.value(key(videoUserID, mediaID), nullptr);
        if (!entry) {
            unknown = true;
        } else if (data && length != 0) {
            w = header ? header->biWidth : 0;
            h = header ? header->biHeight : 0;
            const bool fits =
                w > 0 && h > 0 && w <= kMaxFrameSide && h <= kMaxFrameSide && length >= i420Bytes(w, h);
            if (!fits) {
                logUnfit = entry->m_nUnfitWidth != w || entry->m_nUnfitHeight != h;
                entry->m_nUnfitWidth = w;
                entry->m_nUnfitHeight = h;
            } else {
                // A picture nobody else holds a copy of is written in place; a shared one is left
                // to its readers and replaced.
                QImage& picture = entry->m_image;
                if (picture.width() != w || picture.height() != h || !picture.isDetached())
                    picture = QImage(w, h, QImage::Format_RGB888);
                if (!picture.isNull()) {
                    const int chromaStride = (w + 1) / 2;
                    const uint8_t* y = data;
                    const uint8_t* u = y + size_t(w) * size_t(h);
                    const uint8_t* v = u + size_t(chromaStride) * size_t((h + 1) / 2);
                    // libyuv's RGB24 is blue first in memory. With the chroma planes swapped the
                    // bytes come out red, green, blue, as Format_RGB888 wants them, provided the
                    // matrix is swapped too: the plain one would turn red into blue's weights.
                    libyuv::I420ToRGB24Matrix(y, w, v, chromaStride, u, chromaStride, picture.bits(),
                                              int(picture.bytesPerLine()), &libyuv::kYvuI601Constants, w, h);
                    entry->m_counts->converted.fetch_add(1, std::memory_order_relaxed);
                    if (w != entry->m_nRawWidth || h != entry->m_nRawHeight) {
                        entry->m_nRawWidth = w;
                        entry->m_nRawHeight = h;
                        entry->m_bRectChanged.store(true);
                    }
                }
            }
        }
    }
    if (unknown) {
        qDebug() << "VideoImageManager::OnVideoRawData videoUserID is unvalid.";
    } else if (logUnfit) {
        qDebug() << "VideoImageManager::updateImage drops a frame that does not fit its size: user"
                 << videoUserID << "media" << int(mediaID) << "size" << w << "x" << h << "length" << length;
    }
    return 0;
}

void VideoImageManager::reSetAllChangeRect() {
    std::lock_guard<std::mutex> guard(m_lock);
    for (VideoImageData* entry : m_map) entry->m_bRectChanged.store(true);
}

int VideoImageManager::entryCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_map.size();
}
