/*
 * Receives links as UDP datagrams on a loopback port, decodes each into one parameter record and
 * turns it into a meeting request. Control runs from readSlot through webUrlProcess and
 * parseUrlPram to mainParseProcess, which either runs the command through webMainMeet or signs in
 * with the link's account first. A command that waits for a sign-in stays in the parameter record,
 * marked by webUrlMeeting, until loginSucess runs it or a failed sign-in or a sign-out drops it.
 * The login settings that such a link replaces are kept in `earlier` and put back in two steps.
 * Results come back as KVSignaler signals, which also decide whether the invitees are still to be
 * mailed.
 */
#include "app/flow/WebUrlMeet.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPoint>
#include <QPointer>
#include <QSettings>
#include <QUdpSocket>
#include <QWidget>

#include <climits>
#include <optional>

#include "app/hub/HubRecords.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/Focuser.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/AppServices.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/windows/MainWindows.h"
#include "app/windows/MeetingWindows.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/RoomRecords.h"
#include "keystone/framework/FrameLog.h"

const char* const WebUrlMeet::kWebUrlHostParam = "WebUrlHost";
const char* const WebUrlMeet::kDefaultWebUrlHost = "www.korvani.com";

namespace {

// The level of every box of a link: an outcome of the meeting flow.
constexpr EN_MESSAGEBOX_LEVEL kBoxLevel = 4;

// Gives -1 for a character that is no hexadecimal digit, which percentDecoded takes as the sign to
// copy the percent sign unchanged.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only "%" with two hexadecimal digits is decoded; everything else, "+" included, stays.
QByteArray percentDecoded(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    const int n = in.size();
    for (int i = 0; i < n; ++i) {
        const char c = in.at(i);
        // Both digits must lie inside the input: a "%4" at the very end is copied as it stands,
        // while "%41" gives 4 and 1, joined to 0x41, the letter A.
        if (c == '%' && i + 2 < n) {
            const int high = hexDigit(in.at(i + 1));
            const int low = hexDigit(in.at(i + 2));
            if (high >= 0 && low >= 0) {
                out.append(char((high << 4) | low));
                // Skips the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// A decimal 32-bit number, an optional sign and digits only; anything else is 0.
int decimal(const QString& text) {
    if (text.isEmpty()) return 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A sign counts at the first position and with something after it, so "-5" is a number and
        // a lone "+" gives 0.
        const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')) && text.size() > 1;
        if (!sign && (c < QLatin1Char('0') || c > QLatin1Char('9'))) return 0;
    }
    bool ok = false;
    // Parsed in 64 bits so that the range can be checked before narrowing: "2147483648" parses but
    // is one above INT_MAX and gives 0. Text too long even for 64 bits clears `ok`.
    const qlonglong n = text.toLongLong(&ok, 10);
    if (!ok || n < INT_MIN || n > INT_MAX) return 0;
    return int(n);
}

}  // namespace

// Holds what must outlast a single call: the parsed link, the replaced login settings and the
// flags that tell how far the link has come. The signal handlers act on these flags, so their
// order of change matters in signInWithLink and request.
class WebUrlMeetPrivate {
public:
    explicit WebUrlMeetPrivate(WebUrlMeet* owner) : q(owner) {}

    // Looked up at each use instead of being stored, and null when no container is running;
    // config() passes that null on, so callers check it.
    IConfDataContainer* container() const {
        return AppServices::runningContainer();
    }
    IConfConfig* config() const {
        IConfDataContainer* held = container();
        return held ? held->GetConfConfig() : nullptr;
    }
    bool isLogin() const {
        AppServices* app = AppServices::running();
        return app && app->isLogin();
    }
    QString firstUserName() const;
    QString webHost() const {
        return GuiCommon::appCustomParam(WebUrlMeet::kWebUrlHostParam,
                                         QLatin1String(WebUrlMeet::kDefaultWebUrlHost));
    }

    bool readFromSocket(WebUrlMeet::Datagram& datagram);
    void informationBox(const QString& text);
    // Stores the link's account as the login settings and has the welcome pages sign in
    // with it; with `signOutFirst` the signed-in account is signed out first.
    void signInWithLink(bool signOutFirst);
    // The start or join of a link, watched until its answer.
    void request(bool start, const MeetingRequest& request);

    // The login settings a link replaces. The password and the flags of the automatic
    // sign-in serve only the link's sign-in and go back when it ends; the remembered names
    // are the signed-in account's (a start enters the room under them) and go back when the
    // link's account signs out, or at the end of the program.
    void keepEarlierSettings();
    void putBackCredentials();
    void putBackEverything();

    void onLoginResponse(bool success);
    void onLogoutResponse();
    void onMeetingBegin();
    void onMeetingAnswer(const MeetingResponse& response);
    void onMeetingEnd();

    WebUrlMeet* q;
    QUdpSocket socket;
    // The most recently parsed link. It is read again after a sign-in or after the question box,
    // so a newer link that parses in the meantime replaces the command that will run.
    ST_URL_PARAM param;
    // A link waits for a sign-in to finish before its command runs.
    bool webUrlMeeting = false;
    // A link's start or join went out; its invitees are still to be mailed.
    bool needSendEmail = false;
    // Set from outside through setLoginImpl and not deleted here. While it is null, a link that
    // needs a sign-in is dropped.
    ILoginImpl* loginImpl = nullptr;
    WebUrlMeet::DatagramHook hook;

    std::optional<LoginParam> earlier;
    // The link's account is signed in and its names are still the remembered ones.
    bool linkSession = false;
    // The sign-out of the previous account that a link asked for is running.
    bool ownLogout = false;
    // A link's request went out and its answer has not come; `requestTaken` once the
    // meeting flow began it.
    bool awaitingAnswer = false;
    bool requestTaken = false;
};

// Takes the front of the remembered names as the signed-in account. Without a readable name the
// result is empty, which differs from any account in a link, so mainParseProcess then signs in
// anew.
QString WebUrlMeetPrivate::firstUserName() const {
    IConfConfig* held = config();
    LoginParam login;
    if (!held || !held->ReadLoginParam(login) || login.UserNameList.empty()) return QString();
    return QString::fromStdWString(login.UserNameList.front());
}

// False means that no datagram is pending and ends the loop in readSlot. A dropped or failed read
// still returns true, so that the datagrams behind it are reached.
bool WebUrlMeetPrivate::readFromSocket(WebUrlMeet::Datagram& datagram) {
    if (!socket.hasPendingDatagrams()) return false;
    datagram.size = socket.pendingDatagramSize();
    datagram.bytes.clear();
    datagram.sender.clear();
    // An oversized datagram keeps its real size with no bytes, and readSlot recognises it by that
    // size.
    if (datagram.size < 0 || datagram.size > WebUrlMeet::kMaxDatagramBytes) {
        // Read only to drop it.
        socket.readDatagram(nullptr, 0, &datagram.sender);
        if (datagram.size < 0) datagram.size = 0;
        return true;
    }
    datagram.bytes.resize(int(datagram.size));
    const qint64 read = socket.readDatagram(datagram.bytes.data(), datagram.size, &datagram.sender);
    // Cuts the buffer to what was really read; a failed read, reported as -1, leaves it empty.
    datagram.bytes.resize(read > 0 ? int(read) : 0);
    datagram.size = datagram.bytes.size();
    return true;
}

void WebUrlMeetPrivate::informationBox(const QString& text) {
    MessageboxManage::instance()->infomation(
        kBoxLevel, [](MessageBoxReply) {}, QObject::tr("Korvani"), text, MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION, QPoint(0, 0));
}

void WebUrlMeetPrivate::keepEarlierSettings() {
    // The first copy wins. A second link that arrives while the first one's settings are in place
    // would otherwise record those as the earlier ones, and the user's own would be lost.
    if (earlier) return;
    IConfConfig* held = config();
    LoginParam login;
    if (held && held->ReadLoginParam(login)) earlier = login;
}

// Reads the present record and changes four fields, so the link's account names stay remembered.
// `earlier` is kept, because putBackEverything needs it when the session ends.
void WebUrlMeetPrivate::putBackCredentials() {
    IConfConfig* held = config();
    LoginParam login;
    if (!earlier || !held || !held->ReadLoginParam(login)) return;
    login.UserPwd = earlier->UserPwd;
    login.SavePwd = earlier->SavePwd;
    login.AutoLogin = earlier->AutoLogin;
    login.IsNeedMD5Encode = earlier->IsNeedMD5Encode;
    held->WriteLoginParam(login);
    qDebug() << "web link: the sign-in ended, the earlier password and automatic sign-in are back";
}

// Ends the link's hold on the login settings. `earlier` is emptied on every path, even when the
// record cannot be read, so the next link takes a fresh copy. Without a kept copy nothing is
// written.
void WebUrlMeetPrivate::putBackEverything() {
    linkSession = false;
    IConfConfig* held = config();
    LoginParam login;
    if (!earlier || !held || !held->ReadLoginParam(login)) {
        earlier.reset();
        return;
    }
    login.UserNameList = earlier->UserNameList;
    login.LastUserName = earlier->LastUserName;
    login.UserPwd = earlier->UserPwd;
    login.SavePwd = earlier->SavePwd;
    login.AutoLogin = earlier->AutoLogin;
    login.IsNeedMD5Encode = earlier->IsNeedMD5Encode;
    login.UnRegister = earlier->UnRegister;
    login.AccountType = earlier->AccountType;
    earlier.reset();
    held->WriteLoginParam(login);
    qDebug() << "web link: the earlier login settings are back";
}

void WebUrlMeetPrivate::signInWithLink(bool signOutFirst) {
    if (!loginImpl) {
        qDebug() << "web link: no login service, the link's sign-in is dropped";
        return;
    }
    // Must come before writeConfig, which would otherwise put the link's account into the copy
    // meant for the earlier settings.
    keepEarlierSettings();
    linkSession = false;
    // Set before the sign-out or the state change below, since the answer to the sign-in is judged
    // by this flag: without it loginSucess would not run the command.
    webUrlMeeting = true;
    if (AppServices* app = AppServices::running()) app->resetLoginOnce();
    loginImpl->writeConfig(param.account, param.accountPwd);
    // Follows writeConfig because it reads the stored record back and sets the flags of the
    // automatic sign-in on it.
    q->savePassWord();
    if (signOutFirst) {
        // The sign-out's return to the welcome state signs in again with these settings.
        ownLogout = true;
        // A sign-out answer sent during this call finds ownLogout set and is ignored. Otherwise
        // onLogoutResponse would see webUrlMeeting, drop the link and put the old settings back
        // before the new sign-in.
        loginImpl->logout(true);
        ownLogout = false;
        return;
    }
    // With nobody signed in there is no sign-out to lead back to the welcome state, so the change
    // to it is asked for directly.
    StatusChange status;
    status.autoLogin = true;
    status.afterLogout = true;
    status.type = UIStatusWelcome;
    status.sub = UIStatusNone;
    emit KVSignaler::instance()->sig_ui_statusChange(status);
}

void WebUrlMeetPrivate::request(bool start, const MeetingRequest& request) {
    // Both flags are set before the signal goes out, because the receivers can begin or even
    // answer the request while the emit is still running.
    awaitingAnswer = true;
    requestTaken = false;
    KVSignaler* hub = KVSignaler::instance();
    if (start) {
        emit hub->sig_meeting_startRequest(request);
    } else {
        emit hub->sig_meeting_joinRequest(request);
    }
    // Neither a begin nor an answer arrived during the emit, so the request counts as refused, for
    // instance because another start or join is being prepared. This relies on sig_meeting_begin
    // being sent before the emit returns.
    if (awaitingAnswer && !requestTaken) {
        qDebug() << "web link: the meeting flow did not take the request";
        awaitingAnswer = false;
        needSendEmail = false;
    }
}

// Handles failures alone; after a success the command is run by loginSucess.
void WebUrlMeetPrivate::onLoginResponse(bool success) {
    if (success || !webUrlMeeting) return;
    // The link ends with its sign-in: a later sign-in of any kind must not run it.
    qDebug() << "web link: the sign-in failed, the link is dropped";
    webUrlMeeting = false;
    putBackEverything();
}

// Tells three sign-outs apart: the link's own one is ignored, one during the link's sign-in drops
// the link, and one that ends the link's session brings the earlier settings back.
void WebUrlMeetPrivate::onLogoutResponse() {
    if (ownLogout) return;
    if (webUrlMeeting) {
        qDebug() << "web link: signed out before the link's sign-in ended, the link is dropped";
        webUrlMeeting = false;
        putBackEverything();
        return;
    }
    if (linkSession) putBackEverything();
}

void WebUrlMeetPrivate::onMeetingBegin() {
    // Meetings begun by the windows send the same signal; without a waiting link request they are
    // ignored.
    if (awaitingAnswer) requestTaken = true;
}

void WebUrlMeetPrivate::onMeetingAnswer(const MeetingResponse& response) {
    if (!awaitingAnswer) return;
    awaitingAnswer = false;
    // After a success needSendEmail stays set until resetSendEmailFlag is called.
    if (!response.ok) needSendEmail = false;
}

// A meeting that ends before its answer counts as failed. An end after the answer leaves
// needSendEmail alone.
void WebUrlMeetPrivate::onMeetingEnd() {
    if (!awaitingAnswer) return;
    awaitingAnswer = false;
    needSendEmail = false;
}

// --- WebUrlMeet -------------------------------------------------------------------------------

WebUrlMeet::WebUrlMeet(QObject* parent) : QObject(parent), d(std::make_unique<WebUrlMeetPrivate>(this)) {
    // Made before the application wires its own receivers: a sign-out puts the settings
    // back before the welcome state signs in again with them.
    KVSignaler* hub = KVSignaler::instance();
    connect(hub, &KVSignaler::sig_loginResponse, this,
            [this](bool success, QString, bool) { d->onLoginResponse(success); });
    connect(hub, &KVSignaler::sig_logoutResponse, this, [this](bool, bool) { d->onLogoutResponse(); });
    connect(hub, &KVSignaler::sig_meeting_begin, this, [this] { d->onMeetingBegin(); });
    connect(hub, &KVSignaler::sig_meeting_startResponse, this,
            [this](MeetingResponse r) { d->onMeetingAnswer(r); });
    connect(hub, &KVSignaler::sig_meeting_joinResponse, this,
            [this](MeetingResponse r) { d->onMeetingAnswer(r); });
    connect(hub, &KVSignaler::sig_meeting_end, this, [this] { d->onMeetingEnd(); });
}

WebUrlMeet::~WebUrlMeet() {
    disconnect(&d->socket, &QUdpSocket::readyRead, this, &WebUrlMeet::readSlot);
    // Writes through the running container's configuration, so this object has to go before the
    // container does; without one the earlier settings are not written back.
    d->putBackEverything();
}

void WebUrlMeet::initUrlConnect() {
    // Port 0 lets the system pick a free port, which is why the number has to be published below.
    // After a failed bind the stored port is 0.
    if (!d->socket.bind(QHostAddress(QHostAddress::LocalHost), 0))
        qDebug() << "web link listener: bind to 127.0.0.1 failed:" << d->socket.errorString();
    // Where the sender outside the program finds the port: rewritten at every start.
    QSettings settings(QStringLiteral("WebUrl"), QString());
    settings.setValue(QStringLiteral("port"), int(d->socket.localPort()));
    // Writes the port out at once, as another process reads it.
    settings.sync();
    connect(&d->socket, &QUdpSocket::readyRead, this, &WebUrlMeet::readSlot, Qt::UniqueConnection);
    resetParam();
}

// Must be called before a link with an account arrives, or signInWithLink drops that link.
void WebUrlMeet::setLoginImpl(ILoginImpl* loginImpl) {
    d->loginImpl = loginImpl;
}

quint16 WebUrlMeet::port() const {
    return d->socket.localPort();
}

// The hook sees each datagram before the size and sender checks, including those that are then
// dropped.
void WebUrlMeet::setDatagramHook(DatagramHook hook) {
    d->hook = std::move(hook);
}

void WebUrlMeet::readSlot() {
    // Of several datagrams that came together only the last one taken counts.
    Datagram last;
    bool have = false;
    Datagram next;
    // Reads until nothing is pending, because QUdpSocket does not announce further datagrams while
    // one is left unread.
    while (d->readFromSocket(next)) {
        if (d->hook) d->hook(next);
        if (next.size > kMaxDatagramBytes) {
            qDebug() << "web link datagram of" << next.size << "bytes dropped: longer than"
                     << kMaxDatagramBytes;
            continue;
        }
        if (!next.sender.isLoopback()) {
            qDebug() << "web link datagram dropped: its sender" << next.sender.toString()
                     << "is not on loopback";
            continue;
        }
        last = next;
        have = true;
    }
    // An empty datagram that comes last also counts: it displaces an earlier one with text, and no
    // link runs.
    if (!have || last.bytes.isEmpty()) return;
    // The text ends at the first zero byte, so senders may include the terminator of a C string.
    const int nul = last.bytes.indexOf('\0');
    webUrlProcess(QString::fromUtf8(nul < 0 ? last.bytes : last.bytes.left(nul)));
}

void WebUrlMeet::webUrlProcess(QString link) {
    singletonReciver* upgrade = singletonReciver::instance();
    if (upgrade->isMustUpgrade()) {
        qDebug() << "web link ignored: a mandatory upgrade is pending";
        return;
    }
    if (upgrade->isUpgrading()) {
        d->informationBox(QObject::tr("程序升级中，不能进行会议"));
        return;
    }
    if (!parseUrlPram(link)) {
        if (IWLog* log = g_pFrameLog.load()) log->RealPrintA("%s parse param failed\r\n!", "webUrlProcess");
        d->informationBox(QObject::tr("网页参数解析错误!"));
        return;
    }
    // Command 4 is answered with the box alone and touches neither the sign-in nor a running
    // meeting.
    if (d->param.cmd == 4) {
        d->informationBox(QObject::tr("客户端已启动!"));
        return;
    }
    IConfDataContainer* container = d->container();
    if (!container || !container->IsInMeeting()) {
        mainParseProcess();
        return;
    }
    AppServices* app = AppServices::running();
    IMeetingManager* manager = app ? app->getMeetingManager() : nullptr;
    if (IMeetingUI* window = manager ? manager->getMeetingUi() : nullptr) Focuser(window->widget()).focus();
    // The answer to the box can come after this object is gone, so the callback holds a guarded
    // pointer.
    QPointer<WebUrlMeet> self(this);
    MessageboxManage::instance()->question(
        kBoxLevel,
        [self](MessageBoxReply reply) {
            if (!self || reply != 0) return;
            // Looked up again rather than captured, since the manager may have changed while the
            // question was open.
            AppServices* app = AppServices::running();
            if (IMeetingManager* manager = app ? app->getMeetingManager() : nullptr) {
                // Marked first, so that the window closes without asking.
                manager->setCloseFlag(true);
                if (IMeetingUI* window = manager->getMeetingUi()) window->widget()->close();
            }
            self->mainParseProcess();
        },
        tr("Korvani"), tr("是否结束当前会议，加入新的会议？"), MeessageBoxCell::OkButton, nullptr,
        KV::QUESTION, QPoint(0, 0));
}

bool WebUrlMeet::parseUrlPram(QString link) {
    // The scheme in front is not checked: anything before "://", the host and the slash is
    // accepted.
    const QString marker = QStringLiteral("://") + d->webHost() + QLatin1Char('/');
    const int at = link.indexOf(marker);
    if (at < 0) {
        qDebug() << "web link: the marker of the service's web host is missing";
        return false;
    }
    QString payload = link.mid(at + marker.size());
    // The opening quote lies before the marker, so just the closing one is left in the payload. It
    // goes first because it hides a trailing slash: QUJD/" becomes QUJD/ and then QUJD.
    if (link.startsWith(QLatin1Char('"'))) payload.chop(1);
    if (payload.endsWith(QLatin1Char('/'))) payload.chop(1);
    // Characters outside the Base64 alphabet are skipped and the closing "=" are optional.
    const QString text = QString::fromUtf8(percentDecoded(QByteArray::fromBase64(payload.toUtf8())));

    // Done after the marker check, so text without the marker leaves the previous link's values in
    // place. From here on, a key missing from the link means an empty or zero field.
    resetParam();
    ST_URL_PARAM& p = d->param;
    QString number;
    SplitCmd(text, QStringLiteral("cmd="), ';', number);
    p.cmd = decimal(number);
    SplitCmd(text, QStringLiteral("account="), ';', p.account);
    SplitCmd(text, QStringLiteral("accountPwd="), ';', p.accountPwd);
    // SplitCmd leaves its output untouched when the key is missing. Without this, a link with
    // cmd=3 and no roomNum would get room 3.
    number.clear();
    SplitCmd(text, QStringLiteral("roomNum="), ';', number);
    p.roomNum = decimal(number);
    SplitCmd(text, QStringLiteral("nickname="), ';', p.nickname);
    SplitCmd(text, QStringLiteral("roomPwd="), ';', p.roomPwd);
    // The search respects case, so the "Email=" inside "inviteEmail=" is not taken for this key.
    SplitCmd(text, QStringLiteral("email="), ';', p.email);
    SplitCmd(text, QStringLiteral("inviteEmail="), ';', p.inviteEmail);
    // Splitting an empty text would give a list with one empty entry; with the check the list
    // stays empty.
    if (!p.inviteEmail.isEmpty())
        p.inviteEmails = p.inviteEmail.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);

    // The password and the link itself never reach the log.
    qDebug().noquote() << "cmd:" << p.cmd;
    qDebug().noquote() << "account:" << p.account;
    qDebug().noquote() << "roomNum:" << p.roomNum;
    qDebug().noquote() << "nickname:" << p.nickname;
    qDebug().noquote() << "email:" << p.email;
    qDebug().noquote() << "inviteEmail:" << p.inviteEmail;

    // Command 1 joins and needs a room and a nickname; command 3 starts and needs a room and an
    // account. A room number that decimal() rejects is 0 and fails here. Other commands pass, and
    // webMainMeet logs those it does not know.
    switch (p.cmd) {
        case 1:
            return p.roomNum != 0 && !p.nickname.isEmpty();
        case 3:
            return p.roomNum != 0 && !p.account.isEmpty();
        default:
            return true;
    }
}

// Takes the text from the first occurrence of the key up to the separator, or to the end if none
// follows, and strips one pair of quotes: nickname="Ann"; gives Ann.
void WebUrlMeet::SplitCmd(const QString& text, const QString& key, char separator, QString& value) {
    if (key.isEmpty()) return;
    const int at = text.indexOf(key);
    if (at < 0) return;
    const int start = at + key.size();
    const int end = text.indexOf(QLatin1Char(separator), start);
    QString found = text.mid(start, end < 0 ? -1 : end - start);
    // A single quote character both starts and ends the text; the length is held at 0 there, so
    // the value becomes empty.
    if (!found.isEmpty() && found.startsWith(QLatin1Char('"')) && found.endsWith(QLatin1Char('"')))
        found = found.mid(1, qMax(0, found.size() - 2));
    value = found;
}

// Chooses the account for the command. A link without an account, or with the one already signed
// in, runs at once; any other account is signed in first, after a sign-out if needed.
void WebUrlMeet::mainParseProcess() {
    const ST_URL_PARAM& p = d->param;
    if (!d->isLogin()) {
        if (!p.account.isEmpty()) {
            d->signInWithLink(false);
        } else if (p.cmd == 1) {
            // Joining works without a sign-in. This path bypasses webMainMeet and so does not set
            // needSendEmail.
            webJoinMeet();
        }
        return;
    }
    if (!p.account.isEmpty() && p.account != d->firstUserName()) {
        d->signInWithLink(true);
        return;
    }
    webMainMeet();
}

// To be called after a successful sign-in; it does nothing unless a link was waiting. The flag is
// cleared first, so that one link runs once.
void WebUrlMeet::loginSucess() {
    if (!d->webUrlMeeting) return;
    d->webUrlMeeting = false;
    d->putBackCredentials();
    // Without kept settings there is nothing to put back at the sign-out, so no link session is
    // recorded.
    d->linkSession = d->earlier.has_value();
    webMainMeet();
}

void WebUrlMeet::webMainMeet() {
    switch (d->param.cmd) {
        case 3:
            // Set before the request, which clears it again when the meeting flow refuses; set
            // afterwards, it would survive a refusal.
            d->needSendEmail = true;
            webStartMeet();
            break;
        case 2:
            d->needSendEmail = true;
            webHostMeet();
            break;
        case 1:
            d->needSendEmail = true;
            webJoinMeet();
            break;
        default:
            qDebug() << "web url param cmd error!";
            break;
    }
}

void WebUrlMeet::webJoinMeet() {
    MeetingRequest request;
    request.simple = false;
    request.roomId = qint64(d->param.roomNum);
    request.name = d->param.nickname;
    request.email = d->param.email;
    d->request(false, request);
}

// Starts a meeting without using the link's room number; the request carries -1 instead.
void WebUrlMeet::webHostMeet() {
    if (!d->isLogin()) {
        qDebug() << "not login";
        d->needSendEmail = false;
        return;
    }
    MeetingRequest request;
    request.simple = false;
    request.roomId = -1;
    d->request(true, request);
}

void WebUrlMeet::webStartMeet() {
    IConfDataContainer* container = d->container();
    if (!d->isLogin() || !container) {
        qDebug() << "not login";
        d->needSendEmail = false;
        return;
    }
    ClientConfig client;
    if (IConfConfig* held = d->config()) held->ReadClientConfig(client);
    RoomInfo room;
    room.LoginRoomNo = uint32_t(d->param.roomNum);
    room.RoomAppID = client.RoomAppID;
    // The room reaches the meeting flow as the container's current room, not in the request, which
    // carries -1. It therefore has to be set before the request goes out.
    container->SetCurrentRoom(room);
    MeetingRequest request;
    request.simple = true;
    request.roomId = -1;
    d->request(true, request);
}

void WebUrlMeet::savePassWord() {
    IConfConfig* held = d->config();
    LoginParam login;
    if (!held || !held->ReadLoginParam(login)) return;
    login.SavePwd = 1;
    login.AutoLogin = 1;
    // The link carries the password in the form the web login sends.
    login.IsNeedMD5Encode = 0;
    held->WriteLoginParam(login);
}

bool WebUrlMeet::isNeedSendEmail() {
    return d->needSendEmail;
}

void WebUrlMeet::resetSendEmailFlag() {
    d->needSendEmail = false;
}

// Hands out a copy, so a later link does not change what the caller holds.
ST_URL_PARAM WebUrlMeet::getWebUrlParam() {
    return d->param;
}

void WebUrlMeet::resetParam() {
    d->param = ST_URL_PARAM();
}
