// File and clock helpers of the log tests, shared by the base library's levelled log tests
// and the framework's log tests; they depend on neither library.
#pragma once

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace logtest {

// Microseconds since the epoch of a wall-clock time in the local zone, daylight saving as the
// zone has it on that day.
inline int64_t localWallUs(int year, int month, int day, int hour, int minute, int second) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return int64_t(mktime(&t)) * 1000000;
}

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace logtest
