// One decoded 4:2:0 picture into 32-bit pixels (blue, green, red, opaque alpha in memory: a
// QImage's RGB32 on this little-endian machine) at the size it is shown. A smaller size is
// scaled on the planes first, so that only the pixels shown are converted.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// `planes` and `strides` are Y, U, V of a w x h picture; the result is tw x th at `to` with
// `toStride` bytes a row. `scratch` holds the scaled planes between calls (left empty when no
// scaling is needed). False for sizes that are not positive.
bool convertPicture(const uint8_t* const planes[3], const int strides[3], int w, int h, uint8_t* to, int toStride,
                    int tw, int th, std::vector<uint8_t>& scratch);

}  // namespace platform
