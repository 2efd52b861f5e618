// What a tile shows of a synthetic camera (src/platform's pattern): where the picture lies in
// an area of the screen, which pattern it is (by the colour of its vertical ramp) and the frame
// number its top eighth carries in 16 black and white cells.
#pragma once

#include <string>

#include "E2eRig.h"

namespace e2e {

struct CameraPicture {
    bool found = false;
    int pattern = -1;  // 0: the ramp in red, 1: in blue
    long number = -1;  // -1 when the cells are not clearly black and white
};

// The rectangle in `area` that a picture covers: the longest runs of columns and of rows of
// which at least half differs from the background (the colour of the area's top left corner:
// letterbox black on the stage, grey in the strip below it).
Rect pictureIn(const Pixels& area);
CameraPicture readCamera(const Pixels& area);
// The frame number in the cells of `picture` (a rectangle of `area`), or -1.
long readNumber(const Pixels& area, const Rect& picture);
std::string describe(const CameraPicture& c);

}  // namespace e2e
