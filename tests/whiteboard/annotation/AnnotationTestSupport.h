// Shared by the screen-annotation tests: whether they run on a display of their own.
#pragma once

#include "XvfbDisplay.h"
#include "support/TestSupport.h"

namespace wbannotationtest {

// True when the tests run on an Xvfb display (Qt's xcb platform), false when offscreen.
bool& HaveDisplay();

}  // namespace wbannotationtest
