// The per-user base folders of the XDG layout: configuration, data and state. Each comes from its
// environment variable when that holds an absolute path (a relative one is ignored, as the
// layout requires), else from the home folder. Tests point the configuration folder at a
// temporary one through the override.
#pragma once

#include <string>

namespace platform {

// $XDG_CONFIG_HOME, else "<home>/.config"; without a trailing "/".
std::string configHomeDir();

// $XDG_DATA_HOME, else "<home>/.local/share"; without a trailing "/".
std::string dataHomeDir();

// $XDG_STATE_HOME, else "<home>/.local/state"; without a trailing "/".
std::string stateHomeDir();

// An empty text restores the environment's answer.
void setConfigHomeOverride(const std::string& dir);

}  // namespace platform
