// A web link over any bytes, three ways: the bytes as the link itself, as the payload on the
// default web host, and Base64-encoded as that payload, so that they reach the parameter text
// whole. Whatever the bytes, the decoded values hold no ";" (each ends at one), the invitee
// list joins back to its text, and a usable command 1 or 3 has what it needs. SplitCmd reads
// the input's first line as the key in the rest.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/flow/WebUrlMeet.h"

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

void check(WebUrlMeet& meet, const QString& link) {
    const bool usable = meet.parseUrlPram(link);
    const ST_URL_PARAM p = meet.getWebUrlParam();
    for (const QString* value :
         {&p.account, &p.accountPwd, &p.nickname, &p.roomPwd, &p.email, &p.inviteEmail})
        if (value->contains(QLatin1Char(';'))) std::abort();
    if (!p.inviteEmail.isEmpty() && p.inviteEmails.join(QLatin1Char(',')) != p.inviteEmail) std::abort();
    if (p.inviteEmail.isEmpty() && !p.inviteEmails.isEmpty()) std::abort();
    if (usable && p.cmd == 1 && (p.roomNum == 0 || p.nickname.isEmpty())) std::abort();
    if (usable && p.cmd == 3 && (p.roomNum == 0 || p.account.isEmpty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static WebUrlMeet meet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const QString text = QString::fromUtf8(bytes);
    const QString marker =
        QStringLiteral("x://") + QLatin1String(WebUrlMeet::kDefaultWebUrlHost) + QLatin1Char('/');
    check(meet, text);
    check(meet, marker + text);
    check(meet, marker + QString::fromLatin1(bytes.toBase64()));

    const int newline = text.indexOf(QLatin1Char('\n'));
    if (newline >= 0) {
        const QString key = text.left(newline);
        const QString rest = text.mid(newline + 1);
        const QString untouched = QStringLiteral("\x01untouched");
        QString value = untouched;
        WebUrlMeet::SplitCmd(rest, key, ';', value);
        if (value != untouched) {
            if (key.isEmpty() || !rest.contains(key) || value.contains(QLatin1Char(';'))) std::abort();
            if (!rest.contains(value)) std::abort();
        }
    }
    return 0;
}
