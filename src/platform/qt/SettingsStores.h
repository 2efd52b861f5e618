// The Qt settings stores of the client (QSettings opened by organisation and application name:
// "Korvani", "WebUrl", "Share"/"HideWidget") keep their files in the preferences folder,
// "<config home>/korvani/", not loose in the config home. Called once at start, before the
// first store is opened; the files an earlier version left in the config home are taken over.
#pragma once

namespace platform {

void usePreferencesFolder();

}  // namespace platform
