/*
 * Keeps one process-wide table from encoding number to decoder factory. DecoderInit fills it, and
 * createDecoder looks a number up and calls its factory with the reader.
 */
#include "appshare/rfb/encodings/Decoder.h"

#include "appshare/rfb/encodings/FactoryTable.h"
#include "appshare/rfb/encodings/HextileDecoder.h"
#include "appshare/rfb/encodings/RREDecoder.h"
#include "appshare/rfb/encodings/RawDecoder.h"
#include "appshare/rfb/encodings/TightDecoder.h"
#include "appshare/rfb/encodings/VideoEncoder.h"
#include "appshare/rfb/encodings/ZRLEDecoder.h"

namespace rfb {

namespace {

// The static object in Decoder.h is defined earlier in this unit and registers into this table, so
// the table must not depend on a constructor run at startup, which would come too late.
FactoryTable<Decoder::CreateFn> registry;

}  // namespace

bool Decoder::supported(unsigned int encoding) {
    return registry.supported(encoding);
}

Decoder* Decoder::createDecoder(unsigned int encoding, CMsgReader* reader) {
    const CreateFn fn = registry.get(encoding);
    return fn ? fn(reader) : nullptr;
}

void Decoder::registerDecoder(unsigned int encoding, CreateFn createFn) {
    registry.set(encoding, createFn, "Decoder::registerDecoder: encoding out of range", "decoder");
}

void Decoder::unregisterDecoder(unsigned int encoding) {
    registry.clear(encoding, "Decoder::unregisterDecoder: encoding out of range");
}

DecoderInit::DecoderInit() {
    // Each unit that includes the header constructs a DecoderInit; only the first sees 0 and
    // registers. Repeating it would report every factory as replaced.
    if (registry.inits++ != 0) return;
    Decoder::registerDecoder(encodingRaw, RawDecoder::create);
    Decoder::registerDecoder(encodingRRE, RREDecoder::create);
    Decoder::registerDecoder(encodingHextile, HextileDecoder::create);
    Decoder::registerDecoder(encodingZRLE, ZRLEDecoder::create);
    Decoder::registerDecoder(encodingTight, vncDecodeTight::create);
    Decoder::registerDecoder(encodingVideo, VideoDecoder::create);
}

}  // namespace rfb
