// Raw (encoding 0): reads the rectangle's rows in bands that fit the reader's image buffer and
// hands each band to the handler.
#pragma once

#include "appshare/rfb/encodings/Decoder.h"

namespace rfb {

class RawDecoder : public Decoder {
public:
    static Decoder* create(CMsgReader* reader);
    ~RawDecoder() override = default;

    void readRect(const Rect& r, CMsgHandler* handler) override;

private:
    explicit RawDecoder(CMsgReader* reader) : reader(reader) {}
    CMsgReader* reader;
};

}  // namespace rfb
