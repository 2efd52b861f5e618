/*
 * Keeps named, typed parameters in linked lists and sets them from text such as "-name=value". A
 * parameter links itself into its configuration when constructed and unlinks itself when
 * destroyed. Configurations can be chained, so that get and the name=value form of set go on to
 * the next one when a name is not found. Configuration matches the name without regard to case,
 * and the typed classes parse, check and store the value. Once a parameter is immutable, its
 * setters leave the value as it is.
 */
#include "appshare/rfb/params/Configuration.h"

#include "appshare/rdr/Exception.h"
#include "appshare/rdr/HexInStream.h"
#include "appshare/rdr/HexOutStream.h"
#include "appshare/rfb/params/LogWriter.h"
#include "appshare/rfb/params/util.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rfb {

namespace {

LogWriter vlog("Config");

// The longest int, -2147483648, takes 12 bytes with its terminator. The result is a copy that the
// caller frees.
char* intText(int v) {
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%d", v);
    return strDup(buf);
}

}  // namespace

// ---- Configuration

Configuration::Configuration(const char* name_, Configuration* attachToGroup) : name(strDup(name_)) {
    if (attachToGroup) {
        // The new configuration goes directly behind the given one, so it is searched before those
        // attached earlier.
        _next = attachToGroup->_next;
        attachToGroup->_next = this;
    }
}

Configuration::~Configuration() {
    strFree(name);
}

Configuration* Configuration::global() {
    // Created on first use, so parameters that are global objects can register whatever their
    // order of construction. It is not deleted, so their destructors can still unlink from it at
    // exit.
    static Configuration* globalConfig = new Configuration("Global");
    return globalConfig;
}

VoidParameter* Configuration::get(const char* param) {
    for (VoidParameter* p = head; p; p = p->_next)
        if (strcasecmp(p->getName(), param) == 0) return p;
    return _next ? _next->get(param) : nullptr;
}

bool Configuration::set(const char* n, const char* val, bool immutable) {
    return set(n, int(std::strlen(n)), val, immutable);
}

bool Configuration::set(const char* n, int nameLen, const char* val, bool immutable) {
    for (VoidParameter* p = head; p; p = p->_next) {
        // The name may be followed by "=value" rather than a terminator, hence the explicit
        // length. Comparing lengths as well keeps a name from matching a longer one that starts
        // with it.
        if (int(std::strlen(p->getName())) == nameLen && strncasecmp(p->getName(), n, size_t(nameLen)) == 0) {
            const bool ok = p->setParam(val);
            if (ok && immutable) p->setImmutable();
            return ok;
        }
    }
    return _next ? _next->set(n, nameLen, val, immutable) : false;
}

// Takes "name=value" with zero, one or two leading dashes, or a bare "-name", which calls setParam
// without a value. True means that a parameter was found and accepted the setting.
bool Configuration::set(const char* config, bool immutable) {
    bool dashed = false;
    if (config[0] == '-') {
        dashed = true;
        config++;
        if (config[0] == '-') config++;
    }
    if (const char* equal = std::strchr(config, '='))
        return set(config, int(equal - config), equal + 1, immutable);
    // A bare word without a dash is not taken as a parameter.
    if (!dashed) return false;
    for (VoidParameter* p = head; p; p = p->_next) {
        if (strcasecmp(p->getName(), config) == 0) {
            const bool ok = p->setParam();
            if (ok && immutable) p->setImmutable();
            return ok;
        }
    }
    return false;
}

// Copies values by name, as text, into the parameters that exist here; those unknown to src keep
// their value. Whether a source parameter is immutable is not carried over.
Configuration& Configuration::operator=(const Configuration& src) {
    for (VoidParameter* p = head; p; p = p->_next) {
        VoidParameter* srcParam = const_cast<Configuration&>(src).get(p->getName());
        if (!srcParam) continue;
        // Cleared first, as setParam would otherwise ignore the new value while reporting success.
        p->immutable = false;
        char* text = srcParam->getValueStr();
        if (text) p->setParam(text);
        strFree(text);
    }
    // The chained configurations take their values from the same source.
    if (_next) *_next = src;
    return *this;
}

