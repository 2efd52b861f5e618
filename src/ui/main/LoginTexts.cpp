/*
 * Turns sign-in result numbers into translated user texts, falling back to the unknown-error text.
 */
#include "ui/main/LoginTexts.h"

#include <QCoreApplication>

QString DefaultLoginTexts::webServiceResultToMsg(int result) const {
    const char* text = nullptr;
    if (result == 0) return QString();
    // Status -1 shifted left by 16 with code 0.
    if (result == -65536) {
        text = "连接到服务器失败!";
    } else if (result >= 65536) {
        text = "网络错误";
    } else if (result == 62) {
        text = "你输入的用户不存在";
    } else if (result == 63) {
        text = "账号或者密码错误";
    } else if (result == 999) {
        text = "系统错误";
    } else {
        text = "发生未知错误!";
    }
    return QCoreApplication::translate("KVErrorMessage", text);
}

QString DefaultLoginTexts::errorMsg(uint32_t error) const {
    if (error == 0) return QString();
    return QCoreApplication::translate("KVErrorMessage", "发生未知错误!");
}
