// XML command messages arrive from session peers: whatever the bytes, loading and reading a
// command must stay inside the buffer it was given (libFuzzer hands an exact-size buffer with
// no terminator). The same bytes also check the depth walk that refuses deeply nested texts
// before TinyXML recurses into them: read as a file, TinyXML never builds a tree deeper than
// the walk said (it keeps the children it read even when it then fails), and exactly as deep
// when it succeeds; read as a command, never deeper.
#include "keystone/baselib/WXmlHelper.h"
#include "keystone/baselib/WXmlParser.h"

#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Levels of elements under and including `top`, without recursing.
size_t elementDepth(const TiXmlNode& top) {
    size_t deepest = 0;
    size_t depth = 0;
    const TiXmlNode* n = &top;
    for (;;) {
        if (n->ToElement()) deepest = std::max(deepest, ++depth);
        if (n->FirstChild()) {
            n = n->FirstChild();
            continue;
        }
        for (;;) {
            if (n->ToElement()) --depth;
            if (n == &top) return deepest;
            if (n->NextSibling()) {
                n = n->NextSibling();
                break;
            }
            n = n->Parent();
        }
    }
}

void checkDepthWalk(const char* data, size_t size) {
    std::string text(data, strnlen(data, size));
    text.append(WBASELIB::kTiXmlParsePadding, '\0');
    TiXmlDocument doc;
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const size_t walked = WBASELIB::TiXmlParseDepth(text.c_str(), false);
    const size_t built = elementDepth(doc);
    if (built > walked || (!doc.Error() && built != walked)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT_MAX)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    checkDepthWalk(text, size);
    TiXmlElement command("");
    if (!WXmlParser_LoadCommand(command, text, int(size))) return 0;
    // A command that loads is the first of the elements the walk reads one after another.
    std::string padded(text, strnlen(text, size));
    padded.append(WBASELIB::kTiXmlParsePadding, '\0');
    if (elementDepth(command) > WBASELIB::TiXmlParseDepth(padded.c_str(), true)) abort();
    unsigned short id = 0;
    int seq = 0;
    WXmlParser_GetCommand(&command, id);
    WXmlParser_GetSeqnum(&command, seq);
    WXmlParser_GetVersion(&command);
    for (TiXmlElement* field = command.FirstChildElement(); field; field = field->NextSiblingElement()) {
        const char* name = field->Value();
        char narrow[64];
        wchar_t wide[64];
        int number = 0;
        _GUID guid{};
        WXmlParser_GetFieldValue(&command, name, narrow, int(sizeof narrow));
        WXmlParser_GetFieldValue(&command, name, wide, 64);
        WXmlParser_GetFieldValue(&command, name, number);
        WXmlParser_GetFieldValue(&command, name, guid);
    }
    return 0;
}
