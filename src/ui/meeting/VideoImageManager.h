// The frame store: for every video channel on show (a participant's user id and media id, or
// the settings page's camera preview), the newest decoded picture as RGB, its frame size and a
// flag telling the tiles that the size changed. The engine's render threads hand frames in
// through VideoImageData::OnVideoRawData; the tiles read copies on the main thread.
//
// Threads: OnVideoRawData and updateImage run on render threads, concurrently with each other
// and with the main thread. One non-recursive lock guards the map and every entry's picture and
// frame size; frames are converted under it. Entries are added and removed on the main thread
// only, after the renderer that writes into an entry has been told to stop (a tile clears its
// frame callback and removes its renderer first), so no render thread writes into a freed
// entry. getImageData hands out the entry itself and is for the main thread.
#pragma once

#include <QImage>
#include <QMap>
#include <QRect>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>

struct tagBITMAPINFOHEADER;
struct tagRECT;
class QWidget;

// What became of one channel's decoded frames since its entry was made: stored (pictures
// handed to the store), converted (pictures the store made of them) and shown (new pictures a
// tile painted). Any thread adds; the development probe reads.
struct VideoFrameCounts {
    std::atomic<uint64_t> stored{0};
    std::atomic<uint64_t> converted{0};
    std::atomic<uint64_t> shown{0};
};

class VideoImageData {
public:
    VideoImageData(uint32_t videoUserID, uint8_t mediaID);

    // The raw-frame callback a tile registers on its renderer, `user` being the entry: a
    // planar I420 frame of the header's size. Always 0.
    static int OnVideoRawData(void* user, tagBITMAPINFOHEADER* header, uint8_t* data, uint32_t length);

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

private:
    friend class VideoImageManager;

    // Under the store's lock.
    QImage m_image;
    int m_nRawWidth = 0;
    int m_nRawHeight = 0;
    int m_nHolds = 1;  // addImageData calls not yet given back by removeImageData
    // The last unfit frame size logged for this entry; none at first.
    int m_nUnfitWidth = INT_MIN;
    int m_nUnfitHeight = INT_MIN;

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

    // Created on first use, never destroyed (render threads may still look at it at exit).
    static VideoImageManager* instance();

    // Entries are keyed by user id and media id; the forms without a media id mean media id 0.
    // A key that has an entry already shares it: both holders see the same entry, and it is
    // freed when the last of them removes it.
    VideoImageData* addImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    void removeImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    // Main thread: the entry itself, or null (logged).
    VideoImageData* getImageData(uint32_t videoUserID, uint8_t mediaID = 0);
    // A copy of the newest picture (pixels shared, never changed afterwards); null when the key
    // has no entry (logged) or no frame arrived yet.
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

    // Whether a meeting runs, as the meeting manager last said; outside a meeting only the
    // preview key stores frames. Any thread.
    void setInMeeting(bool inMeeting) { m_bInMeeting.store(inMeeting); }
    bool isInMeeting() const { return m_bInMeeting.load(); }

    // Entries alive; for tests.
    int entryCount();

private:
    VideoImageManager() = default;
    static uint64_t key(uint32_t videoUserID, uint8_t mediaID) {
        return uint64_t(videoUserID) << 8 | mediaID;
    }

    std::mutex m_lock;
    QMap<uint64_t, VideoImageData*> m_map;
    std::atomic<bool> m_bInMeeting{false};
};
