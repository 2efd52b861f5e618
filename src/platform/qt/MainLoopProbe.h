// The main loop's part of the development probe (platform/Probe.h): each turn of the Qt main
// loop lasts from the moment it wakes from waiting to the moment it waits again, and the probe
// file is written every second. Measured on GLib's main context, the loop Qt runs here.
#pragma once

namespace platform {

// Main thread, once the QApplication exists. Nothing when the probe is off; false when the
// loop is not GLib's (the turns then stay uncounted, the file is written all the same).
bool startMainLoopProbe();

}  // namespace platform
