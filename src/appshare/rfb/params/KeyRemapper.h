// Remaps incoming key symbols: "0xA->0xB" maps A to B, "0xA<>0xB" swaps them, items separated
// by commas. The sharer's server consults `defInstance`, which the "RemapKeys" parameter sets.
//
// Threads: `setMapping` and `remapKey` may be called from any thread.
#pragma once

#include "appshare/rdr/types.h"
#include "appshare/rfb/params/Configuration.h"

#include <map>
#include <mutex>

namespace rfb {

class KeyRemapper {
public:
    explicit KeyRemapper(const char* mapping = nullptr);

    // Replaces the whole mapping; bad items are logged and skipped.
    void setMapping(const char* mapping);
    // The mapped symbol, or `key` itself.
    rdr::U32 remapKey(rdr::U32 key) const;

    static KeyRemapper defInstance;

private:
    mutable std::mutex lock;
    std::map<rdr::U32, rdr::U32> mapping;
};

// A string parameter whose text is installed in KeyRemapper::defInstance, also when the
// parameter is immutable.
class KeyMapParameter : public StringParameter {
public:
    KeyMapParameter(const char* name, const char* desc, const char* v, Configuration* conf = nullptr);
    bool setParam(const char* value) override;
};

}  // namespace rfb
