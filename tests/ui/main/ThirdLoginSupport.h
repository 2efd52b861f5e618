// What the sign-in tests' main hands to them: the temporary home and the Xvfb display
// (empty when none could be started).
#pragma once

#include <string>

namespace thirdlogintest {

void setHome(const std::string& path);
void setDisplay(const std::string& name);

}  // namespace thirdlogintest
