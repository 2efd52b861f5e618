// Reading back a file that the shell or a program it started wrote, in the shell's tests.
#pragma once

#include "support/LogTestFiles.h"

namespace apptest {

// The bytes of a file; empty when it cannot be read.
using logtest::readFile;

}  // namespace apptest
