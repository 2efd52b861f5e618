// Stream helpers that the RFB readers share.
#pragma once

#include "appshare/rdr/types.h"

#include <memory>

namespace rdr {
class InStream;
class OutStream;
}  // namespace rdr

namespace rfb {

// Discards `length` bytes, a length from the wire taken unsigned: a length above INT_MAX is
// skipped in parts rather than turned negative (which would skip nothing).
void skipBytes(rdr::InStream* is, rdr::U32 length);

// Reads exactly `length` bytes into `data`, failing in the stream (its overrun) when they are
// not there. Unlike a stream's own readBytes, which may stop short at the end of a chunk, it
// never leaves part of `data` unwritten.
void readBytesExact(rdr::InStream* is, void* data, rdr::U32 length);

// The bytes `is` holds from its position without waiting, at most `limit`: in this system a
// reader's stream holds one whole chunk, so this is what is left of it.
rdr::U32 bytesAvailable(rdr::InStream* is, rdr::U32 limit);

// One pixel of `T` as its bytes lie in memory.
template <class T>
T readPixel(rdr::InStream* is) {
    T pixel;
    readBytesExact(is, &pixel, sizeof(T));
    return pixel;
}

// The body of a cut-text message after its type byte: 3 padding bytes, the U32 length and the
// text. A length above `maxLength` (both taken unsigned) is skipped, reported on stderr as
// "cut text too long (%d bytes) - ignoring", and gives none; otherwise a new zero-terminated
// copy of the text, with its length in `*length`.
std::unique_ptr<char[]> readCutText(rdr::InStream* is, rdr::U32 maxLength, rdr::U32* length);
// Writes that body: 3 padding bytes, the length and the text.
void writeCutText(rdr::OutStream* os, const char* text, int length);

}  // namespace rfb
