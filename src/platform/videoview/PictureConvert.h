// One decoded 4:2:0 picture into 32-bit pixels (blue, green, red, opaque alpha in memory: a
// QImage's RGB32 on this little-endian machine), at the size it is shown when that is at most
// half the frame's: the planes are scaled first, so that only the pixels shown are converted.
// Scaling to a size of no simple ratio costs up to four times a whole conversion, so a picture
// shown larger than half is converted whole and the painter scales it, as it always did.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// `planes` and `strides` are Y, U, V of a w x h picture; the result is tw x th at `to` with
// `toStride` bytes a row. `scratch` holds the scaled planes between calls (left empty when no
// scaling is needed). False for sizes that are not positive.
// The size a w x h picture shown at shownW x shownH is converted at: the shown size when it is
// at most half the frame's both ways (and not empty), else the frame's own.
void convertedSize(int w, int h, int shownW, int shownH, int& tw, int& th);

bool convertPicture(const uint8_t* const planes[3], const int strides[3], int w, int h, uint8_t* to,
                    int toStride, int tw, int th, std::vector<uint8_t>& scratch);

}  // namespace platform
