/*
 * Converts pixels between the format of a source buffer and an output format through a lookup
 * table and a translation function that are picked as a pair. init must succeed first: it selects
 * the function by input and output width and has the table filled, and both pixel calls then run
 * that function over the same table. A colour-mapped output needs either a colour cube or the
 * input's own map sent to the writer. When the input's map changes, setColourMapEntries refreshes
 * the table or resends the entries while the function stays the same.
 */
#include "appshare/rfb/pixels/TransImageGetter.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/pixels/ColourCube.h"
#include "appshare/rfb/pixels/ColourMapWriter.h"
#include "appshare/rfb/pixels/PixelBuffer.h"

#include <memory>

namespace rfb {

namespace {

// Variants by bits per pixel: index 0 for 8, 1 for 16, 2 for 32.
int widthIndex(int bpp) {
    // Any width other than 8 or 16 lands on index 2, so init checks supportedBpp before it comes
    // here.
    return bpp == 8 ? 0 : bpp == 16 ? 1 : 2;
}

// Rows are input widths 8 and 16; there is no row for 32 because such input takes the
// per-component tables.
constexpr transFnType kTransSimple[2][3] = {{transSimple8to8, transSimple8to16, transSimple8to32},
                                            {transSimple16to8, transSimple16to16, transSimple16to32}};
// Rows start at 16-bit input, hence the index in - 1. For 32 bits in and 16 out, in is 2 and out
// is 1, which gives kTransRGB[1][1], transRGB32to16.
constexpr transFnType kTransRGB[2][3] = {{transRGB16to8, transRGB16to16, transRGB16to32},
                                         {transRGB32to8, transRGB32to16, transRGB32to32}};
constexpr transFnType kTransRGBCube[2][3] = {{transRGBCube16to8, transRGBCube16to16, transRGBCube16to32},
                                             {transRGBCube32to8, transRGBCube32to16, transRGBCube32to32}};

using SimpleTCtoTCFn = void (*)(rdr::U8**, const PixelFormat&, const PixelFormat&);
using SimpleCMtoTCFn = void (*)(rdr::U8**, const PixelFormat&, ColourMap*, const PixelFormat&);
using ToCubeFn = void (*)(rdr::U8**, const PixelFormat&, ColourCube*);

// The table builders are indexed by output width alone, since the input format is passed to them
// as an argument.
constexpr SimpleTCtoTCFn kInitSimpleTCtoTC[3] = {initSimpleTCtoTC8, initSimpleTCtoTC16, initSimpleTCtoTC32};
constexpr SimpleTCtoTCFn kInitRGBTCtoTC[3] = {initRGBTCtoTC8, initRGBTCtoTC16, initRGBTCtoTC32};
constexpr SimpleCMtoTCFn kInitSimpleCMtoTC[3] = {initSimpleCMtoTC8, initSimpleCMtoTC16, initSimpleCMtoTC32};
constexpr ToCubeFn kInitSimpleTCtoCube[3] = {initSimpleTCtoCube8, initSimpleTCtoCube16, initSimpleTCtoCube32};
constexpr ToCubeFn kInitRGBTCtoCube[3] = {initRGBTCtoCube8, initRGBTCtoCube16, initRGBTCtoCube32};

bool supportedBpp(int bpp) {
    return bpp == 8 || bpp == 16 || bpp == 32;
}

// Levels per component of the cube used when the viewer wants a colour map and none is given.
constexpr int kTemporaryCubeLevels = 6;

}  // namespace

TransImageGetter::TransImageGetter(bool econ_) : econ(econ_) {}

TransImageGetter::~TransImageGetter() {
    // The table is released with delete[], so a builder has to leave an array from new[] here.
    delete[] table;
}

void TransImageGetter::init(PixelBuffer* pb_, const PixelFormat& outPF_, ColourMapWriter* writer,
                            ColourCube* cube_) {
    pb = pb_;
    outPF = outPF_;
    cube = cube_;
    // Cleared before the checks, so that a throw below leaves getImage and translatePixels
    // refusing to run instead of using the function of an earlier init.
    transFn = nullptr;
    const PixelFormat& inPF = pb->getPF();
    if (!supportedBpp(inPF.bpp)) throw rdr::Exception("TransImageGetter: bpp in not 8, 16 or 32");
    if (!supportedBpp(outPF.bpp)) throw rdr::Exception("TransImageGetter: bpp out not 8, 16 or 32");
    const int in = widthIndex(inPF.bpp);
    const int out = widthIndex(outPF.bpp);
    // Whether the 16-bit input takes the three small tables.
    const bool rgbTables = inPF.bpp == 32 || (inPF.bpp == 16 && econ);

    if (outPF.trueColour) {
        // Tested first because identical formats need no table.
        if (inPF.equal(outPF)) {
            transFn = noTransFn;
        } else if (inPF.trueColour) {
            if (rgbTables) {
                kInitRGBTCtoTC[out](&table, inPF, outPF);
                transFn = kTransRGB[in - 1][out];
            } else {
                kInitSimpleTCtoTC[out](&table, inPF, outPF);
                transFn = kTransSimple[in][out];
            }
        } else if (inPF.bpp == 8) {
            // The table reflects the colour map as it is now; a later change reaches it through
            // setColourMapEntries.
            kInitSimpleCMtoTC[out](&table, inPF, pb->getColourMap(), outPF);
            transFn = kTransSimple[0][out];
        } else {
            throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
        }
        return;
    }

    if (outPF.bpp != 8) throw rdr::Exception("TransImageGetter: outPF has colour map but not 8bpp");
    if (inPF.trueColour) {
        std::unique_ptr<ColourCube> temporary;
        ColourCube* used = cube;
        if (!used) {
            // Six levels for three components give 6 * 6 * 6 = 216 colours, which fit the 256
            // values of an 8-bit pixel.
            temporary.reset(new ColourCube(kTemporaryCubeLevels, kTemporaryCubeLevels, kTemporaryCubeLevels));
            used = temporary.get();
        }
        if (rgbTables) {
            kInitRGBTCtoCube[out](&table, inPF, used);
            transFn = kTransRGBCube[in - 1][out];
        } else {
            kInitSimpleTCtoCube[out](&table, inPF, used);
            transFn = kTransSimple[in][out];
        }
        if (temporary) {
            // The viewer needs these entries to interpret the translated indices. They are sent
            // before the temporary cube is destroyed at the end of this block.
            if (writer) writer->writeSetColourMapEntries(0, temporary->size(), temporary.get());
            cube = nullptr;
        }
    } else if (inPF.bpp == 8) {
        if (cube) {
            initSimpleCMtoCube8(&table, inPF, pb->getColourMap(), cube);
            transFn = transSimple8to8;
        } else {
            // Without a cube the 8-bit indices pass through unchanged, so the viewer has to
            // receive the input's own 256 entries.
            transFn = noTransFn;
            setColourMapEntries(0, 256, writer);
        }
    } else {
        throw rdr::Exception("TransImageGetter: inPF has colourMap but not 8bpp");
    }
}

void TransImageGetter::setColourMapEntries(int firstColour, int nColours, ColourMapWriter* writer) {
    if (!pb) return;
    const PixelFormat& inPF = pb->getPF();
    if (nColours == 0) {
        // The clamp keeps the shift defined and the map at 65536 entries at most. With depth 8 and
        // firstColour 16, the count becomes 256 - 16 = 240.
        const int depth = inPF.depth < 0 ? 0 : inPF.depth > 16 ? 16 : inPF.depth;
        nColours = (1 << depth) - firstColour;
    }
    if (inPF.trueColour) return;
    if (outPF.trueColour) {
        // The whole table is rebuilt whatever range was given, so the buffer's map must already
        // hold the new colours.
        kInitSimpleCMtoTC[widthIndex(outPF.bpp)](&table, inPF, pb->getColourMap(), outPF);
    } else if (cube) {
        initSimpleCMtoCube8(&table, inPF, pb->getColourMap(), cube);
    } else if (writer && pb->getColourMap()) {
        writer->writeSetColourMapEntries(firstColour, nColours, pb->getColourMap());
    }
}

void TransImageGetter::getImage(void* outPtr, const Rect& r, int outStride) {
    if (!transFn) throw rdr::Exception("TransImageGetter: not initialised yet");
    int inStride;
    const rdr::U8* inPtr = pb->getPixelsR(r, &inStride);
    if (!outStride) outStride = r.width();
    // The input format is read from the buffer on each call, while transFn and table date from
    // init; a buffer that changes format therefore needs a new init.
    transFn(table, pb->getPF(), inPtr, inStride, outPF, outPtr, outStride, r.width(), r.height());
}

void TransImageGetter::translatePixels(const void* inPtr, void* outPtr, int nPixels) const {
    if (!transFn) throw rdr::Exception("TransImageGetter: not initialised yet");
    // The run is handled as a rectangle one row high, with both strides equal to its length.
    transFn(table, pb->getPF(), inPtr, nPixels, outPF, outPtr, nPixels, nPixels, 1);
}

}  // namespace rfb
