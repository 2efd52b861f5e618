// A private folder for the fuzz targets that read and write files: made once under the
// temporary folder, emptied before every input, removed when the process ends.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Paths.h"

namespace fuzzfiles {

class ScratchDir {
public:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern + "/";
    }
    ~ScratchDir() {
        Clear();
        rmdir(path_.c_str());
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder, ending in "/".
    const std::string& path() const { return path_; }

    // Removes every file the last input left (the targets make no sub-folders).
    void Clear() {
        if (DIR* dir = opendir(path_.c_str())) {
            while (dirent* e = readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") unlink((path_ + name).c_str());
            }
            closedir(dir);
        }
    }

    void Write(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((path_ + name).c_str(), "wb");
        if (!f) std::abort();
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
        std::fclose(f);
    }

    // The whole file, or false when there is none.
    bool Read(const std::string& name, std::string& out) const {
        FILE* f = std::fopen((path_ + name).c_str(), "rb");
        if (!f) return false;
        out.clear();
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
        std::fclose(f);
        return true;
    }

private:
    std::string path_;
};

// Cleared and removed at exit, so that no input's files outlive the run.
inline ScratchDir& Scratch() {
    static ScratchDir dir;
    return dir;
}

// The scratch folder, also standing in for the home folder, so that defaults naming the
// data folder never point into a real one.
inline ScratchDir& ScratchHome() {
    static ScratchDir& dir = []() -> ScratchDir& {
        platform::setHomeDirOverride(Scratch().path());
        return Scratch();
    }();
    return dir;
}

}  // namespace fuzzfiles
