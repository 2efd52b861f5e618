// The systematic Reed-Solomon erasure code of the QoS layer over GF(2^8) (GfArith.h).
// A code object for (k, n) holds the n x k encoding matrix G = A x inverse(top k x k of A),
// where row 0 of A is (1, 0, .., 0) and row r >= 1 is alpha^((r-1) x j mod 255) for the
// columns j. The top k rows of G are the identity, so frames 0..k-1 are the data frames
// themselves; row i depends only on k and i, so codes with different n agree on every index
// they share. Failures are written to the QoS log.
//
// A code object is used by one thread at a time (its owner's lock); decoding keeps scratch
// space in it.
#pragma once

#include <cstdint>

struct wfec_parms;

// A code for k data frames and n frames in all, 1 <= k <= n <= 256; null (and the log line
// "Invalid parameters k %d n %d GF_SIZE %d\n") otherwise.
wfec_parms* wfec_new(int k, int n);
void wfec_free(wfec_parms* code);

// Frame `index` of the group whose k data frames of `len` bytes are `src`: index < k copies
// data frame index, k <= index < n computes the repair frame. 0 on success; an index >= n is
// refused with "Invalid index %d (max %d)\n" and -1.
int wfec_encode(wfec_parms* code, const uint8_t* const* src, uint8_t* out, int index, int len);

// Rebuilds the data frames from any k frames with distinct indices: `pkt` holds k buffers of
// `len` bytes and `index` their frame indices. On return pkt[i] holds data frame i and
// index[i] == i (the buffers are reordered, and each missing data frame is written over the
// buffer of a repair frame). 0 on success, -1 (with a log line) for an index >= n or a
// matrix that cannot be inverted (two frames with one index).
int wfec_decode(wfec_parms* code, uint8_t** pkt, int* index, int len);

// The code's k and n, and row i of G (k bytes), for tests and benchmarks.
int wfec_k(const wfec_parms* code);
int wfec_n(const wfec_parms* code);
const uint8_t* wfec_matrix_row(const wfec_parms* code, int i);
