/*
 * Converts blocks of pixels by table lookup in two phases: a builder turns a format pair into one
 * byte array, and a translation function later walks the rows reading it. The table travels as a
 * bare pointer, so builder and translator must agree on input format, entry width and layout.
 * Narrow inputs can use one table indexed by the whole pixel; wider ones use a part per colour
 * field, whose entries add up to the output pixel or to an index into a copy of the colour cube.
 * Swapping for true-colour output happens while building, which keeps it out of the pixel loops.
 */
#include "appshare/rfb/pixels/TransFunctions.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/pixels/ColourCube.h"
#include "appshare/rfb/pixels/ColourMap.h"

#include <cstdint>
#include <cstring>

namespace rfb {

namespace {

using rdr::U16;
using rdr::U32;
using rdr::U8;

constexpr bool kNativeBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// Simple tables are indexed by the whole input pixel: at most 2^16 entries.
constexpr int kMaxSimpleTableBits = 16;

// Reverses the bytes of a 2- or 4-byte value (0x1234 becomes 0x3412); a single byte falls through
// to the last return unchanged.
template <class OUT>
OUT byteSwap(OUT v) {
    if constexpr (sizeof(OUT) == 2) return OUT(__builtin_bswap16(v));
    if constexpr (sizeof(OUT) == 4) return OUT(__builtin_bswap32(v));
    return v;
}

// Output entries are stored in the output's byte order, so that translated pixels can be
// written to memory as they are.
bool swapFor(const PixelFormat& outPF) {
    // At 8 bpp the bigEndian flag has no meaning, so it must not trigger a swap.
    return outPF.bpp != 8 && outPF.bigEndian != kNativeBigEndian;
}

// The number of bits a field maximum occupies: 31 gives 5, 255 gives 8, and 0 or a negative value
// gives 0.
int bitLength(int max) {
    int bits = 0;
    while (max > 0 && bits < 32) {
        bits++;
        max >>= 1;
    }
    return bits;
}

// A field whose values can be scaled: a maximum above 0 that fits, at its shift, in the pixel.
bool fieldFits(int max, int shift, int bpp) {
    // Red of rgb565 has maximum 31 at shift 11, and 11 + 5 = 16 just fits 16 bpp; shift 12 would
    // fail. Keeping the shift below 32 also keeps the later U32 shifts defined.
    return max > 0 && max <= 0xffff && shift >= 0 && shift < 32 && shift + bitLength(max) <= bpp;
}

// Builders run this on a true-colour input before rescale divides by its maxima, and on the output
// before values are shifted into its fields.
void checkTrueColour(const PixelFormat& pf) {
    if (!fieldFits(pf.redMax, pf.redShift, pf.bpp) || !fieldFits(pf.greenMax, pf.greenShift, pf.bpp) ||
        !fieldFits(pf.blueMax, pf.blueShift, pf.bpp))
        throw rdr::Exception("TransImageGetter: bad pixel format");
}

// The pixel loops read whole 16- or 32-bit values from memory, so the field shifts pick the right
// bits only when the input is in the machine's own order.
void checkNativeEndian(const PixelFormat& inPF) {
    if (inPF.bpp != 8 && inPF.bigEndian != kNativeBigEndian)
        throw rdr::Exception("Internal error: inPF is not native endian");
}

// The number of entries of a simple table for `inPF`.
int simpleTableSize(const PixelFormat& inPF) {
    // The size follows bpp, not depth, because the raw pixel is the index: stray bits above the
    // depth still land inside the table. 8 bpp gives 256 entries, 16 bpp 65536.
    if (inPF.bpp <= 0 || inPF.bpp > kMaxSimpleTableBits)
        throw rdr::Exception("TransImageGetter: bad pixel format");
    return 1 << inPF.bpp;
}

// Frees the old table and allocates one of `entries` entries of OUT.
template <class OUT>
OUT* newTable(U8** tablep, size_t entries) {
    // *tablep must be null or come from an earlier call. It is nulled before the allocation, so if
    // new throws, the caller is left with null and not with a freed pointer. The array stays the
    // caller's to delete[] as U8.
    delete[] * tablep;
    *tablep = nullptr;
    *tablep = new U8[entries * sizeof(OUT)];
    return reinterpret_cast<OUT*>(*tablep);
}

// (v * outMax + inMax / 2) / inMax without overflow for 16-bit maxima.
inline U32 rescale(U32 v, U32 inMax, U32 outMax) {
    // Adding half of inMax rounds to nearest: 16 of 31 scaled to 255 is (4080 + 15) / 31 = 132,
    // and 31 gives exactly 255. inMax must not be 0.
    return U32((uint64_t(v) * outMax + inMax / 2) / inMax);
}

// A 16-bit colour-map component scaled to a field of `outMax`.
inline U32 scaleComponent(int c, int outMax) {
    // The cast to U16 keeps only the low 16 bits of the component. 32768 scaled to 31 is (1015808
    // + 32767) / 65535 = 16.
    return U32((uint64_t(U16(c)) * U32(outMax) + 32767) / 65535);
}

// The fields are already scaled to at most their maxima, so they need no masking. The swap comes
// last because the shifts describe the pixel as a native value.
template <class OUT>
OUT trueColourPixel(U32 r, U32 g, U32 b, const PixelFormat& outPF, bool swap) {
    const OUT p = OUT((r << outPF.redShift) | (g << outPF.greenShift) | (b << outPF.blueShift));
    return swap ? byteSwap(p) : p;
}

}  // namespace

// ---- Translation functions

void noTransFn(void*, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat&,
               void* outPtr, int outStride, int width, int height) {
    // The input's pixel size serves both sides, so both buffers must use the same bpp. memcpy also
    // requires that they do not overlap; output pixels between width and stride are left
    // untouched.
    const size_t bytes = size_t(inPF.bpp / 8);
    const U8* ip = static_cast<const U8*>(inPtr);
    U8* op = static_cast<U8*>(outPtr);
    for (int y = 0; y < height; y++) {
        std::memcpy(op, ip, size_t(width) * bytes);
        ip += size_t(inStride) * bytes;
        op += size_t(outStride) * bytes;
    }
}

// The pixel indexes the table unchecked, so the table must cover every IN value: 256 entries for
// U8, 65536 for U16. OUT must be the type it was built with.
template <class IN, class OUT>
void transSimple(void* table, const PixelFormat&, const void* inPtr, int inStride, const PixelFormat&,
                 void* outPtr, int outStride, int width, int height) {
    const OUT* t = static_cast<const OUT*>(table);
    const IN* ip = static_cast<const IN*>(inPtr);
    OUT* op = static_cast<OUT*>(outPtr);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) op[x] = t[ip[x]];
        ip += inStride;
        op += outStride;
    }
}

