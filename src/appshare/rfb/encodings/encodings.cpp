/*
 * Translates encoding numbers to names and back by scanning one table, so an entry added there
 * works in both directions.
 */
#include "appshare/rfb/encodings/encodings.h"

#include <strings.h>

namespace rfb {

namespace {

struct Named {
    int num;
    const char* name;
};

constexpr Named kNames[] = {
    {encodingRaw, "raw"},     {encodingCopyRect, "copyRect"}, {encodingRRE, "RRE"},
    {encodingCoRRE, "CoRRE"}, {encodingHextile, "hextile"},   {encodingTight, "Tight"},
    {encodingVideo, "Video"}, {encodingZRLE, "ZRLE"},
};

}  // namespace

const char* encodingName(int num) {
    for (const Named& n : kNames)
        if (n.num == num) return n.name;
    return "[unknown encoding]";
}

int encodingNum(const char* name) {
    // Null is answered here because strcasecmp needs a real string.
    if (!name) return -1;
    for (const Named& n : kNames)
        if (strcasecmp(n.name, name) == 0) return n.num;
    return -1;
}

}  // namespace rfb
