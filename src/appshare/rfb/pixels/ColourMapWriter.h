// What the pixel translation needs of the server message writer: sending colour-map entries
// to the viewer. The writer implements it; tests fake it.
#pragma once

namespace rfb {

class ColourMap;

class ColourMapWriter {
public:
    // Sends the entries firstColour ... firstColour + nColours - 1 of `cm` (SetColourMapEntries).
    virtual void writeSetColourMapEntries(int firstColour, int nColours, ColourMap* cm) = 0;

protected:
    ~ColourMapWriter() = default;
};

}  // namespace rfb
