// The table behind the encoder and the decoder registries: one factory per encoding number
// 0 ... 255. A table is a namespace-scope static without a constructor, so it is zero before
// any static initialiser runs.
#pragma once

#include "appshare/rdr/Exception.h"
#include "appshare/rfb/encodings/encodings.h"

#include <cstdio>

namespace rfb {

template <class Fn>
struct FactoryTable {
    bool supported(unsigned int encoding) const { return encoding <= unsigned(encodingMax) && fns[encoding]; }
    Fn get(unsigned int encoding) const { return supported(encoding) ? fns[encoding] : nullptr; }
    // `outOfRange` is thrown for a number above 255; replacing a factory is reported on stderr
    // as "Replacing existing <kind> for encoding <name> (<number>)".
    void set(unsigned int encoding, Fn fn, const char* outOfRange, const char* kind) {
        if (encoding > unsigned(encodingMax)) throw rdr::Exception(outOfRange);
        if (fns[encoding])
            std::fprintf(stderr, "Replacing existing %s for encoding %s (%d)\n", kind,
                         encodingName(int(encoding)), int(encoding));
        fns[encoding] = fn;
    }
    void clear(unsigned int encoding, const char* outOfRange) {
        if (encoding > unsigned(encodingMax)) throw rdr::Exception(outOfRange);
        fns[encoding] = nullptr;
    }

    Fn fns[encodingMax + 1];
    // Init objects made so far: only the first registers.
    int inits;
};

}  // namespace rfb
