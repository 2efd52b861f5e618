/*
 * Takes a picture in memory and queues it on a platform surface. Init places the surface, and
 * SetVideoFormat records the incoming layout and prepares a converter when it differs from the
 * 32-bit one. Draw then picks the route: pixels already in the surface's layout go through
 * untouched, upright planar 4:2:0 goes to DrawPicture, and the rest passes through converter_ into
 * converted_. Without a surface, before Init or after Release, a picture is refused with -1.
 */
#include "av/video/VideoRenderView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "av/imagefilter/ImageFilter.h"
#include "av/video/VideoLog.h"
#include "platform/videoview/PictureConvert.h"
#include "platform/videoview/VideoSurface.h"

namespace WVideo {
namespace {

// I420 and IYUV store the U plane before the V plane; YV12 stores V first, which is why Draw swaps
// the two for it.
constexpr uint32_t kI420 = MakeFourCC("I420");
constexpr uint32_t kIYUV = MakeFourCC("IYUV");
constexpr uint32_t kYV12 = MakeFourCC("YV12");

// The layout the surface shows: 32-bit pixels, blue, green, red, alpha in memory.
void SetDestinationFormat(tagBITMAPINFOHEADER& f) {
    // Width, height and image size are left alone here; SetVideoFormat fills them for each new
    // source.
    f.biSize = 40;
    f.biPlanes = 1;
    f.biBitCount = 32;
    f.biCompression = kBiRgb;
}

}  // namespace

CVideoRenderView::CVideoRenderView() { SetDestinationFormat(destination_); }

// The header only forward-declares VideoSurface, so the destructor must be defined here, where the
// full type is known and surface_ can delete it. converter_ is a raw pointer and needs its own
// call.
CVideoRenderView::~CVideoRenderView() {
    DestroyConverter();
    surface_.reset();
}

void CVideoRenderView::DestroyConverter() {
    if (converter_) TImage_Convert_Destroy(converter_);
    converter_ = nullptr;
}

bool CVideoRenderView::Init(void* view, int8_t local) {
    local_ = local != 0;
    if (local_) std::printf("CVideoRenderView local view!\n");
    source_.biSize = 40;
    source_.biPlanes = 1;
    source_.biBitCount = 12;
    source_.biCompression = kI420;
    SetDestinationFormat(destination_);
    // A second Init moves the existing surface to the new parent instead of making another.
    if (surface_)
        surface_->setParent(view);
    else
        surface_ = platform::createVideoSurface(view);
    return true;
}

bool CVideoRenderView::SetVideoFormat(const tagBITMAPINFOHEADER& format) {
    if (format.biWidth == 0 || format.biHeight == 0) return false;
    // The same format again keeps the converter and sizes already prepared.
    if (std::memcmp(&format, &source_, sizeof format) == 0) return true;
    DestroyConverter();
    destination_.biWidth = format.biWidth;
    destination_.biHeight = format.biHeight;
    // Either dimension may be negative. Widening to 64 bits before negating keeps the smallest
    // 32-bit value from overflowing.
    const uint64_t w = uint64_t(format.biWidth < 0 ? -int64_t(format.biWidth) : format.biWidth);
    const uint64_t h = uint64_t(format.biHeight < 0 ? -int64_t(format.biHeight) : format.biHeight);
    const uint64_t bytes = w * h * destination_.biBitCount / 8;
    if (bytes > UINT32_MAX) return false;
    // 640 x 480 at 32 bits gives 640 * 480 * 32 / 8 = 1228800 bytes.
    destination_.biSizeImage = uint32_t(bytes);
    if (format.biCompression != destination_.biCompression || format.biBitCount != destination_.biBitCount) {
        converter_ = TImage_Convert_Create();
        // The surface's rows run top down, so no bottom-up flip is asked of the converter.
        if (!converter_ || !TImage_Convert_SetFormat(converter_, format, destination_, 1)) {
            DestroyConverter();
            return false;
        }
        // The conversion buffer is made when a picture needs it: planar 4:2:0 is converted
        // straight into the surface.
    }
    // Stored only once the converter has accepted it, so a refused format does not pass the
    // comparison above on the next call.
    source_ = format;
    VideoLog("CVideoRenderView: Set render video input format,width = %d,height = %d,bitcount = %d,compression = %u.\n",
             format.biWidth, format.biHeight, format.biBitCount, format.biCompression);
    return true;
}

int CVideoRenderView::Draw(uint8_t* picture) {
    if (!picture || !surface_) {
        std::printf("CVideoRenderView->Draw: pbData is NULL.\n");
        return -1;
    }
    const int w = destination_.biWidth < 0 ? -destination_.biWidth : destination_.biWidth;
    const int h = destination_.biHeight < 0 ? -destination_.biHeight : destination_.biHeight;
    if (source_.biCompression == destination_.biCompression && source_.biBitCount == destination_.biBitCount)
        return surface_->draw(picture, destination_.biSizeImage, w, h) ? 0 : -1;
    const uint32_t c = source_.biCompression;
    if ((c == kI420 || c == kIYUV || c == kYV12) && source_.biHeight > 0) {
        // Planar 4:2:0 one after the other: drawn as a picture, with no copy in between.
        uint8_t* first = picture + size_t(w) * h;
        // For 640 x 480 the second plane starts 307200 bytes in and the third 76800 later, at
        // 384000.
        uint8_t* second = first + size_t(w / 2) * (h / 2);
        const Video_Picture planes{
            {picture, c == kYV12 ? second : first, c == kYV12 ? first : second}, {w, w / 2, w / 2}, w, h};
        return DrawPicture(planes);
    }
    if (!converter_) return -1;
    try {
        // The buffer only grows, so a smaller picture after a larger one reuses it.
        if (converted_.size() < destination_.biSizeImage) converted_.resize(destination_.biSizeImage);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Planar YUV counts its stride in luma bytes: 12 / 8 is 1.
    const int sourceStride = int(source_.biBitCount) / 8 * w;
    const int destinationStride = int(destination_.biBitCount) / 8 * w;
    uint32_t sourceBytes = source_.biSizeImage;
    // A header may leave its image size at 0; 640 x 480 at 12 bits then counts as 460800 bytes.
    if (sourceBytes == 0) sourceBytes = uint32_t(uint64_t(w) * uint64_t(h) * source_.biBitCount / 8);
    if (TImage_Convert_Convert(converter_, picture, sourceBytes, sourceStride, converted_.data(), destinationStride) < 0)
        return -1;
    return surface_->draw(converted_.data(), destination_.biSizeImage, w, h) ? 0 : -1;
}

int CVideoRenderView::DrawPicture(const Video_Picture& picture) {
    if (!surface_ || !picture.plane[0] || !picture.plane[1] || !picture.plane[2] || picture.width <= 0 ||
        picture.height <= 0)
        return -1;
    // Checked first so that a hidden surface costs no scaling or conversion.
    if (!surface_->canShow()) return -1;
    int viewW = 0, viewH = 0;
    if (!surface_->parentSize(viewW, viewH)) viewW = viewH = 0;
    int w = 0, h = 0;
    platform::convertedSize(picture.width, picture.height, viewW, viewH, w, h);
    int stride = 0;
    uint8_t* to = surface_->beginPicture(w, h, stride);
    if (!to) return -1;
    // The picture is presented only after a complete conversion; a failure returns before
    // presentPicture.
    if (!platform::convertPicture(picture.plane, picture.stride, picture.width, picture.height, to, stride, w,
                                  h, scaled_))
        return -1;
    return surface_->presentPicture() ? 0 : -1;
}

void CVideoRenderView::SetDstRect(const tagRECT* rect) {
    if (!rect) return;
    dst_ = *rect;
}

void CVideoRenderView::GetDstRect(tagRECT* rect) {
    if (!rect) return;
    int width = 0, height = 0;
    // The parent's size also replaces the rectangle stored by SetDstRect, so it is what later
    // calls return if the parent goes away.
    if (surface_ && surface_->parentSize(width, height)) dst_ = tagRECT{0, 0, width, height};
    *rect = dst_;
}

bool CVideoRenderView::SetRenderWnd(void* view) {
    // A copy, because Init overwrites the compression and bit count in source_ while leaving its
    // width and height.
    const tagBITMAPINFOHEADER kept = source_;
    Init(view, 0);
    // Init reset the stored format, so the kept one is applied again.
    return kept.biWidth == 0 || kept.biHeight == 0 || SetVideoFormat(kept);
}

// The 32-bit layout is wiped as well, so Init must run again before the next format or picture.
void CVideoRenderView::Release() {
    converted_.clear();
    converted_.shrink_to_fit();
    scaled_.clear();
    scaled_.shrink_to_fit();
    DestroyConverter();
    source_ = tagBITMAPINFOHEADER{};
    destination_ = tagBITMAPINFOHEADER{};
    surface_.reset();
}

}  // namespace WVideo
