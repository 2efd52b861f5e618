/*
 * Keeps one process-wide table from encoding number to encoder factory. EncoderInit fills it, and
 * SMsgWriter::writeRect asks createEncoder for an encoder when it has none yet for a number.
 */
#include "appshare/rfb/encodings/Encoder.h"

#include "appshare/rfb/encodings/FactoryTable.h"
#include "appshare/rfb/encodings/HextileEncoder.h"
#include "appshare/rfb/encodings/RREEncoder.h"
#include "appshare/rfb/encodings/RawEncoder.h"
#include "appshare/rfb/encodings/TightEncoder.h"
#include "appshare/rfb/encodings/VideoEncoder.h"
#include "appshare/rfb/encodings/ZRLEEncoder.h"

namespace rfb {

namespace {

FactoryTable<Encoder::CreateFn> registry;

}  // namespace

int Encoder::NumCodedRects(Rect&) {
    // The default suits encoders that write one rectangle per call; one that splits its input must
    // override this to report the real number.
    return 1;
}

bool Encoder::supported(unsigned int encoding) {
    return registry.supported(encoding);
}

Encoder* Encoder::createEncoder(unsigned int encoding, SMsgWriter* writer) {
    const CreateFn fn = registry.get(encoding);
    // A number without a factory gives null instead of an exception; SMsgWriter::writeRect turns
    // that into its own error.
    return fn ? fn(writer) : nullptr;
}

void Encoder::registerEncoder(unsigned int encoding, CreateFn createFn) {
    registry.set(encoding, createFn, "Encoder::registerEncoder: encoding out of range", "encoder");
}

void Encoder::unregisterEncoder(unsigned int encoding) {
    registry.clear(encoding, "Encoder::unregisterEncoder: encoding out of range");
}

EncoderInit::EncoderInit() {
    // The counter rises with each construction but only the first finds 0, so the per-unit static
    // objects do not register the same factories again.
    if (registry.inits++ != 0) return;
    Encoder::registerEncoder(encodingRaw, RawEncoder::create);
    Encoder::registerEncoder(encodingRRE, RREEncoder::create);
    Encoder::registerEncoder(encodingHextile, HextileEncoder::create);
    Encoder::registerEncoder(encodingZRLE, ZRLEEncoder::create);
    Encoder::registerEncoder(encodingTight, vncEncodeTight::create);
    Encoder::registerEncoder(encodingVideo, VideoEncoder::create);
}

}  // namespace rfb
