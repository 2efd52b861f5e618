// Hands out the pixels of a pixel buffer converted to another format (the viewer's): encoders
// ask it for a rectangle and receive it translated. The lookup table is built once per format or
// colour-map change. One getter belongs to one connection's thread.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/ImageGetter.h"
#include "appshare/rfb/pixels/PixelFormat.h"
#include "appshare/rfb/pixels/TransFunctions.h"

namespace rfb {

class ColourCube;
class ColourMapWriter;
class PixelBuffer;

class TransImageGetter : public ImageGetter {
public:
    // `econ`: a 16-bit true-colour input goes through three small per-component tables instead
    // of one of 65536 entries.
    explicit TransImageGetter(bool econ = false);
    ~TransImageGetter() override;

    // Chooses the translation from `pb`'s format to `outPF` and builds its table; may send
    // colour-map entries through `writer`. `pb`, `writer` and `cube` are not owned (writer and
    // cube may be none). Throws rdr::Exception for formats it cannot translate; after a
    // failure the getter is not initialised.
    void init(PixelBuffer* pb, const PixelFormat& outPF, ColourMapWriter* writer = nullptr,
              ColourCube* cube = nullptr);
    // The input buffer's colour map changed: entries firstColour ... + nColours - 1 (0: up to
    // the end of the map).
    void setColourMapEntries(int firstColour, int nColours, ColourMapWriter* writer = nullptr);

    // The translated pixels of `r`, rows `outStride` pixels apart (0: the width of r).
    void getImage(void* outPtr, const Rect& r, int outStride = 0) override;
    // Translates one run of `nPixels` pixels (the cursor image).
    void translatePixels(const void* inPtr, void* outPtr, int nPixels) const;

    const PixelFormat& getOutPF() const { return outPF; }

private:
    TransImageGetter(const TransImageGetter&) = delete;
    TransImageGetter& operator=(const TransImageGetter&) = delete;

    bool econ;
    PixelBuffer* pb = nullptr;
    PixelFormat outPF;
    rdr::U8* table = nullptr;
    transFnType transFn = nullptr;
    ColourCube* cube = nullptr;
};

}  // namespace rfb
