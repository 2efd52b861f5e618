/*
 * Turns numeric error codes into texts for the user by searching constant tables. GetErrorMsg
 * picks a converter by the size of the code, while web-service results have a converter of their
 * own because the numbers overlap: 1 is an unknown error in the file table but an empty
 * administrator ID in the web table. A code without a row is logged and answered with a fall-back
 * text. The tables hold untranslated source texts and the translation is looked up on each call,
 * so a text fetched after a language switch comes in the new language.
 */
#include "app/shell/KVErrorMessage.h"

#include <QCoreApplication>

#include "keystone/framework/FrameLog.h"

namespace {

// One table row. The text is both the key for the translation lookup and what the user sees when
// no translation exists, so a reworded row needs its entry in the translation file changed as
// well.
struct CodeText {
    // Wide enough for both int and unsigned int codes without a change of value: -1 stays -1 and
    // 0xFFFFFFFF stays 4294967295, so neither can match the other's row by accident.
    long long code;
    const char* text;
};

// The server results of the general, file and room groups.
const CodeText kProtocolResults[] = {
    {0x1001, QT_TRANSLATE_NOOP("QObject", "发生未知错误!")},
    {0x1003, QT_TRANSLATE_NOOP("QObject", "服务器发生异常!")},
    {0x1005, QT_TRANSLATE_NOOP("QObject", "用户不存在!")},
    {0x1007, QT_TRANSLATE_NOOP("QObject", "访问被拒绝!")},
    {0x1009, QT_TRANSLATE_NOOP("QObject", "系统正在维护，暂停服务！")},
    {0x100A, QT_TRANSLATE_NOOP("QObject", "系统访问人数过多，请稍后再登录！")},
    {0x2001, QT_TRANSLATE_NOOP("QObject", "未找到指定的文件!")},
    {0x2005, QT_TRANSLATE_NOOP("QObject", "文件正在上传中,不允许同时上传同一文件!")},
    {0x2006, QT_TRANSLATE_NOOP("QObject", "上传的文件超过了允许的大小!")},
    {0x2101, QT_TRANSLATE_NOOP("QObject", "用户密码错误!")},
    {0x2102, QT_TRANSLATE_NOOP("QObject", "无效的会议室号!")},
    {0x2103, QT_TRANSLATE_NOOP("QObject", "会议室人数已满!")},
    {0x2104, QT_TRANSLATE_NOOP("QObject", "应用类型不匹配!")},
    {0x2105, QT_TRANSLATE_NOOP("QObject", "服务器发生异常!")},
    {0x2107, QT_TRANSLATE_NOOP("QObject", "服务器人数已满!")},
    {0x2108, QT_TRANSLATE_NOOP("QObject", "用户重复进入同一个房间")},
    {0x2109, QT_TRANSLATE_NOOP("QObject", "会议室密码错误!")},
    {0x210A, QT_TRANSLATE_NOOP("QObject", "会议室已锁定!")},
    {0x210B, QT_TRANSLATE_NOOP("QObject", "会议室已过期!")},
    {0x210C, QT_TRANSLATE_NOOP("QObject", "会议室已关闭!")},
    {0x210D, QT_TRANSLATE_NOOP("QObject", "主持人拒绝用户进入锁定房间")},
    {0x210E, QT_TRANSLATE_NOOP("QObject", "用户被列入黑名单，禁止进入锁定房间")},
    {0x2110, QT_TRANSLATE_NOOP("QObject", "服务器未启动")},
    {0x2114, QT_TRANSLATE_NOOP("QObject", "申请主席失败，请确认主席密码是否正确！")},
    {0x2115, QT_TRANSLATE_NOOP("QObject", "该会议室号不存在，请重新输入！")},
    {0x2116, QT_TRANSLATE_NOOP("QObject", "访问被拒绝，只允许以用户名密码方式登录")},
    {0x2117, QT_TRANSLATE_NOOP("QObject", "当前会议不允许申请主席！")},
    {0x2118, QT_TRANSLATE_NOOP("QObject", "会议还未开始，请稍候进入")},
};

// Written in decimal, unlike the server results: 256 is 0x100, the first code that GetErrorMsg
// sends to this table.
const CodeText kClientErrors[] = {
    {256, QT_TRANSLATE_NOOP("QObject", "启动音频采集设备失败,请检查设备是否工作正常!")},
    {257, QT_TRANSLATE_NOOP("QObject", "启动音频播放设备失败,请检查设备是否工作正常!")},
    {258, QT_TRANSLATE_NOOP("QObject", "启动视频采集设备失败,请检查设备是否工作正常!")},
};

// There is no row for 0, so the caller has to sort out success before searching here, as
// GetErrorMsg does.
const CodeText kFileErrors[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "发生未知错误!")},
    {2, QT_TRANSLATE_NOOP("QObject", "连接到服务器失败!")},
    {3, QT_TRANSLATE_NOOP("QObject", "网络连接被异常关闭!")},
    {4, QT_TRANSLATE_NOOP("QObject", "无法打开指定的文件!")},
    {5, QT_TRANSLATE_NOOP("QObject", "读取文件出错!")},
    {6, QT_TRANSLATE_NOOP("QObject", "写入文件出错!")},
    {7, QT_TRANSLATE_NOOP("QObject", "上传的文件超过了允许的大小!")},
    {8, QT_TRANSLATE_NOOP("QObject", "访问被拒绝!")},
};

