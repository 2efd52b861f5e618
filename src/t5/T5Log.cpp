/*
 * Defines the Qt logging category used for the client's debug lines.
 */
#include "t5/T5Log.h"

namespace T5 {
Q_LOGGING_CATEGORY(lcT5, "t5")
}
