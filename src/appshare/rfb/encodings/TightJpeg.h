// The JPEG steps of the Tight encoding over libjpeg (6b API), with an error handler that
// returns instead of ending the program and memory sources and destinations that never pass
// their buffers.
#pragma once

#include <cstddef>
#include <functional>

#include "appshare/rdr/types.h"

namespace rfb {

// Compresses a w x h RGB image (rows from `row`, 3 bytes per pixel) at `quality` (baseline)
// into `dst`; the JPEG's length, or -1 when it does not fit in `capacity` bytes or libjpeg
// fails.
long tightJpegCompress(int w, int h, int quality, rdr::U8* dst, size_t capacity,
                       const std::function<void(int y, rdr::U8* rgb)>& row);

// Decompresses `len` bytes of JPEG into RGB rows handed to `row` one at a time; only an image of
// exactly w x h with 3 components is decoded. False when nothing or not all was decoded.
bool tightJpegDecompress(const rdr::U8* src, size_t len, int w, int h,
                         const std::function<void(int y, const rdr::U8* rgb)>& row);

}  // namespace rfb
