// Typed values stored as the text content of child elements: a value named N under an
// element P is the text of the first child element N of P. The configuration files of the
// conference core and the media settings are read and written with these.
// A null element, name or value makes each function do nothing and return null.
#pragma once

#include <cstddef>

#include "keystone/baselib/WGuid.h"

class TiXmlDocument;
class TiXmlElement;

namespace WBASELIB {

// TinyXML steps over a whole UTF-8 sequence by its lead byte, so a text that ends inside one
// takes it up to three bytes past the terminator: every text it parses gets this many zero
// bytes after its end.
constexpr size_t kTiXmlParsePadding = 8;

// TinyXML's parser recurses once per level of nested elements, so a text nested deeply
// enough overflows the stack. Texts that nest deeper than this are refused before parsing;
// real commands and settings files nest a few levels.
constexpr size_t kTiXmlMaxDepth = 256;

// The deepest level of elements TinyXML's parser reaches in `text` (padded as above), read
// as a document, or, when `asElements`, as one element after another the way repeated calls
// of TiXmlElement::Parse read them (a command is the first of these). It takes TinyXML's own
// reading steps without recursing, so it is exact up to where TinyXML would stop.
size_t TiXmlParseDepth(const char* text, bool asElements);

// Loads the file `path` into `doc` as UTF-8 the way TiXmlDocument::LoadFile does (the text
// up to a NUL byte, every line end made "\n"), but parses a padded copy, so that a file
// ending inside a UTF-8 sequence is not read past its end. False, with the document's error
// set, when the file cannot be opened, nests deeper than kTiXmlMaxDepth or does not parse.
bool TiXmlLoadFile(TiXmlDocument& doc, const char* path);

// The text of the first child node of the first child element `name`; null when there is
// no such element or it is empty.
const char* TiXmlGetValue(TiXmlElement* parent, const char* name);
// The same text copied into `out` when shorter than `size` bytes; otherwise null, nothing copied.
const char* TiXmlGetValue(TiXmlElement* parent, const char* name, char* out, unsigned int size);
// The value of the next sibling element `name` of `element`, for walking lists.
const char* TiXmlGetNextValue(TiXmlElement* element, const char* name);

// Replaces the value of the first child `name` (or adds one); returns that child.
TiXmlElement* TiXmlSetValue(TiXmlElement* parent, const char* name, const char* value);
// Appends a new child `name` holding `value`; returns it.
TiXmlElement* TiXmlAddValue(TiXmlElement* parent, const char* name, const char* value);

// Typed readers; each returns the value text, or null when absent (outputs then untouched).
// Narrow: copies at most size - 1 bytes and terminates.
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, char* out, unsigned int size);
// Wide: UTF-8 into at most `size` characters; null when the conversion gives nothing.
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, wchar_t* out, unsigned int size);
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, int& out);
// GUID: unchanged when the text is not its 38-character form.
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, _GUID& out);
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, double& out);

// Typed writers: Set replaces the first value (or adds one), Add always appends. Wide text is
// written as UTF-8 of at most 1024 bytes (nothing is written when it does not convert),
// integers with "%d", GUIDs in their 38-character form, doubles with three decimals.
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const char* value);
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const wchar_t* value);
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, int value);
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const _GUID& value);
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, double value);
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const char* value);
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const wchar_t* value);
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, int value);
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const _GUID& value);
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, double value);

}  // namespace WBASELIB
