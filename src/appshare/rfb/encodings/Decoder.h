// The decoders of the viewing side, one class per encoding behind this base, and the
// process-wide registry that maps an encoding number (0 ... 255) to a factory. The message
// reader creates one decoder per number on first use and owns it.
//
// Threads: the registry is filled during static initialisation (DecoderInit) and only read
// afterwards; a decoder runs on its connection's thread.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class CMsgHandler;
class CMsgReader;

class Decoder {
public:
    using CreateFn = Decoder* (*)(CMsgReader*);

    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Reads the payload of `r` from the reader's input stream and hands the pixels to
    // `handler`. The reader's stream holds that payload and nothing more.
    virtual void readRect(const Rect& r, CMsgHandler* handler) = 0;

    // The number is at most 255 and has a factory.
    static bool supported(unsigned int encoding);
    // A new decoder (the caller owns it), or none for a number without a factory.
    static Decoder* createDecoder(unsigned int encoding, CMsgReader* reader);
    // Numbers above 255 throw rdr::Exception; replacing a factory is reported on stderr.
    static void registerDecoder(unsigned int encoding, CreateFn createFn);
    static void unregisterDecoder(unsigned int encoding);

protected:
    Decoder() = default;
};

// Registers the decoders of this build the first time one is constructed; see EncoderInit.
class DecoderInit {
public:
    DecoderInit();
};

static DecoderInit decoderInitObj;

}  // namespace rfb
