/*
 * Finds the capture nodes in a folder, opens one as a device and turns its driver buffers into
 * BGRA frames. The backend scans afresh for each query, and open() hands a descriptor, the sizes
 * found and a default size to the device. There start() settles format and size with the driver,
 * maps and queues buffers, switches the stream on and only then launches the thread; run() waits
 * for a buffer, converts it, calls the callback and queues the buffer again. The fields that
 * thread reads are set before it starts and released after stop() has joined it, so no lock guards
 * them.
 */
#include "platform/camera/V4L2Camera.h"

#include <dirent.h>
#include <fcntl.h>
#include <libyuv/convert_argb.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/ThreadName.h"

namespace platform {
namespace {

// Buffers the driver fills in turn: enough to cover one slow frame without stalling capture.
constexpr unsigned kStreamBuffers = 4;
// The largest frame side taken from a driver: it bounds the conversion buffer.
constexpr int kMaxSide = 4096;

// Repeats a call that a signal interrupted. For other failures errno is left as ioctl set it,
// which run() relies on to tell EAGAIN from a real error.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

bool Wanted(uint32_t pixelFormat) {
    return pixelFormat == V4L2_PIX_FMT_YUYV || pixelFormat == V4L2_PIX_FMT_MJPEG;
}

// One piece of hardware may have several nodes. `capabilities` then describes the whole device and
// `device_caps` just the opened node, so the node's own set is preferred when the driver supplies
// it; otherwise a node without video capture could pass for a camera.
uint32_t DeviceCaps(const v4l2_capability& cap) {
    return (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
}

// The formats of interest the device offers.
std::vector<uint32_t> Formats(int fd) {
    std::vector<uint32_t> out;
    // The driver ends the list by failing the call for an index past the last format. The bound of
    // 64 ends the loop even for a driver that keeps answering.
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc d{};
        d.index = i;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_ENUM_FMT, &d) < 0) break;
        if (Wanted(d.pixelformat)) out.push_back(d.pixelformat);
    }
    return out;
}

// One entry of the driver's size list for one pixel format. The same size can appear once per
// format, and start() uses that to choose between them.
struct SizeRange {
    uint32_t pixelFormat;
    bool discrete;
    CameraSize min, max, step;  // discrete: min == max
};

std::vector<SizeRange> FrameSizes(int fd, const std::vector<uint32_t>& formats) {
    std::vector<SizeRange> out;
    for (uint32_t f : formats) {
        for (uint32_t i = 0; i < 256; ++i) {
            v4l2_frmsizeenum e{};
            e.index = i;
            e.pixel_format = f;
            if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &e) < 0) break;
            if (e.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // A discrete size is a range of one point; its step of 1 is never used, since
                // InRange() compares such sizes directly.
                const CameraSize s{int(e.discrete.width), int(e.discrete.height)};
                out.push_back({f, true, s, s, {1, 1}});
            } else {
                const v4l2_frmsize_stepwise& w = e.stepwise;
                // Steps are raised to at least 1 because InRange() and smallestHolding() divide by
                // them, and a driver may report 0.
                out.push_back({f, false, {int(w.min_width), int(w.min_height)}, {int(w.max_width), int(w.max_height)},
                               {std::max(1, int(w.step_width)), std::max(1, int(w.step_height))}});
                break;  // a stepwise or continuous range is the only entry
            }
        }
    }
    return out;
}

// In a range both sides must lie on the grid counted from the minimum, not from zero: with minimum
// 160 and step 16, width 176 fits and 170 does not.
bool InRange(const SizeRange& r, CameraSize s) {
    if (r.discrete) return r.min == s;
    return s.width >= r.min.width && s.width <= r.max.width && s.height >= r.min.height &&
           s.height <= r.max.height && (s.width - r.min.width) % r.step.width == 0 &&
           (s.height - r.min.height) % r.step.height == 0;
}

