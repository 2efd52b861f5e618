// Mixing of PCM buffers with saturation. 16-bit results are limited to -32767..32767 (never
// -32768, so that every mixed value can be negated), 8-bit results to -127..127.
// Pure functions on caller buffers; any thread.
#pragma once

#include <cstdint>

// a[i] := a[i] + b[i].
void WAudio_Mix16(int16_t* a, const int16_t* b, int n);
// out[i] := a[i] + b[i].
void WAudio_Mix16_2(const int16_t* a, const int16_t* b, int16_t* out, int n);
// out[i] := a[i] - b[i].
void WAudio_NegMix16(const int16_t* a, const int16_t* b, int16_t* out, int n);
// Bytes taken as signed: a[i] := a[i] + b[i].
void WAudio_Mix8(uint8_t* a, const uint8_t* b, int n);
// out[i] := acc[i] + s[i], without limit.
void WAudio_Mix32(const int32_t* acc, const int16_t* s, int32_t* out, int n);
// out[i] := acc[i] - s[i], without limit.
void WAudio_NegMix32(const int32_t* acc, const int16_t* s, int32_t* out, int n);
// Limiter from 32-bit sums to 16-bit samples. `gain` (units of 1/4096, at most 4095) drops at
// once so that a value that would reach 32768 comes out as 32767, and climbs back by 1/32 of
// the distance to 4095 after every value. The final gain is stored back.
void WAudio_Mix32to16(const int32_t* acc, int16_t* out, int n, uint32_t& gain);
