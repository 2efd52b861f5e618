/*
 * Turns the remapping text into a map of key symbols and answers lookups from it. One mutex covers
 * the whole rebuild as well as each lookup, so a lookup never sees a half-built map.
 */
#include "appshare/rfb/params/KeyRemapper.h"

#include "appshare/rfb/params/LogWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace rfb {

namespace {

LogWriter vlog("KeyRemapper");

}  // namespace

KeyRemapper::KeyRemapper(const char* m) {
    setMapping(m);
}

void KeyRemapper::setMapping(const char* m) {
    std::lock_guard<std::mutex> guard(lock);
    mapping.clear();
    if (!m) return;
    while (m[0]) {
        const char* comma = std::strchr(m, ',');
        if (!comma) comma = m + std::strlen(m);
        // Each item is scanned on its own, so that a field never runs on into the next item.
        const std::string item(m, comma);
        unsigned int from = 0, to = 0;
        char op = 0;
        // For "0x61<>0x62" this reads from = 0x61, op = '<' and to = 0x62, and both directions are
        // stored; a later item for the same symbol overwrites an earlier one.
        if (std::sscanf(item.c_str(), "0x%x%c>0x%x", &from, &op, &to) == 3) {
            if (op != '-' && op != '<') vlog.error("warning: unknown operation %c>, assuming ->", op);
            mapping[from] = to;
            if (op == '<') mapping[to] = from;
        } else {
            vlog.error("warning: bad mapping %.*s", int(item.size()), item.c_str());
        }
        m = comma[0] ? comma + 1 : comma;
    }
}

rdr::U32 KeyRemapper::remapKey(rdr::U32 key) const {
    std::lock_guard<std::mutex> guard(lock);
    // One step only: with "0x1->0x2,0x2->0x3" key 1 gives 2, not 3.
    const auto found = mapping.find(key);
    return found == mapping.end() ? key : found->second;
}

KeyMapParameter::KeyMapParameter(const char* name_, const char* desc_, const char* v, Configuration* conf)
    : StringParameter(name_, desc_, v, conf) {
    // A virtual call made while the base class is constructed cannot reach the override below, so
    // the default is installed here.
    KeyRemapper::defInstance.setMapping(v);
}

bool KeyMapParameter::setParam(const char* v) {
    KeyRemapper::defInstance.setMapping(v);
    return StringParameter::setParam(v);
}

}  // namespace rfb