class V4L2CameraDevice final : public CameraDevice {
public:
    // Takes ownership of `fd`, which is closed in the destructor once stop() has ended the thread
    // that polls it.
    V4L2CameraDevice(int fd, std::vector<SizeRange> sizes, CameraSize defaultSize)
        : fd_(fd), sizes_(std::move(sizes)), default_(defaultSize) {}
    ~V4L2CameraDevice() override {
        stop();
        close(fd_);
    }

    bool supports(CameraSize size) const override {
        return std::any_of(sizes_.begin(), sizes_.end(), [&](const SizeRange& r) { return InRange(r, size); });
    }
    CameraSize defaultSize() const override { return default_; }
    // Takes the smallest area among the candidates that cover the asked size on both sides; on a
    // tie the earlier entry wins. When nothing is large enough the default size is returned, so
    // the result may be smaller than what was asked.
    CameraSize smallestHolding(CameraSize size) const override {
        CameraSize best;
        for (const SizeRange& r : sizes_) {
            CameraSize s = r.min;
            if (!r.discrete) {
                // The first step of the range at or above the asked size.
                auto up = [](int want, int lo, int hi, int step) {
                    // With minimum 160, maximum 1920 and step 16, a wanted 650 gives 160 + (490 +
                    // 15) / 16 * 16 = 656. A result above the maximum becomes -1, and the range is
                    // skipped.
                    if (want <= lo) return lo;
                    const int v = lo + (want - lo + step - 1) / step * step;
                    return v <= hi ? v : -1;
                };
                s = {up(size.width, r.min.width, r.max.width, r.step.width),
                     up(size.height, r.min.height, r.max.height, r.step.height)};
                if (s.width < 0 || s.height < 0) continue;
            }
            if (s.width >= size.width && s.height >= size.height &&
                (best.width == 0 || int64_t(s.width) * s.height < int64_t(best.width) * best.height))
                best = s;
        }
        return best.width ? best : default_;
    }

    bool start(CameraSize size, int framesPerSecond, CameraFrameCallback callback) override {
        // A thread that ended by itself, say after the camera went away, is still joinable, so
        // stop() has to come before the next start().
        if (thread_.joinable()) return false;
        // YUYV needs no decoding; Motion-JPEG is the fallback for sizes only it offers.
        uint32_t pixelFormat = 0;
        for (uint32_t f : {uint32_t(V4L2_PIX_FMT_YUYV), uint32_t(V4L2_PIX_FMT_MJPEG)})
            if (!pixelFormat && std::any_of(sizes_.begin(), sizes_.end(), [&](const SizeRange& r) {
                    return r.pixelFormat == f && InRange(r, size);
                }))
                pixelFormat = f;
        // The size is in no list: the first format found is requested anyway and the driver is
        // left to adjust the size.
        if (!pixelFormat && !sizes_.empty()) pixelFormat = sizes_.front().pixelFormat;
        if (!pixelFormat) return false;

        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = uint32_t(size.width);
        fmt.fmt.pix.height = uint32_t(size.height);
        fmt.fmt.pix.pixelformat = pixelFormat;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may change the request instead of refusing it, so size, format and line
        // length are read back from `fmt`. The callback therefore reports the size really
        // delivered, which can differ from the one asked for.
        if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0 || !Wanted(fmt.fmt.pix.pixelformat)) return false;
        width_ = int(fmt.fmt.pix.width);
        height_ = int(fmt.fmt.pix.height);
        pixelFormat_ = fmt.fmt.pix.pixelformat;
        // YUYV takes two bytes per pixel, so a line is at least width * 2 bytes, 1280 for a width
        // of 640. A larger value from the driver means padded lines and is kept as the stride.
        bytesPerLine_ = std::max<uint32_t>(fmt.fmt.pix.bytesperline, uint32_t(width_) * 2);
        // At the limit, 4096 x 4096 pixels of 4 bytes make a conversion buffer of 64 MiB.
        if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return false;

