// Table-driven pixel translation between two pixel formats, in variants for 8-, 16- and 32-bit
// input (IN) and output (OUT) pixels. A table builder fills a table once per format or colour-map
// change; a translation function then costs one to four table reads per pixel.
//
// Tables hold entries of the output width. The RGB tables are consecutive parts: red (input
// red max + 1 entries), green, blue, and for a cube the cube's pixels; the translation adds the
// three field entries (and for a cube reads the cube part at that sum).
//
// Every builder refuses a multi-byte input format in the other byte order ("Internal error: inPF
// is not native endian") and a format whose fields it cannot scale ("TransImageGetter: bad pixel
// format": a maximum of 0, a field reaching past bpp, or a simple table of more than 16 bits);
// only then does it free the old table in *tablep (new[]) and allocate the new one.
//
// The named variants (transSimple8to16, initRGBTCtoTC32, ...) are the templates below
// instantiated for the pixel widths.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/pixels/PixelFormat.h"

namespace rfb {

class ColourCube;
class ColourMap;

// The signature of every translation function; strides in pixels.
using TransFunction = void(void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                           const PixelFormat& outPF, void* outPtr, int outStride, int width, int height);
using transFnType = TransFunction*;

// Rows copied unchanged (input and output of one format).
TransFunction noTransFn;

// out = table[in]
template <class IN, class OUT>
void transSimple(void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                 const PixelFormat& outPF, void* outPtr, int outStride, int width, int height);
// out = red[(in >> redShift) & redMax] + green[...] + blue[...]
template <class IN, class OUT>
void transRGB(void* table, const PixelFormat& inPF, const void* inPtr, int inStride, const PixelFormat& outPF,
              void* outPtr, int outStride, int width, int height);
// out = cube[red[...] + green[...] + blue[...]]
template <class IN, class OUT>
void transRGBCube(void* table, const PixelFormat& inPF, const void* inPtr, int inStride,
                  const PixelFormat& outPF, void* outPtr, int outStride, int width, int height);

// 2^bpp entries: colour-map entry i (16-bit components) scaled to the output fields.
template <class OUT>
void initSimpleCMtoTC(rdr::U8** tablep, const PixelFormat& inPF, ColourMap* cm, const PixelFormat& outPF);
// 2^bpp entries: input value i with each field rescaled.
template <class OUT>
void initSimpleTCtoTC(rdr::U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF);
// 2^bpp entries: the cube pixel nearest colour-map entry i.
template <class OUT>
void initSimpleCMtoCube(rdr::U8** tablep, const PixelFormat& inPF, ColourMap* cm, ColourCube* cube);
// 2^bpp entries: the cube pixel for input value i.
template <class OUT>
void initSimpleTCtoCube(rdr::U8** tablep, const PixelFormat& inPF, ColourCube* cube);
// redMax + greenMax + blueMax + 3 entries: the rescaled fields, already shifted into place.
template <class OUT>
void initRGBTCtoTC(rdr::U8** tablep, const PixelFormat& inPF, const PixelFormat& outPF);
// redMax + greenMax + blueMax + 3 + cube size entries: cube offsets of the fields, then the cube.
template <class OUT>
void initRGBTCtoCube(rdr::U8** tablep, const PixelFormat& inPF, ColourCube* cube);

// One part of an RGB table: entry v = (v * outMax + inMax / 2) / inMax << outShift, byte-swapped
// when `swap` is set; inMax + 1 entries.
template <class OUT>
void initOneRGBTable(OUT* table, int inMax, int outMax, int outShift, bool swap);
// One part of a cube table: entry v = (v * outMax + inMax / 2) / inMax * outMult.
template <class OUT>
void initOneRGBCubeTable(OUT* table, int inMax, int outMax, int outMult);

inline constexpr transFnType transSimple8to8 = &transSimple<rdr::U8, rdr::U8>;
inline constexpr transFnType transSimple8to16 = &transSimple<rdr::U8, rdr::U16>;
inline constexpr transFnType transSimple8to32 = &transSimple<rdr::U8, rdr::U32>;
inline constexpr transFnType transSimple16to8 = &transSimple<rdr::U16, rdr::U8>;
inline constexpr transFnType transSimple16to16 = &transSimple<rdr::U16, rdr::U16>;
inline constexpr transFnType transSimple16to32 = &transSimple<rdr::U16, rdr::U32>;
inline constexpr transFnType transRGB16to8 = &transRGB<rdr::U16, rdr::U8>;
inline constexpr transFnType transRGB16to16 = &transRGB<rdr::U16, rdr::U16>;
inline constexpr transFnType transRGB16to32 = &transRGB<rdr::U16, rdr::U32>;
inline constexpr transFnType transRGB32to8 = &transRGB<rdr::U32, rdr::U8>;
inline constexpr transFnType transRGB32to16 = &transRGB<rdr::U32, rdr::U16>;
inline constexpr transFnType transRGB32to32 = &transRGB<rdr::U32, rdr::U32>;
inline constexpr transFnType transRGBCube16to8 = &transRGBCube<rdr::U16, rdr::U8>;
inline constexpr transFnType transRGBCube16to16 = &transRGBCube<rdr::U16, rdr::U16>;
inline constexpr transFnType transRGBCube16to32 = &transRGBCube<rdr::U16, rdr::U32>;
inline constexpr transFnType transRGBCube32to8 = &transRGBCube<rdr::U32, rdr::U8>;
inline constexpr transFnType transRGBCube32to16 = &transRGBCube<rdr::U32, rdr::U16>;
inline constexpr transFnType transRGBCube32to32 = &transRGBCube<rdr::U32, rdr::U32>;

inline constexpr auto initSimpleCMtoTC8 = &initSimpleCMtoTC<rdr::U8>;
inline constexpr auto initSimpleCMtoTC16 = &initSimpleCMtoTC<rdr::U16>;
inline constexpr auto initSimpleCMtoTC32 = &initSimpleCMtoTC<rdr::U32>;
inline constexpr auto initSimpleTCtoTC8 = &initSimpleTCtoTC<rdr::U8>;
inline constexpr auto initSimpleTCtoTC16 = &initSimpleTCtoTC<rdr::U16>;
inline constexpr auto initSimpleTCtoTC32 = &initSimpleTCtoTC<rdr::U32>;
inline constexpr auto initSimpleCMtoCube8 = &initSimpleCMtoCube<rdr::U8>;
inline constexpr auto initSimpleCMtoCube16 = &initSimpleCMtoCube<rdr::U16>;
inline constexpr auto initSimpleCMtoCube32 = &initSimpleCMtoCube<rdr::U32>;
inline constexpr auto initSimpleTCtoCube8 = &initSimpleTCtoCube<rdr::U8>;
inline constexpr auto initSimpleTCtoCube16 = &initSimpleTCtoCube<rdr::U16>;
inline constexpr auto initSimpleTCtoCube32 = &initSimpleTCtoCube<rdr::U32>;
inline constexpr auto initRGBTCtoTC8 = &initRGBTCtoTC<rdr::U8>;
inline constexpr auto initRGBTCtoTC16 = &initRGBTCtoTC<rdr::U16>;
inline constexpr auto initRGBTCtoTC32 = &initRGBTCtoTC<rdr::U32>;
inline constexpr auto initRGBTCtoCube8 = &initRGBTCtoCube<rdr::U8>;
inline constexpr auto initRGBTCtoCube16 = &initRGBTCtoCube<rdr::U16>;
inline constexpr auto initRGBTCtoCube32 = &initRGBTCtoCube<rdr::U32>;
inline constexpr auto initOneRGBTable8 = &initOneRGBTable<rdr::U8>;
inline constexpr auto initOneRGBTable16 = &initOneRGBTable<rdr::U16>;
inline constexpr auto initOneRGBTable32 = &initOneRGBTable<rdr::U32>;
inline constexpr auto initOneRGBCubeTable8 = &initOneRGBCubeTable<rdr::U8>;
inline constexpr auto initOneRGBCubeTable16 = &initOneRGBCubeTable<rdr::U16>;
inline constexpr auto initOneRGBCubeTable32 = &initOneRGBCubeTable<rdr::U32>;

}  // namespace rfb
