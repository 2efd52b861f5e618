/*
 * Keeps the table from encoding number to encoder factory for the sending side. The first
 * EncoderInit fills it, and createEncoder looks a factory up and calls it with the message writer
 * the new encoder will use. Lookups answer false or null for a number outside the table, while
 * changes to the table throw.
 */
#include "appshare/rfb/Encoder.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/HextileEncoder.h"
#include "appshare/rfb/RREEncoder.h"
#include "appshare/rfb/RawEncoder.h"
#include "appshare/rfb/encodings.h"

#include <cstdio>

namespace rfb {

namespace {

// Zero-initialised before any dynamic initialiser runs.
Encoder::CreateFn createFns[encodingMax + 1];
int initCount;

}  // namespace

int Encoder::NumCodedRects(Rect&) {
    return 1;
}

bool Encoder::supported(unsigned int encoding) {
    // The range test must come first, as it guards the index. A negative number passed as unsigned
    // becomes a very large one and is refused here too.
    return encoding <= unsigned(encodingMax) && createFns[encoding];
}

Encoder* Encoder::createEncoder(unsigned int encoding, SMsgWriter* writer) {
    if (!supported(encoding)) return nullptr;
    return createFns[encoding](writer);
}

void Encoder::registerEncoder(unsigned int encoding, CreateFn createFn) {
    if (encoding > unsigned(encodingMax))
        throw rdr::Exception("Encoder::registerEncoder: encoding out of range");
    // A second registration is reported but still takes effect: the last one wins.
    if (createFns[encoding])
        std::fprintf(stderr, "Replacing existing encoder for encoding %s (%d)\n", encodingName(int(encoding)),
                     int(encoding));
    createFns[encoding] = createFn;
}

void Encoder::unregisterEncoder(unsigned int encoding) {
    if (encoding > unsigned(encodingMax))
        throw rdr::Exception("Encoder::unregisterEncoder: encoding out of range");
    createFns[encoding] = nullptr;
}

EncoderInit::EncoderInit() {
    if (initCount++ != 0) return;
    Encoder::registerEncoder(encodingRaw, RawEncoder::create);
    Encoder::registerEncoder(encodingRRE, RREEncoder::create);
    Encoder::registerEncoder(encodingHextile, HextileEncoder::create);
}

}  // namespace rfb
