// Context modes of every context that talks to the meeting web service.
#pragma once

#include <stdsoap2.h>

namespace kvsoap {

// Texts arrive as UTF-8 and are handed over unchanged.
constexpr soap_mode kInputMode = SOAP_C_UTFSTRING;

// Texts are written as UTF-8 unchanged; tree mode keeps every literal request a plain tree,
// with no id/href between members that happen to share one text or bean.
constexpr soap_mode kOutputMode = SOAP_C_UTFSTRING | SOAP_XML_TREE;

// Sets exactly the two modes above on a context (a proxy right after construction or reset).
void applyServiceModes(struct soap* ctx);

}  // namespace kvsoap
