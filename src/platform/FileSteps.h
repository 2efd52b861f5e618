// Steps the platform's file writers share: a whole write through short writes and signals,
// and a failure that names its step with the system's reason.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace platform {

// False (errno kept) when the descriptor stops taking bytes before all of them are written.
inline bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Always false; `error` (may be null) becomes "<what>: <reason of errno>".
inline bool failStep(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
