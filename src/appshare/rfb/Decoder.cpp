/*
 * Maps encoding numbers to the functions that create decoders, in one table shared by all callers.
 * Constructing a DecoderInit fills it; CMsgReader then asks supported and createDecoder when a
 * rectangle's encoding has no decoder yet, and owns the object it gets. CopyRect gets no entry
 * here, since CMsgReader reads it without a decoder.
 */
#include "appshare/rfb/Decoder.h"

#include "appshare/rfb/FactoryTable.h"
#include "appshare/rfb/HextileDecoder.h"
#include "appshare/rfb/RREDecoder.h"
#include "appshare/rfb/RawDecoder.h"
#include "appshare/rfb/TightDecoder.h"
#include "appshare/rfb/VideoEncoder.h"
#include "appshare/rfb/ZRLEDecoder.h"

namespace rfb {

namespace {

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
    // The count lets only the first object register, so later ones do not overwrite an entry that
    // was replaced or cleared in between.
    if (registry.inits++ != 0) return;
    Decoder::registerDecoder(encodingRaw, RawDecoder::create);
    Decoder::registerDecoder(encodingRRE, RREDecoder::create);
    Decoder::registerDecoder(encodingHextile, HextileDecoder::create);
    Decoder::registerDecoder(encodingZRLE, ZRLEDecoder::create);
    Decoder::registerDecoder(encodingTight, vncDecodeTight::create);
    Decoder::registerDecoder(encodingVideo, VideoDecoder::create);
}

}  // namespace rfb
