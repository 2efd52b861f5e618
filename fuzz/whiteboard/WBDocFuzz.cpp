// The document side's handlers over any path and XML: the first byte picks the handler
// (fetched document, insert, modify, delete), the rest is the path, a NUL, and the XML (the
// document for the first). Strings are NUL-terminated copies, as the codec hands them over;
// the fetched document is given with its exact length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "WBFuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static CWBDocSync* sync = new CWBDocSync();
    wbfuzz::Engine engine(*sync);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t nul = rest.find('\0');
    const std::string path = rest.substr(0, nul);
    const bool hasXml = nul != std::string::npos;
    const std::string xml = hasXml ? rest.substr(nul + 1) : std::string();
    switch (data[0] & 3) {
        case 0:
            sync->OnGetDocRep(rest.c_str(), uint32_t(rest.size()));
            break;
        case 1:
            sync->OnInsertDocNode(2, 0, path.empty() ? nullptr : path.c_str(), nullptr, hasXml ? xml.c_str() : nullptr);
            break;
        case 2:
            sync->OnModifyDocNode(path.c_str(), hasXml ? xml.c_str() : nullptr);
            break;
        case 3:
            sync->OnDelDocNode(path.c_str());
            break;
    }
    engine.Check();
    return 0;
}
