// XML command messages: one element "cmd" per message with the attributes "id" (command id),
// "ver" (version text) and "seq" (sequence number), and one child element per field carrying
// its value in the attribute "val". Serialised with TinyXML's compact stream printing.
// Every function works only on the element given; callers serialise access to a document.
// A null element or null field name makes each function return null, 0 or false untouched.
#pragma once

#include "keystone/baselib/WGuid.h"

class TiXmlElement;

// Parses the first `length` bytes of `text` (NUL termination not needed; an embedded NUL
// ends the text) into `command` as UTF-8. Non-zero when it parsed and the root is "cmd".
int WXmlParser_LoadCommand(TiXmlElement& command, const char* text, int length);

// "id": the attribute text (null when absent, `id` then untouched); `id` gets its low 16 bits.
const char* WXmlParser_GetCommand(TiXmlElement* command, unsigned short& id);
bool WXmlParser_SetCommand(TiXmlElement* command, unsigned short id);

// "ver": written and read as is.
const char* WXmlParser_GetVersion(TiXmlElement* command);
bool WXmlParser_SetVersion(TiXmlElement* command, const char* version);

// "seq": a signed 32-bit decimal; `seq` untouched when absent.
const char* WXmlParser_GetSeqnum(TiXmlElement* command, int& seq);
bool WXmlParser_SetSeqnum(TiXmlElement* command, int seq);

// Readers of the first child named `name`; each returns its "val" text or null.
// Narrow: copies into `buffer` (size in bytes) only when the text is shorter than `size`;
// a null buffer returns the text without copying.
const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, char* buffer, int size);
// Wide: UTF-8 converted into at most `size` characters; null when that gives nothing.
const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, wchar_t* buffer, int size);
// Integer: decimal; a child without "val" stores 0 and returns null.
const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, int& value);
// GUID: the 38-character text form; another length leaves `guid` unchanged.
const char* WXmlParser_GetFieldValue(TiXmlElement* command, const char* name, _GUID& guid);

// Set "val" on the first child named `name`; false (and nothing added) when there is none.
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const char* value);
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const wchar_t* value);
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, int value);
bool WXmlParser_SetFieldValue(TiXmlElement* command, const char* name, const _GUID& value);

// Append a new child named `name` with "val"; false when a conversion fails (the child then
// stays, without "val") or the child cannot be inserted.
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const char* value);
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const wchar_t* value);
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, int value);
bool WXmlParser_AddFieldValue(TiXmlElement* command, const char* name, const _GUID& value);