namespace {

// The RGB families: the three field parts are added; with a cube, the sum indexes the cube part
// that follows them.
template <class IN, class OUT, bool CUBE>
void translateByFields(const void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                       void* outPtr, int outStride, int width, int height) {
    // The part offsets come from inPF alone, so it must have the maxima the table was built with.
    // For rgb565 green starts at 32, blue at 96 and the cube at 128.
    const OUT* redTable = static_cast<const OUT*>(table);
    const OUT* greenTable = redTable + inPF.redMax + 1;
    const OUT* blueTable = greenTable + inPF.greenMax + 1;
    const OUT* cubeTable = blueTable + inPF.blueMax + 1;
    const int rs = inPF.redShift, gs = inPF.greenShift, bs = inPF.blueShift;
    const U32 rm = U32(inPF.redMax), gm = U32(inPF.greenMax), bm = U32(inPF.blueMax);
    const IN* ip = static_cast<const IN*>(inPtr);
    OUT* op = static_cast<OUT*>(outPtr);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const U32 p = ip[x];
            // In the variant without a cube, the entries occupy separate bits, so adding them
            // carries nothing and equals OR. Masking drops bits outside the fields, so padding in
            // the input has no effect.
            const U32 sum = U32(redTable[(p >> rs) & rm]) + U32(greenTable[(p >> gs) & gm]) +
                            U32(blueTable[(p >> bs) & bm]);
            // Chosen at compile time, so the loop carries no test per pixel.
            if constexpr (CUBE) {
                op[x] = cubeTable[sum];
            } else {
                op[x] = OUT(sum);
            }
        }
        ip += inStride;
        op += outStride;
    }
}

}  // namespace

template <class IN, class OUT>
void transRGB(void* table, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat&,
              void* outPtr, int outStride, int width, int height) {
    translateByFields<IN, OUT, false>(table, inPF, inPtr, inStride, outPtr, outStride, width, height);
}

template <class IN, class OUT>
void transRGBCube(void* table, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat&,
                  void* outPtr, int outStride, int width, int height) {
    translateByFields<IN, OUT, true>(table, inPF, inPtr, inStride, outPtr, outStride, width, height);
}

// ---- Table builders

