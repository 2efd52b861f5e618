// The G.722.1 frame functions a backend provides: 16 kHz frames of 320 samples (640 bytes) in,
// bit rate / 50 bits out. No backend can be installed here, so these are declared and not
// defined; a build configured with KV_G7221_BACKEND (a library defining them) compiles the
// wrappers of ids 4-7 against it.
#pragma once

#include <cstdint>

struct G7221FixedEncoderState;
struct G7221FixedDecoderState;

extern "C" {

void G7221Fixed_init();
// A state with the bit rate (8000, 12000, 24000 or 32000) and a zeroed history; null on failure.
G7221FixedEncoderState* G7221Fixed_CreateEncoder(int bitRate);
// Encodes 640 bytes of PCM into bit rate / 400 bytes; answers those bytes, 0 unless bytes is 640.
int G7221Fixed_Encode(G7221FixedEncoderState* state, int16_t* pcm, int bytes, uint8_t* out);
void G7221Fixed_DestroyEncoder(G7221FixedEncoderState* state);
G7221FixedDecoderState* G7221Fixed_CreateDecoder(int bitRate);
// Decodes one frame of bit rate / 400 bytes into 320 samples; answers 640, or 0 for any other size.
int G7221Fixed_Decode(G7221FixedDecoderState* state, uint8_t* frame, int bytes, int16_t* pcm);
void G7221Fixed_DestroyDecoder(G7221FixedDecoderState* state);

}  // extern "C"
