// Runs a Debian program of the peer tests (ImageMagick, djpeg, ffprobe, ffmpeg, python3) to its
// end and hands back its exit status and what it printed.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kvtest {

struct ToolResult {
    bool exited0 = false;
    std::string output;  // standard output and error
};

inline ToolResult runTool(const std::vector<std::string>& argv, const TempDir& dir,
                          std::chrono::seconds limit = std::chrono::seconds(120)) {
    ToolResult r;
    const std::string log = dir.file("tool.log");
    {
        PeerProcess p(argv, log);
        if (!p.started()) return r;
        if (!p.waitExit(limit)) {
            p.stop();
            return r;
        }
        r.exited0 = WIFEXITED(p.status()) && WEXITSTATUS(p.status()) == 0;
    }
    std::ifstream in(log, std::ios::binary);
    r.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

// Writes `bytes` to `path`.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An 8-bit RGB picture as a binary PPM file.
inline void writePpm(const std::string& path, int w, int h, const std::vector<uint8_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << w << " " << h << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(size_t(w) * size_t(h) * 3));
}

// The PSNR in dB that ImageMagick's compare reports for two pictures; -1 when it reports none.
inline double imagemagickPsnr(const std::string& a, const std::string& b, const TempDir& dir) {
    const ToolResult r = runTool({"/usr/bin/compare", "-metric", "PSNR", a, b, "null:"}, dir);
    try {
        if (r.output.rfind("inf", 0) == 0) return 99.0;
        return std::stod(r.output);
    } catch (...) {
        return -1.0;
    }
}

}  // namespace kvtest
