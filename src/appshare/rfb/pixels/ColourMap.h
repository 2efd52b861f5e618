// Colours of colour-mapped pixel formats: 16-bit components per entry.
#pragma once

namespace rfb {

struct Colour {
    Colour() = default;
    Colour(int r, int g, int b) : red(r), green(g), blue(b) {}
    bool operator==(const Colour& c) const { return red == c.red && green == c.green && blue == c.blue; }
    int red = 0;
    int green = 0;
    int blue = 0;
};

class ColourMap {
public:
    // The 16-bit components of entry `index`; an index the map does not hold leaves them.
    virtual void lookup(int index, int* r, int* g, int* b) = 0;
    virtual ~ColourMap() = default;
};

}  // namespace rfb
