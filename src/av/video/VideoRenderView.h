// The view renderer of a video render: it takes pictures in the render's format, converts them
// to 32-bit pixels (blue, green, red, alpha in memory, rows top down) straight into the
// platform's video surface inside the render's native view, once per picture and at the size
// the view shows. A remote render draws every decoded picture; a local render draws the
// camera's processed frames that its render hands it.
//
// Threads: the owning render calls every operation under its own lock. Draw only queues the
// picture (the surface keeps it), so the caller may reuse its buffer at once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "av/video/VideoCodec.h"
#include "interfaces/BitmapInfoHeader.h"
#include "interfaces/VideoRect.h"

namespace platform {
class VideoSurface;
}
namespace WImageFilter {
class CImgConverterBase;
}

namespace WVideo {

class CVideoRenderView {
public:
    CVideoRenderView();
    virtual ~CVideoRenderView();
    CVideoRenderView(const CVideoRenderView&) = delete;
    CVideoRenderView& operator=(const CVideoRenderView&) = delete;

    // Places the surface in `view` (creating it the first time); true.
    bool Init(void* view, int8_t local);
    // False for a zero size or a format the converter does not take; the stored format again: true.
    bool SetVideoFormat(const tagBITMAPINFOHEADER& format);
    // Converts and queues one picture of the source format; 0 when queued, -1 when not.
    int Draw(uint8_t* picture);
    // Converts a decoder's picture straight into the surface, at the view's size when the view
    // is smaller than the picture; nothing is converted for a surface that shows nothing.
    int DrawPicture(const Video_Picture& picture);
    void SetDstRect(const tagRECT* rect);
    // The parent view's size when the surface has a parent, else the stored rectangle.
    void GetDstRect(tagRECT* rect);
    void SetDisplayMode(int mode) { displayMode_ = mode; }
    int GetDisplayMode() const { return displayMode_; }
    // Moves to `view`, keeping the source format.
    bool SetRenderWnd(void* view);
    // Drops the converter, the buffer, both formats and the surface.
    void Release();

    const tagBITMAPINFOHEADER& SourceFormat() const { return source_; }
    platform::VideoSurface* Surface() const { return surface_.get(); }

private:
    void DestroyConverter();

    tagRECT dst_{};
    int displayMode_ = 1;
    // Its left and top are where the render's text overlay starts.
    tagRECT textOrigin_{};
    WImageFilter::CImgConverterBase* converter_ = nullptr;
    std::vector<uint8_t> converted_;
    // A picture scaled to the view's size before its conversion.
    std::vector<uint8_t> scaled_;
    tagBITMAPINFOHEADER source_{};
    tagBITMAPINFOHEADER destination_{};
    std::unique_ptr<platform::VideoSurface> surface_;
    bool local_ = false;
};

}  // namespace WVideo
