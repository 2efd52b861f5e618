// A set of video renders: the remote render manager decodes and draws received streams, and
// each video device answers the same interface for its camera's local preview.
#pragma once

#include <cstdint>

#include "keystone/baselib/WNotify.h"
#include "keystone/framework/Unknown.h"

struct tagRECT;
struct tagBITMAPINFOHEADER;
class IPlaySyncTime;

inline constexpr _GUID CLSID_VideoRenderManager = {
    0x03663AB5, 0xFBFA, 0x43D8, {0xB1, 0x6A, 0x0F, 0xDF, 0x52, 0xBB, 0x9B, 0xB7}};
inline constexpr _GUID IID_IVideoRenderManager = {
    0x0BD30380, 0x54BF, 0x4C48, {0x84, 0x9B, 0xDD, 0x41, 0x0C, 0x63, 0xC9, 0xF1}};

// A render's last measurements; rates are 0 until the first measuring window closes.
struct VideoRender_State {
    uint32_t FrameRate;
    uint32_t Bitrate;  // bit/s
    uint32_t CodecType;
    uint32_t Width;
    uint32_t Height;
};

// Receives every decoded picture of a render.
using VideoRenderRawDataCallback = int (*)(void* user, tagBITMAPINFOHEADER* format, uint8_t* pixels,
                                           uint32_t length);

class IVideoRenderManager : public IUnknown {
public:
    // The new render's id (from 1); 0 and nothing created for a null notify.
    virtual uint32_t AddRender(void* view, WBASE_NOTIFY* notify) = 0;
    virtual HRESULT SetSyncTime(uint32_t id, IPlaySyncTime* clock) = 0;
    virtual HRESULT RemoveRender(uint32_t id) = 0;
    virtual HRESULT Write(uint32_t id, uint8_t* data, uint32_t length) = 0;
    virtual HRESULT SetRenderPos(uint32_t id, tagRECT* rect) = 0;
    virtual HRESULT Show(uint32_t id, int8_t show) = 0;
    virtual HRESULT ShowText(uint32_t id, const wchar_t* text) = 0;
    virtual HRESULT OnDraw(uint32_t id) = 0;
    virtual HRESULT SavePicture(uint32_t id, const wchar_t* path) = 0;
    virtual HRESULT GetState(uint32_t id, VideoRender_State* state) = 0;
    // Overlay texts: a colour, then the four layout values of the overlay.
    virtual HRESULT ShowText2(uint32_t id, const wchar_t* text, uint32_t colour, int, int, int, int) = 0;
    virtual HRESULT ShowText3(uint32_t id, int textId, const wchar_t* text, uint32_t colour, int, int, int,
                              int) = 0;
    virtual HRESULT SetDisplayMode(uint32_t id, int mode) = 0;
    virtual HRESULT ReadLastFrame(uint32_t id, uint8_t* buffer, uint32_t* length) = 0;
    virtual HRESULT SetRawDataCallback(uint32_t id, void* user, VideoRenderRawDataCallback callback) = 0;
    virtual HRESULT SetRenderWnd(uint32_t id, void* view) = 0;
    virtual HRESULT GetRenderPos(uint32_t id, tagRECT* rect) = 0;
    virtual HRESULT GetRenderWinPos(uint32_t id, tagRECT* rect) = 0;

protected:
    ~IVideoRenderManager() = default;
};

// What became of the frames written to a render since it was added: written (taken by Write),
// decoded (pictures the decoder gave) and delivered (pictures handed to a callback).
struct VideoRender_Counts {
    uint64_t Written;
    uint64_t Decoded;
    uint64_t Delivered;
};

// A decoded picture lent out of the decoder's own buffer: planar 4:2:0, luma then the two
// chroma planes, each with its own stride. Valid only during the callback, and never written
// to (the decoder predicts the next pictures from it).
struct VideoRender_Picture {
    const uint8_t* Planes[3];
    int Strides[3];
    int Width;
    int Height;
};

// Receives every decoded picture of a render without a copy; the result is not read.
using VideoRenderPictureCallback = int (*)(void* user, const VideoRender_Picture* picture);

inline constexpr _GUID IID_IVideoRenderPictures = {
    0x6E2A91C4, 0x3B7D, 0x4F58, {0x9A, 0x21, 0x5C, 0x0E, 0x7B, 0x44, 0xD3, 0x19}};

// What the remote render manager offers beside IVideoRenderManager: the decoded pictures lent
// instead of copied, and the render's counts.
class IVideoRenderPictures : public IUnknown {
public:
    // Like SetRawDataCallback, called on the render's thread under its lock (so it must not call
    // back into the manager); null removes it. E_FAIL for an unknown id.
    virtual HRESULT SetPictureCallback(uint32_t id, void* user, VideoRenderPictureCallback callback) = 0;
    // E_POINTER for a null pointer, E_FAIL for an unknown id.
    virtual HRESULT GetCounts(uint32_t id, VideoRender_Counts* counts) = 0;

protected:
    ~IVideoRenderPictures() = default;
};
