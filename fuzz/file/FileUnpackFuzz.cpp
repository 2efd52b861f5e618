// Any bytes as a packed sub-file: DecryptFile unpacks them (at most 1 MiB) or refuses them,
// and never reports success for a stream that did not end well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "file/filemp/FileTaskThread.h"

namespace {

// One folder per process for the two files of every run.
const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz_file_unpack.XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source = Folder() + "/in.gz", target = Folder() + "/out";
    FILE* f = std::fopen(source.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::wstring src(source.begin(), source.end()), dst(target.begin(), target.end());
    const int64_t n = DecryptFile(src.c_str(), dst.c_str(), 1 << 20, nullptr);
    if (n > (1 << 20)) std::abort();
    return 0;
}
