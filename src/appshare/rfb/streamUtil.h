// Stream helpers that the RFB readers share.
#pragma once

#include "appshare/rdr/types.h"

namespace rdr {
class InStream;
}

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

}  // namespace rfb
