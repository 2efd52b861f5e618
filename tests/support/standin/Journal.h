// The record of every call a stand-in window or service received, in order, for the tests
// that check what the shell asks of its windows. Each call also goes to the client log as a
// debug line "stand-in: <call>". Main thread only.
#pragma once

#include <string>
#include <vector>

namespace standin {

class Journal {
public:
    static void record(const std::string& call);
    static const std::vector<std::string>& calls();
    static void clear();
};

}  // namespace standin
