// The frame store: for every video channel on show (a participant's user id and media id, or
// the settings page's camera preview), the newest decoded picture as an RGB image ready to be
// painted, its frame size and a flag telling the tiles that the size changed. The engine's
// render threads hand frames in (VideoImageData::OnVideoPicture lends the decoder's own
// picture, OnVideoRawData gives a copy); the tiles read the pictures on the main thread.
//
// Each frame is converted once, on the render thread, straight from the decoder's picture into
// the entry's spare image, at the size its tile shows when that is at most half the frame's
// (else whole, and the tile's painter scales it); an entry whose tile is hidden converts
// nothing. An entry with a viewer (its tile) has that viewer repainted when a new picture is
// in: every new picture of every entry is gathered into one wake-up of the main thread at most
// every kBatchMs.
//
// Threads: OnVideoPicture, OnVideoRawData and updateImage run on render threads, concurrently
// with each other and with the main thread. One non-recursive lock guards the map and every
// entry's current picture, frame size and dirty mark; a conversion runs outside it under the
// entry's own writer lock. Entries are added and removed on the main thread only, after the
// renderer that writes into an entry has been told to stop (a tile clears its frame callbacks
// and removes its renderer first), so no render thread writes into a freed entry.
// getImageData hands out the entry itself and is for the main thread, as are setViewer and
// setViewSize.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QVector>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct tagBITMAPINFOHEADER;
struct tagRECT;
struct VideoRender_Picture;
class QObject;

// What became of one channel's decoded frames since its entry was made: stored (pictures
// handed to the store), converted (pictures the store made of them) and shown (new pictures a
// tile painted). Any thread adds; the development probe reads. With the probe on, the tile
// also keeps when (monotonic ms) it painted each of its first new pictures, on the main
// thread, so that a run can tell how smoothly a stream started.
struct VideoFrameCounts {
    static constexpr size_t kShownTimesKept = 600;
    std::atomic<uint64_t> stored{0};
    std::atomic<uint64_t> converted{0};
    std::atomic<uint64_t> shown{0};
    std::vector<uint64_t> shownAtMs;
};

class VideoImageData {
public:
    VideoImageData(uint32_t videoUserID, uint8_t mediaID);

    // The raw-frame callback a tile registers on its renderer, `user` being the entry: a
    // planar I420 frame of the header's size. Always 0.
    static int OnVideoRawData(void* user, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length);
    // The picture callback of a renderer that lends its pictures, `user` being the entry. Always 0.
    static int OnVideoPicture(void* user, const VideoRender_Picture* picture);

    // Where the entry's picture goes inside `widget` so that it keeps its shape, right and
    // bottom inclusive. False (and the whole widget) while the frame size is not known; false
    // and `rect` untouched for a null widget.
    bool getRenderRect(QWidget* widget, QRect& rect);
    // The region of a width x height frame inside the widget, right and bottom exclusive: the
    // whole widget when the shapes differ by less than a tenth, else centred with bars.
    bool calcImageRegion(QWidget* widget, int width, int height, tagRECT& rect);
    // Clears the changed flag (the argument is not used).
    void resetChangeRectValue(bool);
    bool isRectChanged() const { return m_bRectChanged.load(); }

    uint32_t videoUserID() const { return m_dwVideoUserID; }
    uint8_t mediaID() const { return m_nMediaID; }
    const std::shared_ptr<VideoFrameCounts>& counts() const { return m_counts; }
    // Main thread: the widget repainted for each new picture, or null.
    QWidget* viewer() const { return m_viewer.data(); }

private:
    friend class VideoImageManager;

    // Whether frames are taken now: in a meeting, or for the preview key (logged once when not).
    bool takesFrames();

    // Under the store's lock.
    QImage m_image;
    int m_nRawWidth = 0;
    int m_nRawHeight = 0;
    int m_nHolds = 1;       // addImageData calls not yet given back by removeImageData
    bool m_bDirty = false;  // a new picture its viewer has not been told of
    // The last unfit frame size logged for this entry; none at first.
    int m_nUnfitWidth = INT_MIN;
    int m_nUnfitHeight = INT_MIN;

    // Under the writer lock, on the render thread: the image the next picture is converted
    // into, and a picture scaled to the size shown before its conversion.
    std::mutex m_writeLock;
    QImage m_spare;
    std::vector<uint8_t> m_scaled;

    // Set on the main thread, read on render threads: the size the picture is shown at (width
    // in the high 16 bits, height in the low; 0 for the frame's own size), and whether it is
    // shown at all.
    std::atomic<uint32_t> m_viewSize{0};
    std::atomic<bool> m_bShown{true};
    std::atomic<bool> m_bHasViewer{false};
    // Main thread: the widget repainted for each new picture.
    QPointer<QWidget> m_viewer;

    // Fixed at creation.
    const uint32_t m_dwVideoUserID;
    const uint8_t m_nMediaID;
    const std::shared_ptr<VideoFrameCounts> m_counts = std::make_shared<VideoFrameCounts>();

