#include "keystone/baselib/WXmlHelper.h"

#include "keystone/baselib/WStringConvert.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace WBASELIB {

bool TiXmlLoadFile(TiXmlDocument& doc, const char* path) {
    doc.Clear();
    if (!path) return false;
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
    for (size_t i = 0; i < raw.size() && raw[i] != '\0'; ++i) {
        if (raw[i] != '\r') {
            text += raw[i];
            continue;
        }
        text += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    }
    text.append(kTiXmlParsePadding, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !doc.Error();
}

namespace {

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
    snprintf(buffer.text, sizeof buffer.text, "%.3f", value);
    *out = buffer.text;
    return true;
}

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

const char* TiXmlGetValue(TiXmlElement* parent, const char* name, char* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out) return nullptr;
    size_t length = strlen(text);
    if (length >= size) return nullptr;
    memcpy(out, text, length + 1);
    return out;
}

const char* TiXmlGetNextValue(TiXmlElement* element, const char* name) {
    if (!element || !name) return nullptr;
    return valueOf(element->NextSiblingElement(name));
}

TiXmlElement* TiXmlSetValue(TiXmlElement* parent, const char* name, const char* value) {
    if (!parent || !name || !value) return nullptr;
    TiXmlElement* child = parent->FirstChildElement(name);
    if (!child) return TiXmlAddValue(parent, name, value);
    TiXmlNode* first = child->FirstChild();
    if (first && first->ToText())
        first->SetValue(value);
    else
        child->LinkEndChild(new TiXmlText(value));
    return child;
}

TiXmlElement* TiXmlAddValue(TiXmlElement* parent, const char* name, const char* value) {
    if (!parent || !name || !value) return nullptr;
    TiXmlElement* child = new TiXmlElement(name);
    child->LinkEndChild(new TiXmlText(value));
    TiXmlNode* node = parent->LinkEndChild(child);
    return node ? node->ToElement() : nullptr;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, char* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out || size == 0) return text;
    size_t length = strnlen(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, wchar_t* out, unsigned int size) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text || !out || size == 0) return nullptr;
    if (ConvertUtf8ToUnicode(text, out, int(size)) == 0) return nullptr;
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, int& out) {
    const char* text = TiXmlGetValue(parent, name);
    if (text) out = int(strtol(text, nullptr, 10));
    return text;
}

const char* TiXmlGetElementValue(TiXmlElement* parent, const char* name, _GUID& out) {
    const char* text = TiXmlGetValue(parent, name);
    if (!text) return nullptr;
    wchar_t wide[64];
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
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, int value) {
    return setTyped(parent, name, value);
}
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, const _GUID& value) {
    return setTyped(parent, name, value);
}
TiXmlElement* TiXmlSetElementValue(TiXmlElement* parent, const char* name, double value) {
    return setTyped(parent, name, value);
}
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