        if (framesPerSecond > 0) {
            v4l2_streamparm parm{};
            parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            parm.parm.capture.timeperframe.numerator = 1;
            // The driver takes the time per frame, not the rate: 30 frames per second is 1/30
            // second.
            parm.parm.capture.timeperframe.denominator = uint32_t(framesPerSecond);
            Ioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera with a fixed rate keeps its own
        }
        // A failure can come after some buffers are already mapped; UnmapBuffers() copes with such
        // a partial set.
        if (!MapBuffers()) {
            UnmapBuffers();
            return false;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        stopFd_ = eventfd(0, EFD_CLOEXEC);
        if (stopFd_ < 0 || Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
            if (stopFd_ >= 0) close(stopFd_);
            stopFd_ = -1;
            UnmapBuffers();
            return false;
        }
        // Sized before the thread exists, because Convert() writes into it without allocating.
        bgra_.assign(size_t(width_) * size_t(height_) * 4, 0);
        callback_ = std::move(callback);
        thread_ = std::thread([this] {
            setThreadName("CameraCapture");
            run();
        });
        return true;
    }

    // Wakes the thread through the eventfd, waits for it and only then takes down what it was
    // using. A callback in progress is finished first, so this must not be called from within the
    // callback: the thread would be joining itself.
    void stop() override {
        if (!thread_.joinable()) return;
        const uint64_t one = 1;
        ssize_t ignored = write(stopFd_, &one, sizeof one);
        (void)ignored;
        thread_.join();
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming ends before the buffers go, so the driver no longer fills memory that is being
        // released.
        Ioctl(fd_, VIDIOC_STREAMOFF, &type);
        UnmapBuffers();
        close(stopFd_);
        stopFd_ = -1;
        callback_ = nullptr;
    }

private:
    struct Mapped {
        // MAP_FAILED marks a buffer not mapped yet, which UnmapBuffers() skips.
        void* data = MAP_FAILED;
        size_t length = 0;
    };

    bool MapBuffers() {
        v4l2_requestbuffers req{};
        req.count = kStreamBuffers;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return false;
        // The driver may grant more or fewer buffers than requested, so its count is the one used
        // from here on.
        buffers_.assign(req.count, Mapped{});
        for (uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            b.index = i;
            if (Ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) return false;
            void* p = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
            if (p == MAP_FAILED) return false;
            buffers_[i] = Mapped{p, b.length};
            // Each buffer is queued before streaming starts; the driver can fill only buffers it
            // has been given.
            if (Ioctl(fd_, VIDIOC_QBUF, &b) < 0) return false;
        }
        return true;
    }

    void UnmapBuffers() {
        for (Mapped& m : buffers_)
            if (m.data != MAP_FAILED) munmap(m.data, m.length);
        buffers_.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A request for zero buffers (`count` left at 0) makes the driver free its own. It comes
        // after the munmap calls because a driver may refuse while mappings remain.
        Ioctl(fd_, VIDIOC_REQBUFS, &req);
    }

