/*
 * Reads and writes typed values as the text of child elements, and loads XML files only after
 * checking how deep they nest. The depth check walks the padded text with TinyXML's own reading
 * steps, keeping open elements on a heap-held stack, so the recursive parser starts only on a text
 * that has passed. On the value side, writers turn a value into text first and then go through
 * TiXmlSetValue or TiXmlAddValue, while readers look the text up with TiXmlGetValue and convert
 * it. Returned text and elements belong to the document, so they last only as long as their node
 * does.
 */
#include "keystone/baselib/WXmlHelper.h"

#include "keystone/baselib/WStringConvert.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace WBASELIB {

namespace {

// Has to match the encoding given to doc.Parse below: it decides how many bytes one reading step
// takes.
constexpr TiXmlEncoding kUtf8 = TIXML_ENCODING_UTF8;

// TinyXML's reading steps are protected members of its base class; this class only opens
// them and is never made.
struct TiXmlSteps : TiXmlBase {
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// A start tag as TiXmlElement::Parse reads it, from its '<': the position after it, or null
// where TinyXML stops with an error.
const char* readStartTag(const char* p, std::string& name, bool& empty) {
    p = TiXmlSteps::SkipWhiteSpace(p + 1, kUtf8);
    // At the end of the text TinyXML's ReadName asserts; its callers keep such texts from it.
    if (!p || !*p) return nullptr;
    // Null when no name starts here, which also rejects a comment or an end tag met where a start
    // tag is needed.
    p = TiXmlSteps::ReadName(p, &name, kUtf8);
    if (!p || !*p) return nullptr;
    for (;;) {
        p = TiXmlSteps::SkipWhiteSpace(p, kUtf8);
        if (!p || !*p) return nullptr;
        if (*p == '/') {
            empty = true;
            return p[1] == '>' ? p + 2 : nullptr;
        }
        if (*p == '>') {
            empty = false;
            return p + 1;
        }
        // The attribute is parsed only to move past it, quotes included, and is then dropped. In
        // <a b="x>y"> the first '>' belongs to the value and must not end the tag.
        TiXmlAttribute attribute;
        p = static_cast<TiXmlBase&>(attribute).Parse(p, nullptr, kUtf8);
        if (!p || !*p) return nullptr;
    }
}

// A node that holds no elements (text, comment, declaration, anything TinyXML does not
// know), read by its own class.
const char* readLeaf(TiXmlNode& node, const char* p) {
    return static_cast<TiXmlBase&>(node).Parse(p, nullptr, kUtf8);
}

}  // namespace

// The loop of TiXmlElement::ReadValue and TiXmlDocument::Parse with the recursion into child
// elements replaced by a stack of the open elements' names.
size_t TiXmlParseDepth(const char* p, bool asElements) {
    if (!p) return 0;
    // Names of the elements whose end tag is still to come, innermost last; the size is the
    // current depth.
    std::vector<std::string> open;
    // TiXmlElement::Parse is itself the first level, whatever the text.
    size_t deepest = asElements ? 1 : 0;
    // Reads a start tag and opens its element unless it closes itself. For <a><b/><c></c></a>, a
    // counts 0 + 1 and is pushed, b counts 1 + 1 but is not pushed, and c again counts 1 + 1, so
    // the result is 2.
    auto enter = [&](const char* at) -> const char* {
        std::string name;
        bool empty = false;
        // TinyXML has recursed into the element once it reads its tag.
        deepest = std::max(deepest, open.size() + 1);
        const char* next = readStartTag(at, name, empty);
        if (next && !empty) open.push_back(name);
        return next;
    };
    for (;;) {
        const char* withSpace = p;
        p = TiXmlSteps::SkipWhiteSpace(p, kUtf8);
        if (!p || !*p) return deepest;
        if (asElements && open.empty()) {
            // The next element, read by TiXmlElement::Parse itself ('<' may be followed by
            // white space there); anything else makes it fail.
            if (*p != '<') return deepest;
            p = enter(p);
        } else if (*p != '<') {
            // A document stops at text outside its elements.
            if (open.empty()) return deepest;
            TiXmlText text("");
            p = readLeaf(text, TiXmlBase::IsWhiteSpaceCondensed() ? p : withSpace);
        } else if (!open.empty() && TiXmlSteps::StringEqual(p, "</", false, kUtf8)) {
            // StringEqual compares only a prefix, so with "a" open, "</ab>" passes the first test;
            // the check for '>' after the name then stops it at 'b'.
            const std::string endTag = "</" + open.back();
            if (!TiXmlSteps::StringEqual(p, endTag.c_str(), false, kUtf8)) return deepest;
            p = TiXmlSteps::SkipWhiteSpace(p + endTag.size(), kUtf8);
            if (!p || *p != '>') return deepest;
            ++p;
            open.pop_back();
        } else if (TiXmlSteps::StringEqual(p, "<?xml", true, kUtf8)) {
            TiXmlDeclaration declaration;
            p = readLeaf(declaration, p);
        } else if (TiXmlSteps::StringEqual(p, "<!--", false, kUtf8)) {
            TiXmlComment comment;
            p = readLeaf(comment, p);
        } else if (TiXmlSteps::StringEqual(p, "<![CDATA[", false, kUtf8)) {
            // A CDATA section runs to its "]]>", so tags written inside it add no level.
            TiXmlText cdata("");
            cdata.SetCDATA(true);
            p = readLeaf(cdata, p);
        } else if (!TiXmlSteps::StringEqual(p, "<!", false, kUtf8) &&
                   (TiXmlSteps::IsAlpha(static_cast<unsigned char>(p[1]), kUtf8) || p[1] == '_')) {
            // Inside an open element or a document the name must follow '<' directly: "< a>" goes
            // to the unknown branch below and adds no level.
            p = enter(p);
        } else {
            TiXmlUnknown unknown;
            p = readLeaf(unknown, p);
        }
        // A piece that cannot be read to its end stops the walk; the depth reached so far still
        // counts.
        if (!p) return deepest;
    }
}

// The document is emptied first, so a failed open or a refused depth leaves it without nodes. A
// null path returns before an error is set.
bool TiXmlLoadFile(TiXmlDocument& doc, const char* path) {
    doc.Clear();
    if (!path) return false;
    // TinyXML keeps a document's file name as its value, and SaveFile() without a name writes
    // there.
    doc.SetValue(path);
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        doc.SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
        return false;
    }
    std::string raw;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) raw.append(buffer, n);
    std::fclose(file);
    std::string text;
    text.reserve(raw.size() + kTiXmlParsePadding);
    // "a\r\nb\rc" becomes "a\nb\nc": the '\n' after a '\r' is skipped, and a lone '\r' still gives
    // one line end. The text never grows, so the reserve above is enough.
    for (size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
        if (raw[i] != '\r') {
            text += raw[i];
            continue;
        }
        text += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    // The zeros are part of the string, since c_str() alone promises just one. A text ending in
    // the lead byte of a three-byte sequence is stepped over to two bytes past the first zero,
    // still inside the padding.
    text.append(kTiXmlParsePadding, '\0');
    // Must come before Parse, which recurses as it goes. A depth of 256 is accepted, 257 refused.
    if (TiXmlParseDepth(text.c_str(), false) > kTiXmlMaxDepth) {
        doc.SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UTF8);
        return false;
    }
    // Parse clears earlier errors, so Error() speaks of this text only. An empty file is an error
    // to TinyXML and gives false.
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

