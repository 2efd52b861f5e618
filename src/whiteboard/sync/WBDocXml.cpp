/*
 * Feeds a server text to TinyXML one element at a time and wraps the calls for attributes,
 * children and printing. The reader's constructor copies, pads and depth-checks the text. Each
 * Next then parses from where the previous one stopped, and a failure ends the reading for good.
 */
#include "whiteboard/sync/WBDocXml.h"

#include <tinyxml.h>

#include "keystone/baselib/WXmlHelper.h"

#include <cstring>

namespace wbsync {

XmlReader::XmlReader(const char* text, size_t length, int maxDepth) {
    if (!text) {
        m_failed = true;
        return;
    }
    m_text.assign(text, strnlen(text, length));
    m_end = m_text.size();
    m_text.append(WBASELIB::kTiXmlParsePadding, '\0');
    // A negative maxDepth is tested first, because the cast to size_t would turn it into a huge
    // limit that admits deep nesting.
    m_failed = maxDepth < 0 || WBASELIB::TiXmlParseDepth(m_text.c_str(), true) > size_t(maxDepth);
}

bool XmlReader::Next(TiXmlElement& out) {
    if (m_failed) return false;
    // Without a '<' no element can follow.
    const size_t open = m_text.find('<', m_pos);
    if (open == std::string::npos || open >= m_end) return false;
    // TinyXML aborts the process on a text that ends right after the '<' it starts at.
    if (open + 1 == m_end) {
        m_failed = true;
        return false;
    }
    const char* begin = m_text.c_str() + m_pos;
    const char* rest = out.Parse(begin, nullptr, TIXML_ENCODING_UTF8);
    // A stop beyond m_end means the parser ran into the padding, so the element counts as failed.
    if (!rest || size_t(rest - m_text.c_str()) > m_end) {
        m_failed = true;
        return false;
    }
    m_pos = size_t(rest - m_text.c_str());
    return true;
}

bool IntAttribute(const TiXmlElement& element, const char* name, int& value) {
    return element.QueryIntAttribute(name, &value) == TIXML_SUCCESS;
}

TiXmlElement& AddChild(TiXmlElement& parent, const char* name) {
    return *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

void Print(const TiXmlElement& element, std::string& out) {
    out.clear();
    out << element;
}

}  // namespace wbsync
