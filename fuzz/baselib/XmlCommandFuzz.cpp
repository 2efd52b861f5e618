// XML command messages arrive from session peers: whatever the bytes, loading and reading a
// command must stay inside the buffer it was given (libFuzzer hands an exact-size buffer with
// no terminator).
#include "keystone/baselib/WXmlParser.h"

#include <tinyxml.h>

#include <climits>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(INT_MAX)) return 0;
    TiXmlElement command("");
    if (!WXmlParser_LoadCommand(command, reinterpret_cast<const char*>(data), int(size))) return 0;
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