// The service's own codes; 31 and 61 have none.
const CodeText kWebServiceCodes[] = {
    {1, QT_TRANSLATE_NOOP("QObject", "管理员ID为空")},
    {2, QT_TRANSLATE_NOOP("QObject", "企业ID为空")},
    {3, QT_TRANSLATE_NOOP("QObject", "用户名已存在")},
    {4, QT_TRANSLATE_NOOP("QObject", "用户名为空")},
    {5, QT_TRANSLATE_NOOP("QObject", "用户名格式错误")},
    {6, QT_TRANSLATE_NOOP("QObject", "密码为空")},
    {7, QT_TRANSLATE_NOOP("QObject", "密码格式错误")},
    {8, QT_TRANSLATE_NOOP("QObject", "密码不是MD5格式")},
    {9, QT_TRANSLATE_NOOP("QObject", "昵称为空")},
    {10, QT_TRANSLATE_NOOP("QObject", "昵称格式错误")},
    {11, QT_TRANSLATE_NOOP("QObject", "webservice error97")},
    {12, QT_TRANSLATE_NOOP("QObject", "webservice error98")},
    {13, QT_TRANSLATE_NOOP("QObject", "webservice error99")},
    {14, QT_TRANSLATE_NOOP("QObject", "webservice error100")},
    {15, QT_TRANSLATE_NOOP("QObject", "webservice error101")},
    {16, QT_TRANSLATE_NOOP("QObject", "webservice error102")},
    {17, QT_TRANSLATE_NOOP("QObject", "webservice error198")},
    {18, QT_TRANSLATE_NOOP("QObject", "webservice error199")},
    {19, QT_TRANSLATE_NOOP("QObject", "webservice error199")},
    {20, QT_TRANSLATE_NOOP("QObject", "webservice error231")},
    {21, QT_TRANSLATE_NOOP("QObject", "不存在该数据信息或操作失败")},
    {22, QT_TRANSLATE_NOOP("QObject", "登录超时，请重新登录")},
    {23, QT_TRANSLATE_NOOP("QObject", "登录超时，请重新登录")},
    {24, QT_TRANSLATE_NOOP("QObject", "webservice error268")},
    {25, QT_TRANSLATE_NOOP("QObject", "webservice error269")},
    {26, QT_TRANSLATE_NOOP("QObject", "webservice error270")},
    {27, QT_TRANSLATE_NOOP("QObject", "webservice error271")},
    {28, QT_TRANSLATE_NOOP("QObject", "webservice error272")},
    {29, QT_TRANSLATE_NOOP("QObject", "webservice error273")},
    {30, QT_TRANSLATE_NOOP("QObject", "webservice error274")},
    {32, QT_TRANSLATE_NOOP("QObject", "webservice error275")},
    {33, QT_TRANSLATE_NOOP("QObject", "webservice error276")},
    {34, QT_TRANSLATE_NOOP("QObject", "webservice error277")},
    {35, QT_TRANSLATE_NOOP("QObject", "webservice error278")},
    {36, QT_TRANSLATE_NOOP("QObject", "webservice error279")},
    {37, QT_TRANSLATE_NOOP("QObject", "webservice error280")},
    {38, QT_TRANSLATE_NOOP("QObject", "webservice error281")},
    {39, QT_TRANSLATE_NOOP("QObject", "webservice error282")},
    {40, QT_TRANSLATE_NOOP("QObject", "webservice error283")},
    {41, QT_TRANSLATE_NOOP("QObject", "webservice error284")},
    {43, QT_TRANSLATE_NOOP("QObject", "webservice error286")},
    {44, QT_TRANSLATE_NOOP("QObject", "webservice error287")},
    {45, QT_TRANSLATE_NOOP("QObject", "webservice error288")},
    {46, QT_TRANSLATE_NOOP("QObject", "webservice error289")},
    {47, QT_TRANSLATE_NOOP("QObject", "webservice error290")},
    {48, QT_TRANSLATE_NOOP("QObject", "webservice error291")},
    {49, QT_TRANSLATE_NOOP("QObject", "webservice error292")},
    {50, QT_TRANSLATE_NOOP("QObject", "webservice error293")},
    {51, QT_TRANSLATE_NOOP("QObject", "webservice error294")},
    {52, QT_TRANSLATE_NOOP("QObject", "webservice error295")},
    {53, QT_TRANSLATE_NOOP("QObject", "webservice error296")},
    {54, QT_TRANSLATE_NOOP("QObject", "webservice error297")},
    {55, QT_TRANSLATE_NOOP("QObject", "webservice error298")},
    {56, QT_TRANSLATE_NOOP("QObject", "webservice error299")},
    {57, QT_TRANSLATE_NOOP("QObject", "webservice error300")},
    {58, QT_TRANSLATE_NOOP("QObject", "webservice error301")},
    {59, QT_TRANSLATE_NOOP("QObject", "你最多只能创建100个会议")},
    {60, QT_TRANSLATE_NOOP("QObject", "webservice error309")},
    {62, QT_TRANSLATE_NOOP("QObject", "你输入的用户不存在")},
    {63, QT_TRANSLATE_NOOP("QObject", "账号或者密码错误")},
    {997, QT_TRANSLATE_NOOP("QObject", "webservice error303")},
    {998, QT_TRANSLATE_NOOP("QObject", "webservice error304")},
    {999, QT_TRANSLATE_NOOP("QObject", "系统错误")},
};

