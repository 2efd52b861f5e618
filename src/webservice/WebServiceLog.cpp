#include "webservice/WebServiceLog.h"

#include <cstdarg>

namespace kvws {

void WebServiceLog(const char* format, ...) {
    // TODO: write to the framework's component log once it exists in the tree.
    va_list args;
    va_start(args, format);
    va_end(args);
}

}  // namespace kvws
