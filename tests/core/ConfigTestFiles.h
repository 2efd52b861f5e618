// File helpers shared by the configuration tests: reading and writing whole files, the
// fixtures of tests/fixtures/config, and the check that programs other than ours (xmllint,
// Python's xml.etree) read what the client wrote.
#pragma once

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace kvtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string configFixture(const std::string& name) {
    return readFile(sourceDir() + "/tests/fixtures/config/" + name);
}

// Runs a program to its end (at most 20 s); true when it exited with status 0.
inline bool runsCleanly(std::vector<std::string> argv, const std::string& logFile) {
    PeerProcess p(std::move(argv), logFile);
    if (!p.started()) return false;
    waitFor([&] { return !p.running(); }, std::chrono::seconds(20));
    const int status = p.stop();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Both readers must accept the file as well-formed XML.
inline void expectReadableByOthers(const std::string& path) {
    const std::string log = path + ".reader.log";
    EXPECT_TRUE(runsCleanly({"/usr/bin/xmllint", "--noout", path}, log)) << path << ": " << readFile(log);
    EXPECT_TRUE(runsCleanly(
        {"/usr/bin/python3", "-c", "import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])", path},
        log))
        << path << ": " << readFile(log);
}

// A "config.xml" that holds the product's "root" besides the user's "Root" has two top-level
// elements, which no XML 1.0 reader accepts as one document: each element is checked as
// well-formed XML on its own, inside a wrapper, with the declaration checked as written.
inline void expectElementsReadableByOthers(const std::string& path) {
    const std::string bytes = readFile(path);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    ASSERT_EQ(bytes.compare(0, declaration.size(), declaration), 0) << path;
    const std::string wrapped = path + ".wrapped";
    writeFile(wrapped, declaration + "<check>\n" + bytes.substr(declaration.size()) + "</check>\n");
    expectReadableByOthers(wrapped);
}

}  // namespace kvtest
