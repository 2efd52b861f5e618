// Readable failure messages for points and rectangles in the RFB tests.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

#include <ostream>

namespace rfb {

inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.tl.x << "," << r.tl.y << "-" << r.br.x << "," << r.br.y;
}

}  // namespace rfb
