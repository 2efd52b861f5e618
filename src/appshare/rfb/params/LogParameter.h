// The "Log" parameter: a comma-separated list of "<log>:<target>:<level>" items that choose
// the logger and level of each log writer.
#pragma once

#include "appshare/rfb/params/Configuration.h"

namespace rfb {

class LogParameter : public StringParameter {
public:
    LogParameter(const char* name, const char* desc, const char* v, Configuration* conf = nullptr);
    // Detaches every writer (level 0), stores the text, then applies its non-empty items in
    // order; the first failing item ends the walk with failure.
    bool setParam(const char* value) override;
    // Stores a new default (held by pointer) and applies it.
    void setDefault(const char* v);
};

}  // namespace rfb