template <class OUT>
void initOneRGBTable(OUT* table, int inMax, int outMax, int outShift, bool swap) {
    // The bound is inclusive: a field with maximum 31 has 32 values.
    for (int i = 0; i <= inMax; i++) {
        const OUT v = OUT(rescale(U32(i), U32(inMax), U32(outMax)) << outShift);
        // Each part can be swapped by itself because a swap only moves bits. For big-endian rgb565
        // on a little-endian machine, full red 0xF800 becomes 0x00F8 and full blue 0x001F becomes
        // 0x1F00; their sum 0x1FF8 is 0xF81F swapped.
        table[i] = swap ? byteSwap(v) : v;
    }
}

// These entries are offsets to be added up, not pixels, so they are never swapped. They are stored
// as OUT, so with 8-bit output the cube must not exceed 256 entries.
template <class OUT>
void initOneRGBCubeTable(OUT* table, int inMax, int outMax, int outMult) {
    for (int i = 0; i <= inMax; i++) table[i] = OUT(rescale(U32(i), U32(inMax), U32(outMax)) * U32(outMult));
}

template <class OUT>
void initSimpleCMtoTC(U8** tablep, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF) {
    checkNativeEndian(inPF);
    checkTrueColour(outPF);
    const int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size_t(size));
    const bool swap = swapFor(outPF);
    for (int i = 0; i < size; i++) {
        int r = 0, g = 0, b = 0;
        // Without a map the components stay 0 and every entry becomes black.
        if (cm) cm->lookup(i, &r, &g, &b);
        table[i] = trueColourPixel<OUT>(scaleComponent(r, outPF.redMax), scaleComponent(g, outPF.greenMax),
                                        scaleComponent(b, outPF.blueMax), outPF, swap);
    }
}

// Splits each possible input pixel into its fields and rescales them. The bgr233 pixel 0x47 has
// red 7, green 0 and blue 1; for 8-bit output fields that gives 255, 0 and (255 + 1) / 3 = 85.
template <class OUT>
void initSimpleTCtoTC(U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF) {
    checkNativeEndian(inPF);
    checkTrueColour(inPF);
    checkTrueColour(outPF);
    const int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size_t(size));
    const bool swap = swapFor(outPF);
    for (int i = 0; i < size; i++) {
        const U32 r = (U32(i) >> inPF.redShift) & U32(inPF.redMax);
        const U32 g = (U32(i) >> inPF.greenShift) & U32(inPF.greenMax);
        const U32 b = (U32(i) >> inPF.blueShift) & U32(inPF.blueMax);
        table[i] = trueColourPixel<OUT>(rescale(r, U32(inPF.redMax), U32(outPF.redMax)),
                                        rescale(g, U32(inPF.greenMax), U32(outPF.greenMax)),
                                        rescale(b, U32(inPF.blueMax), U32(outPF.blueMax)), outPF, swap);
    }
}

// A colour-mapped input has no fields, so only its byte order and size are checked. The output
// pixel comes from the cube, which is why no output format is passed.
template <class OUT>
void initSimpleCMtoCube(U8** tablep, const PixelFormat& inPF, ColourMap* cm, ColourCube* cube) {
    checkNativeEndian(inPF);
    const int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size_t(size));
    for (int i = 0; i < size; i++) {
        int r = 0, g = 0, b = 0;
        if (cm) cm->lookup(i, &r, &g, &b);
        // The highest level of each axis serves as the output maximum: with 6 levels, component
        // 65535 maps to 5 and 32768 to 3.
        table[i] =
            OUT(cube->lookup(int(scaleComponent(r, cube->nRed - 1)), int(scaleComponent(g, cube->nGreen - 1)),
                             int(scaleComponent(b, cube->nBlue - 1))));
    }
}

// Takes the input fields apart as initSimpleTCtoTC does, but rescales them to cube levels: blue 1
// of 3 on a 6-level axis gives (5 + 1) / 3 = 2.
template <class OUT>
void initSimpleTCtoCube(U8** tablep, const PixelFormat& inPF, ColourCube* cube) {
    checkNativeEndian(inPF);
    checkTrueColour(inPF);
    const int size = simpleTableSize(inPF);
    OUT* table = newTable<OUT>(tablep, size_t(size));
    for (int i = 0; i < size; i++) {
        const U32 r = (U32(i) >> inPF.redShift) & U32(inPF.redMax);
        const U32 g = (U32(i) >> inPF.greenShift) & U32(inPF.greenMax);
        const U32 b = (U32(i) >> inPF.blueShift) & U32(inPF.blueMax);
        table[i] = OUT(cube->lookup(int(rescale(r, U32(inPF.redMax), U32(cube->nRed - 1))),
                                    int(rescale(g, U32(inPF.greenMax), U32(cube->nGreen - 1))),
                                    int(rescale(b, U32(inPF.blueMax), U32(cube->nBlue - 1)))));
    }
}

