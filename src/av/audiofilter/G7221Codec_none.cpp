// The build without a G.722.1 backend: ids 4-7 cannot be created.
#include "av/audiofilter/G7221Codec.h"

namespace WAUDIOFILTER {

bool G7221Available() {
    return false;
}
IAudioEncoder* NewG7221Encoder() {
    return nullptr;
}
IAudioDecoder* NewG7221Decoder() {
    return nullptr;
}

}  // namespace WAUDIOFILTER
