// The widget kit's compiled-in resources: the title-bar images and the kit's style-sheet
// rules, which the application puts into its own style sheet.
#pragma once

#include <QString>

namespace kvuicommon {

// Registers the kit's resources under ":/common/"; calling it again does nothing.
void initResources();

// The kit's style-sheet rules (registers the resources first, so that their images load).
QString styleSheet();

}  // namespace kvuicommon
