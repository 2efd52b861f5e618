// The encoders of the sharing side, one class per encoding behind this base, and the
// process-wide registry that maps an encoding number (0 ... 255) to a factory. The message
// writer creates one encoder per number on first use and owns it.
//
// Threads: the registry is filled during static initialisation (EncoderInit) and only read
// afterwards; an encoder runs on its connection's thread.
#pragma once

#include "appshare/rfb/pixels/Rect.h"

namespace rfb {

class ImageGetter;
class SMsgWriter;

class Encoder {
public:
    using CreateFn = Encoder* (*)(SMsgWriter*);

    virtual ~Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Writes `r` as one or more rectangles through the writer; false when only the part
    // `*actual` was written.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) = 0;
    // How many rectangles writeRect will write for `r`.
    virtual int NumCodedRects(Rect& r);

    // The number is at most 255 and has a factory.
    static bool supported(unsigned int encoding);
    // A new encoder (the caller owns it), or none for a number without a factory.
    static Encoder* createEncoder(unsigned int encoding, SMsgWriter* writer);
    // Numbers above 255 throw rdr::Exception; replacing a factory is reported on stderr.
    static void registerEncoder(unsigned int encoding, CreateFn createFn);
    static void unregisterEncoder(unsigned int encoding);

protected:
    Encoder() = default;
};

// Registers the encoders of this build the first time one is constructed: every translation
// unit that uses the registry holds one (below), so the registry is complete before another
// unit's static initialisers can reach it.
class EncoderInit {
public:
    EncoderInit();
};

static EncoderInit encoderInitObj;

}  // namespace rfb
