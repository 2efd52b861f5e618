/*
 * Gives the time of the injected clock, or the system's without one.
 */
#include "ui/contacts/LinkmanTimes.h"

#include <QDateTime>

qint64 LinkmanTimes::now() const {
    return nowMs ? nowMs() : QDateTime::currentMSecsSinceEpoch();
}