namespace {

// Takes the first child whatever its kind: <n><!--x-->5</n> yields "x", and a child element yields
// its tag name.
const char* valueOf(TiXmlElement* element) {
    if (!element) return nullptr;
    TiXmlNode* node = element->FirstChild();
    return node ? node->Value() : nullptr;
}

// Text forms of the typed writers; false when the value has none.
struct ValueText {
    char text[1025];
};

bool toText(const char* value, const char** out, ValueText&) {
    *out = value;
    return value != nullptr;
}

bool toText(const wchar_t* value, const char** out, ValueText& buffer) {
    if (!value || ConvertUnicodeToUtf8(value, buffer.text, 1024) == 0) return false;
    // Ends a result that fills all 1024 bytes. The buffer is not zeroed, so a shorter one relies
    // on the conversion's own terminator.
    buffer.text[1024] = '\0';
    *out = buffer.text;
    return true;
}

bool toText(int value, const char** out, ValueText& buffer) {
    snprintf(buffer.text, sizeof buffer.text, "%d", value);
    *out = buffer.text;
    return true;
}

bool toText(const _GUID& value, const char** out, ValueText& buffer) {
    if (StringFromGUID2(value, buffer.text, int(sizeof buffer.text)) != 38) return false;
    *out = buffer.text;
    return true;
}

bool toText(double value, const char** out, ValueText& buffer) {
    // Rounds to three decimals: 0.0004 is stored as "0.000" and reads back as 0. Even the largest
    // double needs only about 314 characters.
    snprintf(buffer.text, sizeof buffer.text, "%.3f", value);
    *out = buffer.text;
    return true;
}

// The text is made before the tree is touched, so a value without a text form changes nothing. The
// buffer may die on return because TinyXML copies the text. A toText overload for another type has
// to stand above these templates to be found.
template <typename T>
TiXmlElement* setTyped(TiXmlElement* parent, const char* name, const T& value) {
    if (!parent || !name) return nullptr;
    ValueText buffer;
    const char* text = nullptr;
    if (!toText(value, &text, buffer)) return nullptr;
    return TiXmlSetValue(parent, name, text);
}

template <typename T>
TiXmlElement* addTyped(TiXmlElement* parent, const char* name, const T& value) {
    if (!parent || !name) return nullptr;
    ValueText buffer;
    const char* text = nullptr;
    if (!toText(value, &text, buffer)) return nullptr;
    return TiXmlAddValue(parent, name, text);
}

}  // namespace

