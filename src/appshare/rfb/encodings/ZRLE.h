// What the ZRLE encoder and decoder share: the compact pixel (cpixel) of a client format.
// 8 and 16-bit pixels travel whole; a 32-bit pixel whose colour bits fit in three bytes
// travels as those three bytes (24A: memory bytes 0-2, 24B: bytes 1-3), otherwise whole.
#pragma once

namespace rfb {

class PixelFormat;

enum class ZrleForm { none, p8, p16, p32, p24A, p24B };

// The form both ends use for `pf`; none for a pixel size ZRLE does not code.
ZrleForm zrleForm(const PixelFormat& pf);

}  // namespace rfb
