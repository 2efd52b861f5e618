// Boolean fields of the XML command messages: an integer "val" of which a reader keeps the
// low 8 bits, and which a writer writes widened ("1" for true).
#pragma once

class TiXmlElement;

// The "val" text of the first child `name` (null when the child or the attribute is missing,
// `out` then unchanged); `out` gets the low 8 bits of its integer.
const char* WXmlParser_GetFieldValue_BOOL(TiXmlElement* command, const char* name, signed char& out);
// Sets "val" on the first existing child `name`; false when there is none.
bool WXmlParser_SetFieldValue_BOOL(TiXmlElement* command, const char* name, signed char value);
// Appends a child `name` with "val".
bool WXmlParser_AddFieldValue_BOOL(TiXmlElement* command, const char* name, signed char value);
