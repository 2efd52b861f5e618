// The web-service client's lines in the framework's component log.
#pragma once

namespace kvws {

// Formats like printf and writes one line to the process's component log; writes nothing
// while that log does not exist.
void WebServiceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kvws
