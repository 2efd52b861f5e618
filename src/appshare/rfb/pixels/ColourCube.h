// A colour cube: nRed x nGreen x nBlue levels (each at least 2), mapped to pixel values of a
// colour-mapped output format; it serves as that format's colour map.
#pragma once

#include "appshare/rfb/pixels/ColourMap.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace rfb {

class ColourCube : public ColourMap {
public:
    // Without a table (none), the cube makes and owns one with entry i = i; a given table is
    // borrowed.
    ColourCube(int nr, int ng, int nb, Pixel* table = nullptr);
    ~ColourCube() override;

    int size() const { return nRed * nGreen * nBlue; }
    // The pixel of component levels (r, g, b).
    Pixel lookup(int r, int g, int b) const { return table[(r * nGreen + g) * nBlue + b]; }
    // The 16-bit colour of cube index i; an index outside the cube leaves the outputs alone.
    void lookup(int i, int* r, int* g, int* b) override;

    int nRed;
    int nGreen;
    int nBlue;
    Pixel* table;

private:
    ColourCube(const ColourCube&) = delete;
    ColourCube& operator=(const ColourCube&) = delete;

    bool deleteTable;
};

}  // namespace rfb
