// Reads back what the framework wrote into its levelled "Keystone" log: the files below a
// module folder's "log/<date>/", unscrambled, each line without its header and with "\n" in
// place of its CR LF. Lines are written by the logger's thread, so readers wait for them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

#include "keystone/baselib/PNLogTypes.h"

namespace fwlog {

// Every line of the logger `name`'s files below `moduleDir`, oldest file first.
inline std::vector<std::string> LoggerLines(const std::string& moduleDir, const std::string& name,
                                            uint8_t key = Plenova::kDefaultLogScrambleKey) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path root = fs::path(moduleDir) / "log";
    if (!fs::exists(root, ec)) return {};
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string file = it->path().filename().string();
        if (it->is_regular_file() && file.rfind(name + "-", 0) == 0) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> lines;
    for (const std::string& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        for (char& ch : text) ch = static_cast<char>(static_cast<uint8_t>(ch) ^ key);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) break;
            const std::string line = text.substr(start, end - start);
            const size_t body = line.find("] ");
            lines.push_back((body == std::string::npos ? line : line.substr(body + 2)) + "\n");
            start = end + 2;
        }
    }
    return lines;
}

// The framework's own start and release lines among them.
inline std::vector<std::string> FrameworkLines(const std::string& moduleDir) {
    std::vector<std::string> out;
    for (const std::string& line : LoggerLines(moduleDir, "Keystone"))
        for (const char* prefix : {"InitFrameWork::", "ReleaseFrameWork::", "TryLoadComponentDll"})
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

// FrameworkLines once at least `count` are there, or after two seconds.
inline std::vector<std::string> WaitForFrameworkLines(const std::string& moduleDir, size_t count) {
    std::vector<std::string> lines;
    kvtest::waitFor(
        [&] {
            lines = FrameworkLines(moduleDir);
            return lines.size() >= count;
        },
        std::chrono::seconds(2), std::chrono::milliseconds(10));
    return lines;
}

}  // namespace fwlog
