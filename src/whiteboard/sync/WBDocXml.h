// TinyXML as the whiteboard synchronisation uses it: texts from the server read one element
// after another without TinyXML's hazards, integer attributes, and the compact print form
// (`<Tool Sel="1" Zoom="100" />`) that is the wire form.
#pragma once

#include <cstddef>
#include <string>

class TiXmlElement;

namespace wbsync {

// A text from the server, copied up to its first NUL or `length` bytes, then read element by
// element. TinyXML reads up to a terminator and steps over a whole UTF-8 sequence by its
// lead byte, so the copy is followed by zero padding; it recurses once per level of
// nesting, so a text nested deeper than `maxDepth` yields no element at all.
class XmlReader {
public:
    XmlReader(const char* text, size_t length, int maxDepth);
    // Parses the next element into `out` (a fresh element). False when the text is used up
    // or the element does not parse; no element follows after that.
    bool Next(TiXmlElement& out);

private:
    std::string m_text;
    size_t m_end = 0;  // length of the text without the padding
    size_t m_pos = 0;
    bool m_failed = false;
};

// The attribute as a 32-bit decimal; false when it is absent or no number.
bool IntAttribute(const TiXmlElement& element, const char* name, int& value);

// A new child element, owned by the parent.
TiXmlElement& AddChild(TiXmlElement& parent, const char* name);

// The wire form of the element.
void Print(const TiXmlElement& element, std::string& out);

}  // namespace wbsync