void Configuration::list(int width, int nameWidth) {
    for (Configuration* conf = this; conf; conf = conf->_next) {
        std::fprintf(stderr, "%s Parameters:\n", conf->name);
        for (VoidParameter* p = conf->head; p; p = p->_next) {
            // fprintf returns the number of characters printed, which gives the starting column
            // for wrapping the description.
            int column = std::fprintf(stderr, "  %-*s -", nameWidth, p->getName());
            const char* desc = p->getDescription();
            for (;;) {
                const char* space = std::strchr(desc, ' ');
                const int wordLen = space ? int(space - desc) : int(std::strlen(desc));
                // The 1 is for the space printed before each word.
                if (column + wordLen + 1 > width) {
                    // The indent equals the width of the prefix, two spaces, the name and " -", so
                    // continued lines align with the description.
                    std::fprintf(stderr, "\n%*s", nameWidth + 4, "");
                    column = nameWidth + 4;
                }
                std::fprintf(stderr, " %.*s", wordLen, desc);
                column += wordLen + 1;
                if (!space) break;
                desc = space + 1;
            }
            char* def = p->getDefaultStr();
            if (def) {
                // The 11 characters are " (default=" and the closing bracket.
                if (column + int(std::strlen(def)) + 11 > width)
                    std::fprintf(stderr, "\n%*s", nameWidth + 4, "");
                std::fprintf(stderr, " (default=%s)\n", def);
                strFree(def);
            } else {
                std::fprintf(stderr, "\n");
            }
        }
    }
}

// ---- VoidParameter

VoidParameter::VoidParameter(const char* name_, const char* desc_, Configuration* conf)
    : name(name_), description(desc_), configuration(conf ? conf : Configuration::global()) {
    // New parameters go to the front, so of two with the same name the one constructed later is
    // found first.
    _next = configuration->head;
    configuration->head = this;
}

VoidParameter::~VoidParameter() {
    // Walking the links rather than the nodes lets the head be removed like any other element.
    for (VoidParameter** link = &configuration->head; *link; link = &(*link)->_next) {
        if (*link == this) {
            *link = _next;
            break;
        }
    }
}

// Setting without a value fails unless a type overrides this, as the alias and Bool parameters do.
bool VoidParameter::setParam() {
    return false;
}

bool VoidParameter::isBool() const {
    return false;
}

void VoidParameter::setImmutable() {
    vlog.debug("set immutable %s", getName());
    immutable = true;
}

// ---- AliasParameter

AliasParameter::AliasParameter(const char* name_, const char* desc_, VoidParameter* param_,
                               Configuration* conf)
    : VoidParameter(name_, desc_, conf), param(param_) {}

bool AliasParameter::setParam(const char* v) {
    // This flag blocks only sets made through the alias; the target parameter checks its own.
    if (immutable) return true;
    return param->setParam(v);
}

bool AliasParameter::setParam() {
    if (immutable) return true;
    return param->setParam();
}

char* AliasParameter::getDefaultStr() const {
    // Null makes list print no default for an alias.
    return nullptr;
}

char* AliasParameter::getValueStr() const {
    return param->getValueStr();
}

bool AliasParameter::isBool() const {
    return param->isBool();
}

// ---- BoolParameter

BoolParameter::BoolParameter(const char* name_, const char* desc_, bool v, Configuration* conf)
    : VoidParameter(name_, desc_, conf), value(v), def_value(v) {}

bool BoolParameter::setParam(const char* v) {
    // Reports success although nothing changes, so setting a fixed parameter does not look like a
    // bad value.
    if (immutable) return true;
    if (!v) return false;
    bool b;
    // Empty text counts as true, so "name=" switches the parameter on.
    if (*v == 0 || strcasecmp(v, "1") == 0 || strcasecmp(v, "on") == 0 || strcasecmp(v, "true") == 0 ||
        strcasecmp(v, "yes") == 0) {
        b = true;
    } else if (strcasecmp(v, "0") == 0 || strcasecmp(v, "off") == 0 || strcasecmp(v, "false") == 0 ||
               strcasecmp(v, "no") == 0) {
        b = false;
    } else {
        vlog.error("Bool parameter %s: invalid value '%s'", getName(), v);
        return false;
    }
    value = b;
    vlog.debug("set %s(Bool) to %s(%d)", getName(), v, int(b));
    return true;
}

bool BoolParameter::setParam() {
    setParam(true);
    return true;
}

void BoolParameter::setParam(bool b) {
    if (immutable) return;
    value = b;
    vlog.debug("set %s(Bool) to %d", getName(), int(b));
}

char* BoolParameter::getDefaultStr() const {
    return strDup(def_value ? "1" : "0");
}

