#include "appshare/rfb/Decoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/HextileDecoder.h"
#include "appshare/rfb/RREDecoder.h"
#include "appshare/rfb/RawDecoder.h"
#include "appshare/rfb/encodings.h"

#include <cstdio>

namespace rfb {

namespace {

// Zero-initialised before any dynamic initialiser runs.
Decoder::CreateFn createFns[encodingMax + 1];
int initCount;

}  // namespace

bool Decoder::supported(unsigned int encoding) {
    return encoding <= unsigned(encodingMax) && createFns[encoding];
}

Decoder* Decoder::createDecoder(unsigned int encoding, CMsgReader* reader) {
    if (!supported(encoding)) return nullptr;
    return createFns[encoding](reader);
}

void Decoder::registerDecoder(unsigned int encoding, CreateFn createFn) {
    if (encoding > unsigned(encodingMax))
        throw rdr::Exception("Decoder::registerDecoder: encoding out of range");
    if (createFns[encoding])
        std::fprintf(stderr, "Replacing existing decoder for encoding %s (%d)\n", encodingName(int(encoding)),
                     int(encoding));
    createFns[encoding] = createFn;
}

void Decoder::unregisterDecoder(unsigned int encoding) {
    if (encoding > unsigned(encodingMax))
        throw rdr::Exception("Decoder::unregisterDecoder: encoding out of range");
    createFns[encoding] = nullptr;
}

DecoderInit::DecoderInit() {
    if (initCount++ != 0) return;
    Decoder::registerDecoder(encodingRaw, RawDecoder::create);
    Decoder::registerDecoder(encodingRRE, RREDecoder::create);
    Decoder::registerDecoder(encodingHextile, HextileDecoder::create);
}

}  // namespace rfb
