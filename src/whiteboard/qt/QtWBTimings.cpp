/*
 * Keeps the one timings object, which is made at first use.
 */
#include "whiteboard/qt/QtWBTimings.h"

WBQtTimings& WBQtTimings::current() {
    static WBQtTimings timings;
    return timings;
}