char* BoolParameter::getValueStr() const {
    return strDup(value ? "1" : "0");
}

bool BoolParameter::isBool() const {
    return true;
}

// ---- IntParameter

IntParameter::IntParameter(const char* name_, const char* desc_, int v, int minValue_, int maxValue_,
                           Configuration* conf)
    : VoidParameter(name_, desc_, conf), value(v), def_value(v), minValue(minValue_), maxValue(maxValue_) {}

bool IntParameter::setParam(const char* v) {
    if (immutable) return true;
    if (!v) return false;
    vlog.debug("set %s(Int) to %s", getName(), v);
    // Like atoi, but a number beyond the int range is held at its end instead of overflowing.
    const long long parsed = std::strtoll(v, nullptr, 10);
    const int i = parsed > INT_MAX ? INT_MAX : parsed < INT_MIN ? INT_MIN : int(parsed);
    // As with atoi, text without a number counts as 0 and meets the same range check. A refused
    // value leaves the old one in place.
    if (i < minValue || i > maxValue) return false;
    value = i;
    return true;
}

bool IntParameter::setParam(int v) {
    if (immutable) return true;
    vlog.debug("set %s(Int) to %d", getName(), v);
    if (v < minValue || v > maxValue) return false;
    value = v;
    return true;
}

char* IntParameter::getDefaultStr() const {
    return intText(def_value);
}

char* IntParameter::getValueStr() const {
    return intText(value);
}

// ---- StringParameter

StringParameter::StringParameter(const char* name_, const char* desc_, const char* v, Configuration* conf)
    : VoidParameter(name_, desc_, conf), value(strDup(v)), def_value(v) {
    if (!v) {
        // The exception runs the base destructor, which takes the half-built parameter out of its
        // list again.
        std::fprintf(stderr, "Default value <null> for %s not allowed\n", name_);
        throw rdr::Exception("Default value <null> not allowed");
    }
}

StringParameter::~StringParameter() {
    strFree(value);
}

bool StringParameter::setParam(const char* v) {
    if (immutable) return true;
    if (!v) throw rdr::Exception("setParam(<null>) not allowed");
    vlog.debug("set %s(String) to %s", getName(), v);
    // Copied before the old value is freed, so v may point into the current value.
    char* copy = strDup(v);
    strFree(value);
    value = copy;
    return true;
}

char* StringParameter::getDefaultStr() const {
    return strDup(def_value);
}

char* StringParameter::getValueStr() const {
    return strDup(value);
}

// ---- BinaryParameter

BinaryParameter::BinaryParameter(const char* name_, const char* desc_, const void* v, int len,
                                 Configuration* conf)
    : VoidParameter(name_, desc_, conf),
      value(nullptr),
      length(0),
      def_value(static_cast<const char*>(v)),
      def_len(v && len > 0 ? len : 0) {
    // The value is the parameter's own copy, while the default keeps the caller's pointer, so
    // those bytes must outlive the parameter.
    if (def_len) {
        value = new char[size_t(def_len)];
        std::memcpy(value, v, size_t(def_len));
        length = def_len;
    }
}

BinaryParameter::~BinaryParameter() {
    delete[] value;
}

bool BinaryParameter::setParam(const char* v) {
    if (immutable) return true;
    vlog.debug("set %s(Binary)", getName());
    return rdr::HexInStream::hexStrToBin(v, &value, &length);
}

void BinaryParameter::setParam(const void* v, int len) {
    if (immutable) return;
    vlog.debug("set %s(Binary)", getName());
    // The old buffer goes first, so v must not point into it. Null or a length of 0 or less leaves
    // the value empty rather than restoring the default.
    delete[] value;
    value = nullptr;
    length = 0;
    if (v && len > 0) {
        value = new char[size_t(len)];
        std::memcpy(value, v, size_t(len));
        length = len;
    }
}

char* BinaryParameter::getDefaultStr() const {
    return rdr::HexOutStream::binToHexStr(def_value, def_len);
}

char* BinaryParameter::getValueStr() const {
    return rdr::HexOutStream::binToHexStr(value, length);
}

// Hands out a copy made with new[], which the caller must delete[]; an empty value gives null and
// length 0.
void BinaryParameter::getData(void** data, int* len) const {
    *len = length;
    *data = nullptr;
    if (length) {
        char* copy = new char[size_t(length)];
        std::memcpy(copy, value, size_t(length));
        *data = copy;
    }
}

}  // namespace rfb
