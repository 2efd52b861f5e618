#pragma once

namespace settings {
// Registers the style sheet and pictures of the settings windows (once).
void initResources();
}  // namespace settings
