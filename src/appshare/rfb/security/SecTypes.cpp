/*
 * Answers questions about security types from one table of number, name and encryption flag.
 * Lookups by name or number scan it from the top, and the list parser runs each piece through the
 * name lookup.
 */
#include "appshare/rfb/security/SecTypes.h"

#include "appshare/rfb/params/util.h"

#include <strings.h>

namespace rfb {

namespace {

struct SecTypeRow {
    int num;
    const char* name;
    bool encrypts;
};

constexpr SecTypeRow kSecTypes[] = {
    {secTypeNone, "None", false},   {secTypeVncAuth, "VncAuth", false}, {secTypeRA2, "RA2", true},
    {secTypeRA2ne, "RA2ne", false}, {secTypeSSPI, "SSPI", true},        {secTypeSSPIne, "SSPIne", false},
};

}  // namespace

int secTypeNum(const char* name) {
    if (!name) return secTypeInvalid;
    for (const SecTypeRow& row : kSecTypes)
        if (strcasecmp(name, row.name) == 0) return row.num;
    return secTypeInvalid;
}

const char* secTypeName(int num) {
    for (const SecTypeRow& row : kSecTypes)
        if (row.num == num) return row.name;
    return "[unknown secType]";
}

bool secTypeEncrypts(int num) {
    for (const SecTypeRow& row : kSecTypes)
        if (row.num == num) return row.encrypts;
    return false;
}

std::list<rdr::U8> parseSecTypes(const char* types) {
    std::list<rdr::U8> result;
    // strSplit gets rest as both input and output, so it works on a private copy and the caller's
    // text is untouched.
    char* rest = strDup(types ? types : "");
    while (rest) {
        char* first = nullptr;
        strSplit(rest, ',', &first, &rest);
        const int num = secTypeNum(first);
        // Order and duplicates survive: "VncAuth,foo,None,None" gives 2, 1, 1.
        if (num != secTypeInvalid) result.push_back(rdr::U8(num));
        strFree(first);
    }
    return result;
}

}  // namespace rfb
