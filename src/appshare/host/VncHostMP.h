// The sharing host component and its settings record.
#pragma once

#include "appshare/host/IVncHostMP.h"

// Zeros, then the defaults; a null pointer does nothing. Remote input and clipboard text
// from viewers are off: the meeting window has no way to grant control of the desktop.
void VNCHost_GetDefaultConfig(VNCHostConfig* config);
