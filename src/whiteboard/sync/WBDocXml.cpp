#include "whiteboard/sync/WBDocXml.h"

#include <tinyxml.h>

#include <cstring>

namespace wbsync {

namespace {

// Room for the longest UTF-8 sequence TinyXML may step over after the last byte.
constexpr size_t kPadding = 8;

bool StartsWith(const std::string& text, size_t pos, const char* prefix) {
    return text.compare(pos, std::strlen(prefix), prefix) == 0;
}

// Position after `terminator` from `pos` on, or the end.
size_t After(const std::string& text, size_t pos, const char* terminator) {
    const size_t at = text.find(terminator, pos);
    return at == std::string::npos ? text.size() : at + std::strlen(terminator);
}

}  // namespace

int XmlDepth(const std::string& text, int limit) {
    int depth = 0, deepest = 0;
    size_t i = 0;
    while (i < text.size() && deepest <= limit) {
        i = text.find('<', i);
        if (i == std::string::npos) break;
        if (StartsWith(text, i, "<!--")) {
            i = After(text, i + 4, "-->");
        } else if (StartsWith(text, i, "<![CDATA[")) {
            i = After(text, i + 9, "]]>");
        } else if (StartsWith(text, i, "</")) {
            depth = depth > 0 ? depth - 1 : 0;
            i = After(text, i, ">");
        } else if (StartsWith(text, i, "<!") || StartsWith(text, i, "<?")) {
            i = After(text, i, ">");
        } else {
            // An opening tag: one level deeper until its end tag, or none when it closes itself.
            ++depth;
            if (depth > deepest) deepest = depth;
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '"' || c == '\'') {
                    const size_t close = text.find(c, i + 1);
                    i = close == std::string::npos ? text.size() : close;
                } else if (c == '>') {
                    if (text[i - 1] == '/') --depth;
                    ++i;
                    break;
                }
            }
        }
    }
    return deepest;
}

XmlReader::XmlReader(const char* text, size_t length, int maxDepth) {
    if (!text) {
        m_failed = true;
        return;
    }
    m_text.assign(text, strnlen(text, length));
    m_end = m_text.size();
    m_failed = XmlDepth(m_text, maxDepth) > maxDepth;
    m_text.append(kPadding, '\0');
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
