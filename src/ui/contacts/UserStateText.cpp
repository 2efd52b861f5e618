/*
 * Turns a presence number into its label, translated anew at each call, so a label already on
 * screen keeps its language.
 */
#include "ui/contacts/UserStateText.h"

#include <QObject>

namespace Im {

QString convertUserState2str(Im::ImUserStateType state) {
    switch (int(state)) {
        case -1:
            return QObject::tr("未注册用户");
        case 0:
            return QObject::tr("离线");
        case 1:
            return QObject::tr("在线");
        case 2:
            return QObject::tr("会议中");
        default:
            return QString();
    }
}

}  // namespace Im
