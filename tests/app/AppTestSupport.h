// Reading back a file that the shell or a program it started wrote, in the shell's tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace apptest {

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace apptest
