// Debug lines of the whiteboard module go to Qt's debug stream, each after "[whiteboard] ".
#pragma once

#include <QDebug>

namespace wbqt {

inline QDebug Debug() {
    return qDebug().noquote() << "[whiteboard]";
}

}  // namespace wbqt
