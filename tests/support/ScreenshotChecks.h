// Every check of a screenshot test, for a window or a part of one that a test has grabbed.
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// The reports of blankButtons, cutTexts, elidedWithRoom, laidOutside and defaultTitles on
// `window`, one per line; "" when every check passes.
std::string screenshotFaults(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
