// The RFB security types by number and name. Only None and VncAuth can be offered and run
// here; the others are known by name so that settings naming them parse.
#pragma once

#include "appshare/rdr/types.h"

#include <list>

namespace rfb {

constexpr rdr::U8 secTypeInvalid = 0;
constexpr rdr::U8 secTypeNone = 1;
constexpr rdr::U8 secTypeVncAuth = 2;
constexpr rdr::U8 secTypeRA2 = 5;
constexpr rdr::U8 secTypeRA2ne = 6;
constexpr rdr::U8 secTypeSSPI = 7;
constexpr rdr::U8 secTypeSSPIne = 8;

// The number of a name (without regard to case); 0 for an unknown name or none.
int secTypeNum(const char* name);
// The name of a number; "[unknown secType]" for any other.
const char* secTypeName(int num);
// True for the types that encrypt the connection (RA2, SSPI).
bool secTypeEncrypts(int num);

// The numbers of a comma-separated list of names, in order, without the unknown ones. Pieces
// are taken as they stand: "None, VncAuth" names None only, since " VncAuth" is no name.
std::list<rdr::U8> parseSecTypes(const char* types);

}  // namespace rfb
