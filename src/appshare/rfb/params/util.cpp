/*
 * Helpers for C strings in new[] arrays; the copies made here belong to the caller, who releases
 * them with strFree.
 */
#include "appshare/rfb/params/util.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {

char* copyOf(const char* s, size_t length) {
    char* out = new char[length + 1];
    std::memcpy(out, s, length);
    out[length] = 0;
    return out;
}

}  // namespace

char* strDup(const char* s) {
    return s ? copyOf(s, std::strlen(s)) : nullptr;
}

void strFree(char* s) {
    delete[] s;
}

bool strSplit(const char* src, char limiter, char** out1, char** out2, bool fromEnd) {
    // src may be one of these old strings, as when a caller splits off item after item, so they
    // are freed only after the new copies are made.
    char* old1 = out1 ? *out1 : nullptr;
    char* old2 = out2 ? *out2 : nullptr;
    const char* text = src ? src : "";
    const char* at = fromEnd ? std::strrchr(text, limiter) : std::strchr(text, limiter);
    // strchr finds the terminator when asked for 0, and at + 1 would then lie past the end of the
    // string.
    if (limiter == 0) at = nullptr;
    if (at) {
        if (out1) *out1 = copyOf(text, size_t(at - text));
        if (out2) *out2 = strDup(at + 1);
    } else {
        if (out1) *out1 = strDup(src);
        if (out2) *out2 = nullptr;
    }
    strFree(old1);
    strFree(old2);
    return at != nullptr;
}

bool strContains(const char* src, char c) {
    return src && c && std::strchr(src, c) != nullptr;
}

void strCopy(char* dest, const char* src, int destlen) {
    if (destlen <= 0) return;
    if (!src) src = "";
    // With destlen 4, "hello" is cut to "hel" and the terminator takes the fourth byte.
    const size_t n = std::min(std::strlen(src), size_t(destlen - 1));
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

}  // namespace rfb
