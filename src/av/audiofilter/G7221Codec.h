// The G.722.1 encoder and decoder of ids 4-7 as the codec table creates them. Without a
// G.722.1 backend in the build the factories answer null and the ids cannot be created.
#pragma once

#include "av/audiofilter/AudioCodec.h"

namespace WAUDIOFILTER {

// True when this build has a G.722.1 backend.
bool G7221Available();
// New, unopened wrappers; null without a backend.
IAudioEncoder* NewG7221Encoder();
IAudioDecoder* NewG7221Decoder();

}  // namespace WAUDIOFILTER
