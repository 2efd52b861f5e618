// Raw (encoding 0): the rectangle's pixels row by row, taken from the image getter straight
// into the writer's stream, as many rows at a time as it has room for.
#pragma once

#include "appshare/rfb/encodings/Encoder.h"

namespace rfb {

class RawEncoder : public Encoder {
public:
    static Encoder* create(SMsgWriter* writer);
    ~RawEncoder() override = default;

    // Always the whole rectangle: true, `actual` untouched.
    bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) override;

private:
    explicit RawEncoder(SMsgWriter* writer) : writer(writer) {}
    SMsgWriter* writer;
};

}  // namespace rfb