template <class OUT>
void initRGBTCtoTC(U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF) {
    checkNativeEndian(inPF);
    checkTrueColour(inPF);
    checkTrueColour(outPF);
    // Each part has one entry more than its maximum, hence the 3. An rgb888 input needs 255 * 3 +
    // 3 = 768 entries, where a table indexed by the whole 32-bit pixel would need 2^32.
    const size_t size = size_t(inPF.redMax) + size_t(inPF.greenMax) + size_t(inPF.blueMax) + 3;
    OUT* redTable = newTable<OUT>(tablep, size);
    // The parts must follow the order and offsets that translateByFields computes; a change here
    // has to be made there too.
    OUT* greenTable = redTable + inPF.redMax + 1;
    OUT* blueTable = greenTable + inPF.greenMax + 1;
    const bool swap = swapFor(outPF);
    initOneRGBTable<OUT>(redTable, inPF.redMax, outPF.redMax, outPF.redShift, swap);
    initOneRGBTable<OUT>(greenTable, inPF.greenMax, outPF.greenMax, outPF.greenShift, swap);
    initOneRGBTable<OUT>(blueTable, inPF.blueMax, outPF.blueMax, outPF.blueShift, swap);
}

template <class OUT>
void initRGBTCtoCube(U8** tablep, const PixelFormat& inPF, ColourCube* cube) {
    checkNativeEndian(inPF);
    checkTrueColour(inPF);
    const size_t size =
        size_t(inPF.redMax) + size_t(inPF.greenMax) + size_t(inPF.blueMax) + 3 + size_t(cube->size());
    OUT* redTable = newTable<OUT>(tablep, size);
    OUT* greenTable = redTable + inPF.redMax + 1;
    OUT* blueTable = greenTable + inPF.greenMax + 1;
    OUT* cubeTable = blueTable + inPF.blueMax + 1;
    // The multipliers make the three offsets add up to one cube index. In a 6x6x6 cube they are
    // 36, 6 and 1, so levels (5, 5, 5) give 180 + 30 + 5 = 215, the last entry.
    initOneRGBCubeTable<OUT>(redTable, inPF.redMax, cube->nRed - 1, cube->nGreen * cube->nBlue);
    initOneRGBCubeTable<OUT>(greenTable, inPF.greenMax, cube->nGreen - 1, cube->nBlue);
    initOneRGBCubeTable<OUT>(blueTable, inPF.blueMax, cube->nBlue - 1, 1);
    // The cube's pixels are copied in, so translation reads a single block and needs no cube
    // object; a later change to the cube shows only after rebuilding.
    for (int i = 0; i < cube->size(); i++) cubeTable[i] = OUT(cube->table[i]);
}

// ---- The variants

#define KV_RFB_INSTANTIATE_OUT(OUT)                                                                          \
    template void transSimple<U8, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&,      \
                                       void*, int, int, int);                                                \
    template void transSimple<U16, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&,     \
                                        void*, int, int, int);                                               \
    template void transRGB<U16, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, \
                                     int, int, int);                                                         \
    template void transRGB<U32, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&, void*, \
                                     int, int, int);                                                         \
    template void transRGBCube<U16, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&,    \
                                         void*, int, int, int);                                              \
    template void transRGBCube<U32, OUT>(void*, const PixelFormat&, const void*, int, const PixelFormat&,    \
                                         void*, int, int, int);                                              \
    template void initOneRGBTable<OUT>(OUT*, int, int, int, bool);                                           \
    template void initOneRGBCubeTable<OUT>(OUT*, int, int, int);                                             \
    template void initSimpleCMtoTC<OUT>(U8**, const PixelFormat&, ColourMap*, const PixelFormat&);           \
    template void initSimpleTCtoTC<OUT>(U8**, const PixelFormat&, const PixelFormat&);                       \
    template void initSimpleCMtoCube<OUT>(U8**, const PixelFormat&, ColourMap*, ColourCube*);                \
    template void initSimpleTCtoCube<OUT>(U8**, const PixelFormat&, ColourCube*);                            \
    template void initRGBTCtoTC<OUT>(U8**, const PixelFormat&, const PixelFormat&);                          \
    template void initRGBTCtoCube<OUT>(U8**, const PixelFormat&, ColourCube*);

// The template bodies are visible only in this source file, so the variants the header names must
// be instantiated here to link. The simple functions exist for 8- and 16-bit input, the RGB ones
// for 16- and 32-bit; another width needs an entry in the macro as well as a name in the header.
KV_RFB_INSTANTIATE_OUT(U8)
KV_RFB_INSTANTIATE_OUT(U16)
KV_RFB_INSTANTIATE_OUT(U32)
#undef KV_RFB_INSTANTIATE_OUT

}  // namespace rfb
