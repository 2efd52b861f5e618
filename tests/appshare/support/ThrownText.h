// The text of the rdr::Exception that `fn` throws, or "(nothing thrown)": failures of the
// stream and RFB code are checked by their texts.
#pragma once

#include "appshare/rdr/Exception.h"

#include <string>

namespace kvtest {

template <class Fn>
std::string thrownText(Fn fn) {
    try {
        fn();
    } catch (const rdr::Exception& e) {
        return e.str();
    }
    return "(nothing thrown)";
}

}  // namespace kvtest
