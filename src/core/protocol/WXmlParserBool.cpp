/*
 * Passes one-byte flags through the integer field functions of WXmlParser, narrowing on read and
 * widening on write.
 */
#include "core/protocol/WXmlParserBool.h"

#include "keystone/baselib/WXmlParser.h"

#include <tinyxml.h>

const char* WXmlParser_GetFieldValue_BOOL(TiXmlElement* command, const char* name, signed char& out) {
    if (!command || !name) return nullptr;
    TiXmlElement* field = command->FirstChildElement(name);
    if (!field || !field->Attribute("val")) return nullptr;
    int value = 0;
    const char* text = WXmlParser_GetFieldValue(command, name, value);
    // Only the low byte survives: 257 is stored as 1, but 256 as 0.
    if (text) out = static_cast<signed char>(value & 0xFF);
    return text;
}

bool WXmlParser_SetFieldValue_BOOL(TiXmlElement* command, const char* name, signed char value) {
    return WXmlParser_SetFieldValue(command, name, int(value));
}

bool WXmlParser_AddFieldValue_BOOL(TiXmlElement* command, const char* name, signed char value) {
    // The cast keeps the sign, so -1 is handed on as -1, not 255.
    return WXmlParser_AddFieldValue(command, name, int(value));
}
