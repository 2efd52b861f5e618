// The view interfaces of the video area and its tiles, as the meeting manager, the meeting
// window and the share windows reach them. Main thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <list>

#include "core/records/PeerDataRecords.h"

class CVideoUI;

// A point in screen coordinates.
struct tagPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

// The view part every video tile shares with the engine's own views.
class IBaseView {
public:
    virtual ~IBaseView() = default;
    virtual WId GetWindowId() = 0;
    // Sets up the tile's rendering; the argument is not used.
    virtual bool BaseCreate(void* parentWindow) = 0;
    // Releases what BaseCreate set up.
    virtual void BaseDestroy() = 0;
    virtual void ShowView(bool show) = 0;
    // Kept for the slot order of the engine's views; does nothing.
    virtual void ViewReserved() = 0;
};

// One tile: the video of one channel (media id) of one participant.
class IVideoView : public IBaseView {
public:
    virtual void PauseRecvVideo(int8_t pause) = 0;
    virtual uint32_t GetUserID() = 0;
    virtual uint8_t GetMediaID() = 0;
    virtual void SetUserID(uint32_t userId) = 0;
    virtual void SetMediaID(uint8_t mediaId) = 0;
};

class IVideoUi : public QWidget, public IVideoView {
public:
    explicit IVideoUi(QWidget* parent = nullptr) : QWidget(parent) {}
};

// What the video area answers of the engine's multi-video view; this area keeps none of its
// polling, overlay or position features, so most operations do nothing.
class IMultiVideoView {
public:
    virtual ~IMultiVideoView() = default;
    virtual WId GetWindowId() = 0;
    virtual bool IsPollingVideo(int) = 0;
    virtual void StartPollVideo(int) = 0;
    virtual bool VideoPollSetting(int&, signed char) = 0;
    virtual void StopPollVideo(int) = 0;
    virtual bool IsShowVideoInfo() = 0;
    virtual void ShowAllVideoInfo(signed char) = 0;
    virtual void OnSetVideoDispMode(int) = 0;
    virtual void OnOSDSettingChanged() = 0;
    virtual void OnFirstShowVideo(unsigned, unsigned char) = 0;
    virtual void OnDragVideoWnd(unsigned, unsigned char, const tagPOINT&) = 0;
    virtual void GetVideoPosList(std::list<RECORD_VIDEOITEMPOS>&) = 0;
    virtual void SetVideoPosList(const std::list<RECORD_VIDEOITEMPOS>&) = 0;
    virtual void OnContextMenu(const tagPOINT&) = 0;
    virtual void HighlightShowUserVideo(unsigned) = 0;
};

class IMultiVideoUi : public QWidget, public IMultiVideoView {
public:
    explicit IMultiVideoUi(QWidget* parent = nullptr) : QWidget(parent) {}
    // The tile of that user and media id, or null.
    virtual CVideoUI* FindVideo(uint32_t userId, uint8_t mediaId) = 0;
};