const char* TiXmlGetValue(TiXmlElement* parent, const char* name) {
    if (!parent || !name) return nullptr;
    return valueOf(parent->FirstChildElement(name));
}

// Never truncates: with a size of 4, "abc" fits with its terminator and "abcd" is refused.
const char* TiXmlGetValue(TiXmlElement* parent, const char* name, char* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out) return nullptr;
    size_t length = strlen(text);
    if (length >= size) return nullptr;
    memcpy(out, text, length + 1);
    return out;
}

// Gives the text, not the sibling, so a caller walking a list has to advance `element` itself.
const char* TiXmlGetNextValue(TiXmlElement* element, const char* name) {
    if (!element || !name) return nullptr;
    return valueOf(element->NextSiblingElement(name));
}

TiXmlElement* TiXmlSetValue(TiXmlElement* parent, const char* name, const char* value) {
    if (!parent || !name || !value) return nullptr;
    TiXmlElement* child = parent->FirstChildElement(name);
    if (!child) return TiXmlAddValue(parent, name, value);
    // A leading text node is rewritten in place; an element without children, such as <n/>, gets
    // its first one.
    TiXmlNode* first = child->FirstChild();
    if (first && first->ToText())
        first->SetValue(value);
    else
        child->LinkEndChild(new TiXmlText(value));
    return child;
}

TiXmlElement* TiXmlAddValue(TiXmlElement* parent, const char* name, const char* value) {
    if (!parent || !name || !value) return nullptr;
    // Allocated with new because LinkEndChild takes ownership; the returned child belongs to its
    // parent and must not be deleted by the caller.
    TiXmlElement* child = new TiXmlElement(name);
    child->LinkEndChild(new TiXmlText(value));
    TiXmlNode* node = parent->LinkEndChild(child);
    return node ? node->ToElement() : nullptr;
}

// Returns the whole text even when the copy is cut: "abcdef" with a size of 4 copies "abc". With a
// null `out` or a size of 0 it only looks the text up.
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, char* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out || size == 0) return text;
    size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
    return text;
}

// Unlike the narrow reader, a null `out` or a size of 0 gives null even when the value exists.
const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, wchar_t* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out || size == 0) return nullptr;
    if (ConvertUtf8ToUnicode(text, out, int(size)) == 0) return nullptr;
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, int& out) {
    const char* text = TiXmlGetValue(parent, name);
    // Stops at the first character that is no digit: "12px" gives 12, and "abc" gives 0 with a
    // non-null return.
    if (text) out = int(strtol(text, nullptr, 10));
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, _GUID& out) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text) return nullptr;
    wchar_t wide[64];
    // A non-null return says only that the element has text, not that `out` was set.
    if (ConvertUtf8ToUnicode(text, wide, 64) == 0) return text;
    wide[63] = L'\0';
    GUIDFromString(wide, &out);
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, double& out) {
    const char* text = TiXmlGetValue(parent, name);
    if (text) out = atof(text);
    return text;
}

TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const char* value) {
    return setTyped(parent, name, value);
}
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const wchar_t* value) {
    return setTyped(parent, name, value);
}
// An unsigned or long argument fits int and double equally well and does not compile without a
// cast.
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, int value) {
    return setTyped(parent, name, value);
}
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const _GUID& value) {
    return setTyped(parent, name, value);
}
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, double value) {
    return setTyped(parent, name, value);
}
// Repeated calls with one name make siblings in call order; TiXmlGetValue finds the first.
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const char* value) {
    return addTyped(parent, name, value);
}
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const wchar_t* value) {
    return addTyped(parent, name, value);
}
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, int value) {
    return addTyped(parent, name, value);
}
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, const _GUID& value) {
    return addTyped(parent, name, value);
}
TiXmlElement* TiXmlAddElementValue(TiXmlElement* parent, const char* name, double value) {
    return addTyped(parent, name, value);
}

}  // namespace WBASELIB