    // Set on render threads, read and cleared on the main thread.
    std::atomic<bool> m_bRectChanged{true};
    std::atomic<bool> m_bOutsideLogged{false};
};

class VideoImageManager {
public:
    // The settings page's camera preview: all 32 bits set, media id 0.
    static constexpr uint32_t kPreviewKey = 4294967295u;
    // A frame side beyond this is refused: no camera or stream of the service is larger, and it
    // bounds the picture allocated per frame.
    static constexpr int kMaxFrameSide = 8192;
    // New pictures are gathered for this long into one wake-up of the main thread: a display
    // shows at most 60 pictures a second, and a stream of 30 frames a second spaces its frames
    // twice as far apart, so none of them waits for more than one refresh.
    static constexpr int kBatchMs = 16;

    // Created on first use, never destroyed (render threads may still look at it at exit).
    static VideoImageManager* instance();

    // Entries are keyed by user id and media id; the forms without a media id mean media id 0.
    // A key that has an entry already shares it: both holders see the same entry, and it is
    // freed when the last of them removes it.
    VideoImageData* addImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    void removeImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    // Main thread: the entry itself, or null (logged).
    VideoImageData* getImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    // A copy of the newest picture (pixels shared, never changed afterwards; RGB32, at the
    // size last asked with setViewSize when that is at most half the frame's, else the
    // frame's); null when the key has no entry (logged) or no frame arrived yet.
    QImage getImage(uint32_t videoUserID, uint8_t mediaID = 0);
    // The same, with the number of the picture (counting the entry's conversions from 1; 0
    // for none yet), so that a tile can tell a new picture from one it painted before.
    QImage getImage(uint32_t videoUserID, uint8_t mediaID, uint64_t& serial);
    int getRawWidth(uint32_t videoUserID, uint8_t mediaID = 0);
    int getRawHeight(uint32_t videoUserID, uint8_t mediaID = 0);
    // Converts one I420 frame into the key's picture. A frame is taken only when
    // 0 < width, height <= kMaxFrameSide and it holds the Y plane and both chroma planes;
    // others are dropped, logged once per entry and size. Always 0.
    int updateImage(uint32_t videoUserID, uint8_t mediaID, tagBITMAPINFOHEADER* header, uint8_t* data,
                    uint32_t length);
    int updateImage(uint32_t videoUserID, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length) {
        return updateImage(videoUserID, 0, header, data, length);
    }
    // Sets the changed flag of every entry.
    void reSetAllChangeRect();

    // Main thread: `viewer` (or null for none) is repainted whenever a new picture of the entry
    // is in; an entry without a viewer is only read when somebody paints.
    void setViewer(VideoImageData* entry, QWidget* viewer);
    // Main thread: the size the entry's picture is painted at (an empty size: the frame's own),
    // and whether it is painted at all; a hidden entry converts nothing until it is shown.
    void setViewSize(VideoImageData* entry, const QSize& size);
    void setShown(VideoImageData* entry, bool shown);

    // Whether a meeting runs, as the meeting manager last said; outside a meeting only the
    // preview key stores frames. Any thread.
    void setInMeeting(bool inMeeting) { m_bInMeeting.store(inMeeting); }
    bool isInMeeting() const { return m_bInMeeting.load(); }

    // Entries alive; for tests.
    int entryCount();
    // Wake-ups of the main thread for new pictures so far; for tests and the probe.
    uint64_t wakeCount() const { return m_wakes.load(); }

private:
    friend class VideoImageData;

    VideoImageManager() = default;
    static uint64_t key(uint32_t videoUserID, uint8_t mediaID) {
        return uint64_t(videoUserID) << 8 | mediaID;
    }
    // One 4:2:0 picture (planes with their strides) into the entry: converted outside the lock,
    // then made current under it. The caller has checked the sizes.
    void storePicture(VideoImageData* entry, const uint8_t* const planes[3], const int strides[3], int w,
                      int h);
    // Whether a frame of w x h with `length` bytes can be taken; a refused one is logged once
    // per entry and size.
    bool fits(VideoImageData* entry, int w, int h, uint64_t length);
    // One contiguous I420 frame of the header's size into the entry.
    void storeFrame(VideoImageData* entry, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length);
    // Under the lock: the entry's frame size, with the changed flag when it is another.
    static void noteSize(VideoImageData* entry, int w, int h);
    // Main thread: repaints the viewers of the entries with new pictures.
    void wake();

    std::mutex m_lock;
    QMap<uint64_t, VideoImageData*> m_map;
    // Under the lock: entries with new pictures since the last wake-up, and whether one is due.
    QVector<uint64_t> m_dirty;
    bool m_bWakePending = false;
    // The object wake-ups are queued to, made on the main thread with the first viewer; and,
    // on the main thread, when the last one ran.
    std::atomic<QObject*> m_waker{nullptr};
    QElapsedTimer m_clock;
    int64_t m_lastWakeMs = 0;
    bool m_bWakeTimer = false;
    std::atomic<bool> m_bInMeeting{false};
    std::atomic<uint64_t> m_wakes{0};
};
