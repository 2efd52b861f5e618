// The in-memory record handed to the capture processor, the encoders and the decoders: what
// goes in, what the callee consumed, where the output goes and how much it wrote.
#pragma once

#include <cstdint>

struct AudioStreamPacket {
    uint8_t* pInData;
    uint32_t dwInLen;   // input bytes
    uint32_t dwInUsed;  // input bytes consumed, set by the callee
    uint8_t* pOutData;
    uint32_t dwOutSize;  // output capacity in bytes
    uint32_t dwOutLen;   // output bytes produced, set by the callee
};