// The context must stay the one named in the QT_TRANSLATE_NOOP marks, since a lookup under another
// context misses and returns the Chinese source text.
QString translated(const char* text) {
    return QCoreApplication::translate("QObject", text);
}

// The array is taken by reference so that its length is deduced; a table passed as a plain pointer
// would not compile. The search runs from the top and the first match wins, so the rows need no
// order, but a second row with the same code would never be reached.
template <size_t N>
const char* find(const CodeText (&table)[N], long long code) {
    for (const CodeText& row : table)
        if (row.code == code) return row.text;
    // Null rather than an empty text marks a missing code, which lets each converter log it and
    // choose its own fall-back.
    return nullptr;
}

// Only while the framework's log exists: early in the start-up and after the shutdown the
// text is all there is.
void logCode(const char* format, unsigned int code) {
    // The pointer is loaded once, so the test and the call use the same value. The format must
    // hold exactly one conversion for an unsigned int, because the code is the only argument
    // passed.
    if (IWLog* log = g_pFrameLog.load()) log->RealPrintA(format, code);
}

// Shared by the two ways a web result can stay unknown: a negative value other than -65536, and a
// small positive code without a row.
const char* const kUnknownWebResult = "KVErrorMessage::WebServiceResultToMsg nResult = %x. unknow error.\n";

}  // namespace

