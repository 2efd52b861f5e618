// The contacts pages' compiled-in pictures (":/im/image/skin/im/") and style sheets
// (":/qss/qss/linkmanDetails.qss", ":/qss/qss/MeetingCallDialog.qss", ":/qss/qss/linkmanList.qss").
#pragma once

namespace contacts {

// Registers them; calling it again does nothing.
void initResources();

}  // namespace contacts