    void run() {
        for (;;) {
            // The wait has no timeout, so the eventfd is what lets stop() end it when no frames
            // arrive.
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the camera, so a stop request wins over a frame that is ready.
            if (fds[1].revents) return;
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;  // the camera went away
            if (!(fds[0].revents & POLLIN)) continue;
            v4l2_buffer b{};
            b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            b.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
                // The descriptor is non-blocking: with no buffer ready after all, the call returns
                // EAGAIN and the loop goes back to poll, where a stop is still noticed.
                if (errno == EAGAIN) continue;
                return;
            }
            // A buffer the driver flags as damaged is not converted, but it still goes back to the
            // queue below.
            if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
                const Mapped& m = buffers_[b.index];
                const size_t used = std::min<size_t>(b.bytesused, m.length);
                if (Convert(static_cast<const uint8_t*>(m.data), used)) callback_(bgra_.data(), width_, height_);
            }
            // Queued again only after conversion and callback, so the driver cannot overwrite a
            // picture being read. Dropped frames pass here too; otherwise the driver would run out
            // of buffers.
            Ioctl(fd_, VIDIOC_QBUF, &b);
        }
    }

    // The frame in BGRA (libyuv's "ARGB" is B, G, R, A in memory); false for a short or broken
    // frame, which is dropped.
    bool Convert(const uint8_t* data, size_t used) {
        if (pixelFormat_ == V4L2_PIX_FMT_YUYV) {
            // A full picture needs every line including padding: 640 x 480 with 1280 bytes per
            // line is 614400 bytes. With fewer, libyuv would read beyond the frame's data.
            if (used < size_t(bytesPerLine_) * size_t(height_)) return false;
            return libyuv::YUY2ToARGB(data, int(bytesPerLine_), bgra_.data(), width_ * 4, width_, height_) == 0;
        }
        return used > 0 && libyuv::MJPGToARGB(data, used, bgra_.data(), width_ * 4, width_, height_, width_,
                                              height_) == 0;
    }

    const int fd_;
    const std::vector<SizeRange> sizes_;
    const CameraSize default_;
    int width_ = 0, height_ = 0;
    uint32_t pixelFormat_ = 0;
    uint32_t bytesPerLine_ = 0;
    std::vector<Mapped> buffers_;
    std::vector<uint8_t> bgra_;  // delivery thread, once started
    CameraFrameCallback callback_;
    int stopFd_ = -1;
    std::thread thread_;
};

}  // namespace

V4L2CameraBackend::V4L2CameraBackend(std::string folder) : folder_(std::move(folder)) {}

std::vector<V4L2CameraBackend::Found> V4L2CameraBackend::scan() const {
    std::vector<std::pair<long, std::string>> nodes;
    if (DIR* dir = opendir(folder_.c_str())) {
        while (dirent* e = readdir(dir)) {
            const char* n = e->d_name;
            // A bare "video" without a number is passed over.
            if (std::strncmp(n, "video", 5) != 0 || !n[5]) continue;
            char* end = nullptr;
            const long number = std::strtol(n + 5, &end, 10);
            if (*end == '\0' && number >= 0) nodes.emplace_back(number, folder_ + "/" + n);
        }
        closedir(dir);
    }
    // Sorted by number, not by text, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    std::vector<Found> found;
    for (const auto& node : nodes) {
        // Opened just to query it and closed again below; a node that cannot be opened is left out
        // of the list.
        const int fd = ::open(node.second.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        const bool ok = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                        (DeviceCaps(cap) & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)) ==
                            (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING) &&
                        !Formats(fd).empty();
        close(fd);
        if (ok) {
            const char* card = reinterpret_cast<const char*>(cap.card);
            // strnlen keeps the read inside the fixed-size field even if no terminating zero is
            // found there.
            found.push_back({node.second, std::string(card, strnlen(card, sizeof cap.card))});
        }
    }
    return found;
}

int V4L2CameraBackend::count() {
    return int(scan().size());
}

bool V4L2CameraBackend::name(int index, std::string& out) {
    const std::vector<Found> found = scan();
    if (index < 0 || index >= int(found.size())) return false;
    out = found[size_t(index)].name;
    return true;
}

std::unique_ptr<CameraDevice> V4L2CameraBackend::open(int index) {
    // The index refers to a new scan, so it matches an earlier count() or name() only while the
    // set of devices is unchanged.
    const std::vector<Found> found = scan();
    if (index < 0 || index >= int(found.size())) return nullptr;
    const int fd = ::open(found[size_t(index)].path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::vector<SizeRange> sizes = FrameSizes(fd, Formats(fd));
    v4l2_format current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Used when the driver does not report a current format.
    CameraSize byDefault{640, 480};
    if (Ioctl(fd, VIDIOC_G_FMT, &current) == 0 && current.fmt.pix.width > 0)
        byDefault = {int(current.fmt.pix.width), int(current.fmt.pix.height)};
    return std::make_unique<V4L2CameraDevice>(fd, std::move(sizes), byDefault);
}

}  // namespace platform
