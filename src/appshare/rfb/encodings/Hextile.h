// The Hextile tile layout that the encoder and the decoder share: 16 x 16 tiles, row of tiles
// by row of tiles from the top, and the bits of each tile's subencoding mask.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

#include <algorithm>

namespace rfb {

constexpr int hextileRaw = 1;
constexpr int hextileBgSpecified = 2;
constexpr int hextileFgSpecified = 4;
constexpr int hextileAnySubrects = 8;
constexpr int hextileSubrectsColoured = 16;

constexpr int hextileTileSize = 16;

// Calls `tile(t)` for every tile of `r` in wire order; the tiles of the right column and the
// bottom row are narrower or lower.
template <class Fn>
void forEachHextileTile(const Rect& r, Fn tile) {
    for (int y = r.tl.y; y < r.br.y; y += hextileTileSize) {
        const int bottom = std::min(r.br.y, y + hextileTileSize);
        for (int x = r.tl.x; x < r.br.x; x += hextileTileSize)
            tile(Rect(x, y, std::min(r.br.x, x + hextileTileSize), bottom));
    }
}

}  // namespace rfb
