// Small string helpers of the RFB code. Every array they hand out is new and belongs to the
// caller, who frees it with strFree.
#pragma once

namespace rfb {

// A new copy of `s`; none for none.
char* strDup(const char* s);
// Frees an array from strDup or the helpers below (none is fine).
void strFree(char* s);

// Splits `src` at the first (or, with `fromEnd`, the last) `limiter`: `*out1` gets a copy of
// the text before it and `*out2` of the text after it, and the result is true. Without one,
// `*out1` gets a copy of the whole text, `*out2` none, and the result is false. Either output
// may be absent; what they held on entry is freed after the copies are made, so `src` may be
// the old value of one of them.
bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd = false);

// True when `c` occurs in `src`.
bool strContains(const char* src, char c);

// Copies at most `destlen` - 1 characters and always terminates; none gives "".
void strCopy(char* dest, const char* src, int destlen);

}  // namespace rfb
