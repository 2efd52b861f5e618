// The device client's channel of Qt debug lines, which the application's message handler
// writes into the client log.
#pragma once

#include <QLoggingCategory>

namespace T5 {
Q_DECLARE_LOGGING_CATEGORY(lcT5)
}