// The upper bounds are inclusive and tested in rising order: 255 is still a file error, 256 a
// client error, 4096 (0x1000) still a client error, and 4097 (0x1001) the first server result.
QString KVErrorMessage::GetErrorMsg(unsigned int code) {
    if (code == 0) return QString();
    if (code <= 255) return FileErrorCodeToMsg(code);
    if (code <= 4096) return ClientErrorToMsg(code);
    // A code above 0x7FFFFFFF turns negative here, matches no row and ends in the fall-back; the
    // log still shows its original bits, because the value is cast back to unsigned.
    return ProtocolResultToMsg(int(code));
}

QString KVErrorMessage::ProtocolResultToMsg(int result) {
    if (result == 0) return QString();
    if (const char* text = find(kProtocolResults, result)) return translated(text);
    logCode("KVErrorMessage::ProtocolResultToMsg nResult = %x. an exception error occured.\n", unsigned(result));
    // The mark leaves the string as it is at run time; it lets the translation tools collect the
    // text, which they could not do from the call to translated() alone.
    return translated(QT_TRANSLATE_NOOP("QObject", "发生异常错误!"));
}

QString KVErrorMessage::ClientErrorToMsg(unsigned int code) {
    if (code == 0) return QString();
    if (const char* text = find(kClientErrors, code)) return translated(text);
    logCode("KVErrorMessage::ClientErrorToMsg nErrorCode = %x. an exception error occured.\n", code);
    return translated(QT_TRANSLATE_NOOP("QObject", "发生异常错误!"));
}

// Has no early return for 0, unlike the other converters: a direct call with 0 is logged and gets
// the fall-back text.
QString KVErrorMessage::FileErrorCodeToMsg(unsigned int code) {
    if (const char* text = find(kFileErrors, code)) return translated(text);
    logCode("KVErrorMessage::FileErrorCodeToMsg dwErrorCode = %x. an exception error occured.\n", code);
    // This text lacks the exclamation mark of the other converters' fall-back, which makes it a
    // different source text with a translation entry of its own.
    return translated(QT_TRANSLATE_NOOP("QObject", "发生异常错误"));
}

// The upper 16 bits carry the SOAP status and the lower 16 the server's code, so the sign and size
// of the value tell the cases apart before any table is searched.
QString KVErrorMessage::WebServiceResultToMsg(int result) {
    if (result < 0) {
        // -65536 is 0xFFFF0000, that is status -1 with server code 0. Other negative values are
        // logged and reported as unknown.
        if (result == -65536) return translated(QT_TRANSLATE_NOOP("QObject", "连接到服务器失败!"));
        logCode(kUnknownWebResult, unsigned(result));
        return translated(QT_TRANSLATE_NOOP("QObject", "发生未知错误!"));
    }
    if (result == 0) return QString();
    // From 65536 on the status is not zero and the server code in the lower half is ignored:
    // 327683 is status 5 with code 3, and gives the network text, not the one for a user name
    // already taken.
    if (result >= 65536) {
        logCode("KVErrorMessage::WebServiceResultToMsg nResult = %x. Network error.\n", unsigned(result));
        return translated(QT_TRANSLATE_NOOP("QObject", "网络错误"));
    }
    // Only 1 to 65535 get here, where the status is 0 and the value is the server's code itself: 3
    // finds its row, while 42 has none and falls through to the log.
    if (const char* text = find(kWebServiceCodes, result)) return translated(text);
    logCode(kUnknownWebResult, unsigned(result));
    return translated(QT_TRANSLATE_NOOP("QObject", "发生未知错误!"));
}
