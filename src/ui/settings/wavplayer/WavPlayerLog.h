// The player's lines for the system log, which on this platform is standard error.
#pragma once

#include <cstdio>
#include <string>

inline void wavPlayerLog(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
