// RRE (encoding 2): a background pixel and solid subrectangles. The subrectangles are built
// in a memory stream first; a rectangle whose RRE form would exceed width x height bytes goes
// out as Raw instead, so RRE never makes a rectangle much larger than its raw form.
#pragma once

#include "appshare/rdr/MemOutStream.h"
#include "appshare/rdr/types.h"
#include "appshare/rfb/encodings/Encoder.h"

namespace rfb {

class RREEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~RREEncoder() override = default;

    // True when written as RRE or Raw; what the Raw encoder returns otherwise.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RREEncoder(SMsgWriter* writer) : writer(writer), mos(1024) {}
    SMsgWriter* writer;
    rdr::MemOutStream mos;
};

// The RRE coders of one pixel size: `data` holds w x h pixels without gaps and is overwritten.
// They write the background pixel and the subrectangles to `os` and return the number of
// subrectangles, or -1 as soon as more than w x h bytes were written.
int rreEncode8(rdr::U8* data, int w, int h, rdr::OutStream* os);
int rreEncode16(rdr::U16* data, int w, int h, rdr::OutStream* os);
int rreEncode32(rdr::U32* data, int w, int h, rdr::OutStream* os);

}  // namespace rfb
