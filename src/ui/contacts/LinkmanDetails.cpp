/*
 * Fills the contact window from one contact record and turns its buttons into a rename, a meeting
 * call or an invitation to register. initCtrlData comes first: the copy it stores in
 * LinkmanDetailsPrivate is what presence pushes, renames and calls then read and change. A call
 * takes two steps: the click records the wish and asks for a meeting through KVSignaler, then
 * startMeetingResponse picks a chat message or a mail by the contact's presence. Service answers
 * arrive as signals of shared singletons, so a request connects its handler before it is sent, and
 * the handler disconnects itself when the answer comes. The answer timer and the meeting-call
 * handler's expectation start and end together.
 */
#include "ui/contacts/LinkmanDetails.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegExp>
#include <QTimer>
#include <QVector>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/MailServices.h"
#include "core/actions/WebActionSupport.h"
#include "core/config/ConfigRecords.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "core/records/RoomRecords.h"
#include "im/ImBizService.h"
#include "im/ImTblDevice.h"
#include "platform/qt/WindowFlags.h"
#include "ui/contacts/ContactsApp.h"
#include "ui/contacts/LinkmanResources.h"
#include "ui/contacts/MeetingCallRules.h"
#include "ui/contacts/UserStateText.h"
#include "ui/contacts/meetingCall.h"
#include "ui_LinkmanDetails.h"
#include "uikit/EditableLabel.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/KVToast.h"
#include "uikit/KvTitleBar.h"

namespace {

constexpr int kToastMs = 1500;
// In pixels, shared by the remark name (its widget is 10 wider) and the elided e-mail address, so
// both lines of the window end at about the same width.
constexpr int kShownWidth = 220;
// Counted in characters by the editor, unlike kNameBytes below, which counts bytes.
constexpr int kRemarkNameChars = 63;
// The limit, in UTF-8 bytes, of a contact's name in the no-answer box.
constexpr int kNameBytes = 20;
// Marks the shown contact as invited until its presence is loaded again; no presence of the
// protocol has this value.
constexpr int kInvitedMark = 3;

// Characters a remark name may not hold: ASCII punctuation and the full-width marks. A
// backslash, a hyphen, an underscore, a full stop and white space are allowed.
const QRegExp& forbiddenName() {
    // The pattern has to cover the whole text, so the class is wrapped in ".*" on both sides:
    // "a/b" matches and is refused, "a-b" does not match and is accepted.
    static const QRegExp re(QStringLiteral(".*[`~!@#$%\\^&*()\"+=|,{}:;/<>?\\[\\]'"
                                           "！￥…（）—【】‘’“”；：。，、？]+.*"),
                            Qt::CaseSensitive, QRegExp::RegExp);
    return re;
}

bool holdsForbidden(const QString& text) {
    // QRegExp stores the result of a match inside the object, so a copy is matched and the shared
    // one stays unchanged.
    QRegExp re = forbiddenName();
    return re.exactMatch(text);
}

// A value inside the register invitation's parameter text: a quote or a backslash in it
// would end the value or change the text that follows.
QString quoted(const QString& value) {
    QString out = value;
    // Backslashes go first: in the other order the backslash just put before a quote would be
    // doubled too, and the quote would end the value again. With this order a"b becomes "a\"b".
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

class LinkmanDetailsPrivate {
public:
    // Runs before setupUi, so the widgets behind ui() do not exist yet and must not be touched
    // here. The invitation timer fires once per invitation; the purge timer repeats for the life
    // of the window.
    LinkmanDetailsPrivate(LinkmanDetails* q, const LinkmanTimes& times)
        : q(q), times(times), call(new meetingCall(q, times)) {
        inviteTimer.setSingleShot(true);
        inviteTimer.setInterval(times.answerWaitMs);
        purgeTimer.setSingleShot(false);
        purgeTimer.setInterval(times.purgeEveryMs);
        QObject::connect(&purgeTimer, &QTimer::timeout, q, [this] { purge(); });
        purgeTimer.start();
    }

    // Drops addresses whose invitation is older than purgeAfterMs, so the map does not grow
    // without end. With a limit of 5000, an entry of time 4000 goes at 10000 (6000 > 5000) but
    // stays at 9000. A dropped address counts as never invited, so purgeAfterMs must not be
    // shorter than resendAfterMs or the resend block would end early.
    void purge() {
        const qint64 now = times.now();
        for (auto it = sentInvitations.begin(); it != sentInvitations.end();) {
            if (now - it.value() > times.purgeAfterMs)
                it = sentInvitations.erase(it);
            else
                ++it;
        }
    }

    // State 0 goes with the name shown as a label, 1 with the open editor; it has to change
    // together with `editing`.
    void setNameButtonState(int state) { ui()->editManNameBtn->setState(state); }
    Ui_LinkmanDetails* ui() const { return q->ui.get(); }

    // The answer timer ran out: the user is told to try again.
    void onNoAnswer() {
        inviteTimer.stop();
        call->stopExpecting();
        // Changes the stored contact itself, not a copy, so the name keeps its spaces in place of
        // line breaks afterwards.
        contact.remarkName.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString name = GuiCommon::limitString1(contact.remarkName, kNameBytes);
        KVMessageBox::infomation(QStringLiteral("Korvani"),
                                 LinkmanDetails::tr("%1未响应你的会议邀请，请重试。").arg(name),
                                 KVMessageBox::OkButton, nullptr, KV::INFOMATIO, LinkmanDetails::tr("好的"));
    }

    // Used when the answer arrives and when the meeting ends. Both halves are needed: the timer
    // would still report a missing answer, and the handler would still be expecting one.
    void stopWaiting() {
        inviteTimer.stop();
        call->stopExpecting();
    }

    void sendImInvitation();
    void sendInvitationMail();
    void sendRegisterInvitation();

    LinkmanDetails* q;
    LinkmanTimes times;
    Im::ImContactDetailMsg contact;
    // Created with this object, before the window's widgets; call() hands it out.
    meetingCall* call;
    EditableLabel* nameLbl = nullptr;
    // True while the remark name's editor is open. It decides whether the next click or Enter
    // opens the editor or submits the name.
    bool editing = false;
    QString submitted;
    QTimer inviteTimer;
    // Set by this window's start click and cleared by the next start response. It tells a meeting
    // started for this contact from one started elsewhere, since both give the same signal.
    bool startRequested = false;
    QTimer purgeTimer;
    // E-mail address to the time of its last register invitation, on the clock of times.now().
    QMap<QString, qint64> sentInvitations;
};

// Sends the meeting invitation as a chat message and begins to wait for the answer. Without a
// container or a known local user it still sends, with 0 as meeting or sender id.
void LinkmanDetailsPrivate::sendImInvitation() {
    IConfDataContainer* container = contacts::container();
    RoomUserInfo local;
    IUserManager* users = container ? container->GetUserManager() : nullptr;
    const bool known = users && users->GetLocalUser(local);
    const uint64_t meetingId = container ? uint64_t(container->GetCurrentRoom().LoginRoomNo) : 0;

    Im::ChatMsgData msg;
    msg.msgtype = contacts::kMsgInvite;
    msg.fromid = known ? local.UserID : 0;
    msg.toid = uint64_t(contact.userId);
    msg.meetingid = meetingId;
    msg.source = 0;
    bool serializedOk = false;
    msg.content =
        contacts::inviteContent(known ? GuiCommon::convert2QString(local.DisplayName) : QString(),
                                contact.email, LinkmanDetails::tr("邀请你进行视频会议。"), &serializedOk);
    // A failed serialisation is only logged; the message goes out with whatever content was
    // returned.
    if (!serializedOk) qDebug() << "serialize Im::User::MeetingInviteReq failed.";
    qDebug() << "------- msg.fromId:" << msg.fromid << "msg.toId:" << msg.toid;
    call->setInvitedManName(contact.remarkName);
    ImBizService::instance()->sendChatMessage(msg);
    // The wait uses the same receiver and meeting id as the message. Starting a timer that is
    // already running restarts it, so a second invitation gets the full waiting time.
    inviteTimer.start();
    call->expectAnswer(msg.toid, meetingId);
}

// No answer is awaited for a mail, so the invitation timer stays off; the constructor's connection
// to EmailService reports how the sending went.
void LinkmanDetailsPrivate::sendInvitationMail() {
    QString subject;
    QString body;
    q->getEmailDataByEmailBoxType(email::WebService, subject, body);
    EmailService::instance()->sendEmailByWebService(contact.email, subject, body);
}

// Asks the service to mail an invitation to register, at most once per address within
// resendAfterMs. The early returns come before the time is stored, so an unsupported interface
// language does not block a later try.
void LinkmanDetailsPrivate::sendRegisterInvitation() {
    const QString address = contact.email;
    QWidget* button = ui()->KorvaniBtn;
    auto found = sentInvitations.constFind(address);
    // The limit itself still blocks: with resendAfterMs at 60000 a click after 60000 ms shows the
    // toast again without sending, and one after 60001 ms sends.
    if (found != sentInvitations.constEnd() && times.now() - found.value() <= times.resendAfterMs) {
        KVToast::instance()->showInWidget(button, LinkmanDetails::tr("邀请邮件已发送。"), kToastMs);
        return;
    }
    QString templateName;
    switch (KVLanguager::instance()->curLanguage()) {
        case KVLanguager::English:
            templateName = QStringLiteral("user_invite");
            break;
        case KVLanguager::SimplifiedChinese:
            templateName = QStringLiteral("user_invite_zh");
            break;
        default:
            qDebug() << "UNKNOWN LANGUAGE";
            return;
    }
    LoginParam login;
    contacts::readLogin(login);
    const QString account =
        login.UserNameList.empty() ? QString() : GuiCommon::convert2QString(login.UserNameList.front());
    // nick_name carries the contact's address and email the account of the inviting user. For
    // address A and account B the text is { nick_name:"A",email:"B"}, with the keys unquoted.
    const QString params = QStringLiteral("{ nick_name:") + quoted(address) + QStringLiteral(",email:") +
                           quoted(account) + QStringLiteral("}");
    SendGeneralEmailService* service = SendGeneralEmailService::instance();
    // Connected before the request, so an answer given during the call is not lost. With the
    // window as context object, Qt drops the handler when the window is destroyed, and the
    // captured button is not used after that.
    QObject::connect(
        service, &SendGeneralEmailService::sgl_sendGeneralEmailResult, q, [this, button](bool ok, QString) {
            QObject::disconnect(SendGeneralEmailService::instance(),
                                &SendGeneralEmailService::sgl_sendGeneralEmailResult, q, nullptr);
            if (ok)
                KVToast::instance()->showInWidget(button, LinkmanDetails::tr("邀请邮件已发送。"), kToastMs);
        });
    // Stored before the answer: a failed send also blocks a second try for a while.
    sentInvitations.insert(address, times.now());
    // A request that did not start brings no answer, so the handler is removed here; left
    // connected, it would react to the answer of a later request.
    if (!service->SendGeneralEmail(address, templateName, q->getEmailSubjectByCurLang(), params))
        QObject::disconnect(service, &SendGeneralEmailService::sgl_sendGeneralEmailResult, q, nullptr);
}

LinkmanDetails::LinkmanDetails(QWidget* parent, const LinkmanTimes& times)
    : kvWidget(parent), ui(std::make_unique<Ui_LinkmanDetails>()) {
    contacts::initResources();
    // Has to exist before the connections below, whose handlers read and change it.
    d = std::make_shared<LinkmanDetailsPrivate>(this, times);
    ui->setupUi(this);
    setObjectName(QStringLiteral("LinkmanDetails"));
    GuiCommon::loadQss(this, QStringLiteral("linkmanDetails.qss"));
    // Qt otherwise shows tooltips only in an active window; the full e-mail address is readable
    // only in its tooltip when the label is elided.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));

    ui->remarkNameTips->setWordWrap(true);
    ui->remarkNameTips->hide();

    auto* name = new EditableLabel(ui->manInfosWdt, true);
    name->setObjectName(QStringLiteral("nameLbl"));
    name->setFixedSize(kShownWidth + 10, 25);
    ui->nameLayout->insertWidget(1, name);
    d->nameLbl = name;
    name->setMaxLength(kRemarkNameChars, true);
    name->createLayout(true, false, false);
    name->setMaxDisplayWidth(kShownWidth);
    name->allowEmpty(false, QString());
    // A remark name comes from the contact server: never markup.
    name->getLabelWidget()->setTextFormat(Qt::PlainText);
    name->getLabelWidget()->setAlignment(Qt::AlignCenter);
    // Checks the name while it is typed and blocks the button for an empty or forbidden one. The
    // button is the only thing blocked here, so the Enter key needs its own check below.
    connect(name->getLineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) {
            d->nameLbl->getLineEdit()->setPlaceholderText(tr("昵称(必填)"));
            ui->editManNameBtn->setEnabled(false);
        } else if (holdsForbidden(text)) {
            ui->remarkNameTips->setText(tr("昵称不能包含特殊字符，请检查后重试"));
            ui->remarkNameTips->show();
            ui->editManNameBtn->setEnabled(false);
        } else {
            ui->remarkNameTips->hide();
            ui->editManNameBtn->setEnabled(true);
        }
    });

    ui->titleBar->dontMoveButtons();
    ui->titleBar->clearAllFunc();
    // Closing from the title bar goes through close(), and so through closeEvent, which also ends
    // an open edit.
    ui->titleBar->resetClosefunc([this] { return close(); });
    ui->titleBar->setFlags(19);
    ui->titleBar->setTitle(tr("查看详情"));

    connect(ui->editManNameBtn, &QPushButton::clicked, this, [this] {
        // handSwitch(false) opens the editor and handSwitch(true) returns to the label. `editing`
        // still has its value from before the click, so the first click opens and the second
        // closes; AfterModifyRemarkName flips the flag and therefore has to come last.
        d->nameLbl->handSwitch(d->editing);
        d->submitted = d->nameLbl->editText().replace(QLatin1Char('\n'), QLatin1Char(' '));
        AfterModifyRemarkName(d->submitted);
    });
    connect(name, &EditableLabel::enterKeyPressed, this, [this] {
        // Enter works even while the button is disabled. A forbidden name reopens the editor and
        // submits nothing, and `editing` stays as it was.
        if (holdsForbidden(d->nameLbl->editText())) {
            d->nameLbl->handSwitch(false);
            return;
        }
        d->submitted = d->nameLbl->editText().replace(QLatin1Char('\n'), QLatin1Char(' '));
        AfterModifyRemarkName(d->submitted);
    });
    connect(ui->localEmailBtn, &QPushButton::clicked, this, [this] {
        // Qt keeps the hover state in this attribute and clears it on a leave event. Clearing it
        // by hand keeps the button from staying highlighted when another program comes to the
        // front and no leave event arrives.
        ui->localEmailBtn->setAttribute(Qt::WA_UnderMouse, false);
        sendInviteEmailByEmailBoxType(email::LocalEmailBox);
    });
    connect(ui->GmailBtn, &QPushButton::clicked, this, [this] {
        ui->GmailBtn->setAttribute(Qt::WA_UnderMouse, false);
        sendInviteEmailByEmailBoxType(email::Gmail);
    });
    connect(ui->KorvaniBtn, &QPushButton::clicked, this, [this] { d->sendRegisterInvitation(); });
    connect(ui->copyInviteData, &QPushButton::clicked, this, [this] {
        GetUserInviteContentService* service = GetUserInviteContentService::instance();
        connect(service, &GetUserInviteContentService::sgl_getUserInviteContentResult, this,
                [this](bool ok, QString content) {
                    // A lambda cannot be named in a disconnect, so the null slot removes the
                    // window's connections to this signal as a whole. Without it a second click
                    // would run the handler twice.
                    disconnect(GetUserInviteContentService::instance(),
                               &GetUserInviteContentService::sgl_getUserInviteContentResult, this, nullptr);
                    if (!ok) {
                        KVToast::instance()->showInWidget(this, tr("未知连接错误。"), kToastMs);
                        qDebug() << "GetUserInviteContent failed";
                        return;
                    }
                    // Only this exact tag is taken out, with nothing put in its place: "a<br/>b"
                    // is copied as "ab".
                    QApplication::clipboard()->setText(content.remove(QStringLiteral("<br/>")));
                    KVToast::instance()->showInWidget(ui->copyInviteData, tr("已复制。"), kToastMs);
                });
        if (!reqSerInviteEmailDataByCurLang(CopyInvite))
            disconnect(service, &GetUserInviteContentService::sgl_getUserInviteContentResult, this, nullptr);
    });
    // Stays connected for the life of the window, unlike the one-time handlers above. During a
    // meeting a successful mail gives no toast.
    connect(EmailService::instance(), &EmailService::sgl_sendEmailByWebServiceResult, this, [this](bool ok) {
        if (!ok) {
            qDebug() << "send email  failed by default emailBox .";
            return;
        }
        if (!contacts::isInMeeting())
            KVToast::instance()->showInWidget(this, tr("邀请邮件已发送。"), kToastMs);
    });
    connect(ui->startMeetingBtn, &QPushButton::clicked, this, [this] {
        // Set before the signal is emitted: a directly connected receiver may answer inside the
        // emit, and startMeetingResponse would then find no request.
        d->startRequested = true;
        MeetingRequest request;
        request.simple = false;
        request.roomId = -1;
        emit KVSignaler::instance()->sig_meeting_startRequest(request);
    });
    connect(KVSignaler::instance(), &KVSignaler::sig_meeting_startResponse, this,
            [this](MeetingResponse response) { startMeetingResponse(response.ok); });
    connect(d->call, &meetingCall::sgl_inviteerRspMeetingReq, this, [this] { d->stopWaiting(); });
    // Ends the wait as well, since an invitation to a meeting that is over needs no "no answer"
    // box.
    connect(KVSignaler::instance(), &KVSignaler::sig_meeting_end, this, [this] {
        d->stopWaiting();
        ui->startMeetingBtn->setEnabled(true);
    });
    connect(&d->inviteTimer, &QTimer::timeout, this, [this] { d->onNoAnswer(); });
}

// Defined here because the unique_ptr member needs the complete Ui_LinkmanDetails to delete it,
// and the header only declares that class.
LinkmanDetails::~LinkmanDetails() = default;

meetingCall* LinkmanDetails::call() const {
    return d->call;
}

// The single-shot timer is the only record of the wait, so this turns false on an answer, at the
// meeting's end and at the time-out.
bool LinkmanDetails::isAwaitingAnswer() const {
    return d->inviteTimer.isActive();
}

// Stores the record first, because updateUserState at the end compares its id with the stored
// contact and would otherwise return without showing the presence. A presence loaded here also
// replaces an earlier invited mark.
void LinkmanDetails::initCtrlData(Im::ImContactDetailMsg msg) {
    d->contact = msg;
    initCtrlByUserType(msg.uState == -1);
    ui->firstNameCharLbl->setStyleSheet(
        QStringLiteral("color:white; font:bold 30px \"Arial\"; border:2px solid white; border-radius:27px;") +
        GuiCommon::getHeaderIconColor(msg.remarkName));
    // The badge shows the first character after leading white space, in upper case: " anna" gives
    // "A". An empty name gives an empty badge.
    ui->firstNameCharLbl->setText(msg.remarkName.trimmed().left(1).toUpper());
    d->nameLbl->setText(msg.remarkName);
    // Applies the style sheet's font now. Before a widget is first shown its font may still be the
    // default, and the address would be cut at the wrong place.
    ui->emailLbl->ensurePolished();
    ui->emailLbl->setText(
        QFontMetrics(ui->emailLbl->font()).elidedText(msg.email, Qt::ElideRight, kShownWidth));
    // A tooltip that looks like HTML is drawn as rich text; escaping shows the address as it is
    // written.
    ui->emailLbl->setToolTip(msg.email.toHtmlEscaped());
    ui->registerUserNickname->setText(msg.firstName);
    updateUserState(long(msg.userId), Im::ImUserStateType(msg.uState));
}

// Also brings the start button in line with the meeting state, so loading a contact or a presence
// push enables or disables it again.
void LinkmanDetails::initCtrlByUserType(bool unregistered) {
    ui->inviteWdt->setVisible(unregistered);
    ui->regUserStatelabel->setVisible(!unregistered);
    ui->regUserState->setVisible(!unregistered);
    ui->regMarkLabel->setVisible(!unregistered);
    ui->registerUserNickname->setVisible(!unregistered);
    ui->startMeetingBtn->setEnabled(!contacts::isInMeeting());
}

// Pushes arrive for other users too, hence the id check. Writing the new state removes
// kInvitedMark, after which the contact can be invited again.
void LinkmanDetails::updateUserState(long userId, Im::ImUserStateType state) {
    if (int64_t(userId) != d->contact.userId) return;
    d->contact.uState = int32_t(state);
    initCtrlByUserType(state == Im::IM_USER_NOT_REGISTERED);
    ui->regUserStatelabel->setState(int(state));
    ui->regUserState->setState(int(state));
    ui->regUserState->setText(Im::convertUserState2str(state));
}

void LinkmanDetails::startMeeting() {
    ui->startMeetingBtn->click();
}

// Sets the open state directly instead of calling AfterModifyRemarkName, which toggles and would
// submit the name if the editor were already open.
void LinkmanDetails::editLinkMan() {
    d->submitted = d->nameLbl->editText();
    d->nameLbl->handSwitch(false);
    d->setNameButtonState(1);
    // Opening the editor twice leaves it open, so the flag says "editing" either way.
    d->editing = true;
}

// Returns a copy. After a call its uState may be kInvitedMark, which is no presence.
Im::ImContactDetailMsg LinkmanDetails::getCurContactMsg() const {
    return d->contact;
}

void LinkmanDetails::hideChildWidget() {
    d->call->hideChildWidget();
}

// Works on bytes, which is sound for UTF-8: the byte of a space never occurs inside a longer
// character. Tabs and full-width spaces are kept.
QByteArray LinkmanDetails::handleNewNameText(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (char c : text) {
        if (c == ' ') {
            // A space is only remembered, and written when another character follows. For "  a  b
            // " the leading spaces find `out` empty and are dropped, the two inner ones become one
            // before b, and the last is never written: "a b".
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace) out.append(' ');
        pendingSpace = false;
        out.append(c);
    }
    return out;
}

// Called after the editor has been switched. If it was closed before, this only records that it is
// open now; otherwise it submits the name. The new name reaches the contact and the local table
// only once the server has accepted it. An unchanged name is sent as well.
void LinkmanDetails::AfterModifyRemarkName(const QString& submitted) {
    if (!d->editing) {
        d->setNameButtonState(1);
        d->editing = true;
        return;
    }
    d->setNameButtonState(0);
    d->editing = false;
    const QString newName = QString::fromUtf8(handleNewNameText(submitted.toUtf8()));
    const QString previous = d->contact.remarkName;
    // A name of spaces alone would reach the server and the store empty.
    if (newName.isEmpty()) {
        d->nameLbl->setText(previous);
        return;
    }
    // Kept for the answer: by then the window may show another contact, whose name must not be
    // overwritten.
    const uint64_t userId = uint64_t(d->contact.userId);
    auto answered = [this, newName, previous, userId](bool ok) {
        disconnect(ImBizService::instance(), &ImBizService::sgl_modifyFriendInfo, this, nullptr);
        if (ok) {
            if (uint64_t(d->contact.userId) == userId) {
                d->contact.remarkName = newName;
                // Shows the name with its spaces tidied, which can differ from what was typed.
                d->nameLbl->setText(newName);
            }
            // Outside the id check, so the rename is stored for the right user even if the window
            // has moved on to another contact.
            ImTblDevice::instance()->modifyRemarkNameInDBByUserId(newName, long(userId));
            return;
        }
        KVMessageBox::infomation(QStringLiteral("Korvani"), tr("保存失败，请重试。"), KVMessageBox::OkButton,
                                 nullptr, KV::INFOMATIO, tr("好的"));
        if (uint64_t(d->contact.userId) == userId) d->nameLbl->setText(previous);
    };
    // Connected before sending, so that an answer during the call is caught. When sending fails,
    // the direct call of the same handler removes this connection again and restores the old name.
    connect(ImBizService::instance(), &ImBizService::sgl_modifyFriendInfo, this, answered);
    // Not sent means no answer will come: it failed now.
    if (!ImBizService::instance()->modifyFriendInfo(userId, newName)) answered(false);
}

// The template depends on language and type: English with CopyInvite gives "copy_invite",
// Simplified Chinese with EmailInvite gives "email_invite_zh". True means only that the request
// started; the text comes through the service's signal, which the caller must have connected
// beforehand.
bool LinkmanDetails::reqSerInviteEmailDataByCurLang(LinkmanDetails::emailDataType type) {
    QString templateName;
    switch (KVLanguager::instance()->curLanguage()) {
        case KVLanguager::English:
            templateName =
                type == EmailInvite ? QStringLiteral("email_invite") : QStringLiteral("copy_invite");
            break;
        case KVLanguager::SimplifiedChinese:
            templateName =
                type == EmailInvite ? QStringLiteral("email_invite_zh") : QStringLiteral("copy_invite_zh");
            break;
        default:
            // No toast here, unlike the failed request below: callers see the same false, the user
            // sees nothing.
            qDebug() << "UNKNOWN LANGUAGE";
            return false;
    }
    IConfDataContainer* container = contacts::container();
    IUserManager* users = container ? container->GetUserManager() : nullptr;
    const QString userId = QString::number(users ? users->GetAccountUserID() : 0u);
    const QString key =
        QString::fromStdString(wsaction::ApplicationKey(container ? container->GetConfConfig() : nullptr));
    if (!GetUserInviteContentService::instance()->GetUserInviteContent(d->contact.email, templateName, userId,
                                                                       key)) {
        KVToast::instance()->showInWidget(this, tr("未知连接错误。"), kToastMs);
        qDebug() << "GetUserInviteContent failed";
        return false;
    }
    return true;
}

// Fetches the invitation text first and opens the mail from the handler. The mail type is captured
// by value, while the subject is made when the answer comes, in the language set at that time.
void LinkmanDetails::sendInviteEmailByEmailBoxType(email::EmailType type) {
    GetUserInviteContentService* service = GetUserInviteContentService::instance();
    connect(service, &GetUserInviteContentService::sgl_getUserInviteContentResult, this,
            [this, type](bool ok, QString content) {
                disconnect(GetUserInviteContentService::instance(),
                           &GetUserInviteContentService::sgl_getUserInviteContentResult, this, nullptr);
                if (!ok) {
                    KVToast::instance()->showInWidget(this, tr("未知连接错误。"), kToastMs);
                    qDebug() << "GetUserInviteContent failed";
                    return;
                }
                // A WebService type has no branch, so its text would be dropped; meeting mails of
                // that kind go through sendInvitationMail.
                if (type == email::Gmail)
                    EmailService::instance()->sendEmailByGmail(getEmailSubjectByCurLang(), content);
                else if (type == email::LocalEmailBox)
                    EmailService::instance()->sendEmailByLocalEmailBox(getEmailSubjectByCurLang(), content);
            });
    if (!reqSerInviteEmailDataByCurLang(EmailInvite))
        disconnect(service, &GetUserInviteContentService::sgl_getUserInviteContentResult, this, nullptr);
}

// Reads the inviter's display name from the login record. The name stands last in English and
// first in Chinese; the register invitation uses the same subject.
QString LinkmanDetails::getEmailSubjectByCurLang() {
    LoginParam login;
    contacts::readLogin(login);
    const QString name = GuiCommon::convert2QString(login.DisplayName);
    switch (KVLanguager::instance()->curLanguage()) {
        case KVLanguager::English:
            return QStringLiteral("You have received an invitation to join Korvani from your friend ") + name;
        case KVLanguager::SimplifiedChinese:
            return name + QStringLiteral("邀请你加入Korvani");
        default:
            qDebug() << "UNKNOWN LANGUAGE";
            return QString();
    }
}

// The three types give the same result: the current room's name as subject, empty without a
// container, and an empty body. Whatever the caller's strings held is overwritten.
void LinkmanDetails::getEmailDataByEmailBoxType(email::EmailType type, QString& subject, QString& body) {
    switch (type) {
        case email::LocalEmailBox:
        case email::Gmail:
        case email::WebService: {
            IConfDataContainer* container = contacts::container();
            subject =
                container ? GuiCommon::convert2QString(container->GetCurrentRoom().RoomName) : QString();
            body = QString();
            break;
        }
    }
}

void LinkmanDetails::startMeetingResponse(bool ok) {
    if (!ok) {
        // Forgets the request, so that a later meeting started from another window does not invite
        // this contact.
        d->startRequested = false;
        return;
    }
    // This and the state below apply to any started meeting; the invitation further down needs a
    // request from this window.
    ui->startMeetingBtn->setEnabled(false);
    ImBizService::instance()->setUserState(Im::IM_USER_IN_MEETING);
    if (!d->startRequested) return;
    d->startRequested = false;
    // The contact was invited already and no presence has come since, so no second invitation goes
    // out and the window stays open.
    if (d->contact.uState == kInvitedMark) return;

    IConfDataContainer* container = contacts::container();
    const uint64_t meetingId = container ? uint64_t(container->GetCurrentRoom().LoginRoomNo) : 0;
    QVector<uint64_t> members{uint64_t(d->contact.userId)};
    ImBizService::instance()->createMeetingNotify(meetingId, members, 0);
    // Someone online or in a meeting can answer a chat message; the others get a mail. In any
    // other state nothing is sent, yet the window still closes and the contact is marked.
    switch (d->contact.uState) {
        case Im::IM_USER_ONLINE:
        case Im::IM_USER_IN_MEETING:
            d->sendImInvitation();
            break;
        case Im::IM_USER_OFFLINE:
        case Im::IM_USER_NOT_REGISTERED:
            d->sendInvitationMail();
            break;
        default:
            break;
    }
    close();
    // Set after the switch, which reads the real presence: marked earlier, the contact would fall
    // into the default case and get no invitation.
    d->contact.uState = kInvitedMark;
}

void LinkmanDetails::retranslate() {
    ui->titleBar->setTitle(tr("查看详情"));
    ui->startMeetingBtn->setText(tr("开始会议"));
    ui->localEmailLbl->setText(tr("默认邮箱"));
    ui->copyInviteDataLbl->setText(tr("复制邀请"));
    ui->inviteLabel->setText(tr("邀请加入Korvani"));
    ui->inviteLabel->setToolTip(tr("邀请加入Korvani"));
    // isHidden() tells whether the tip itself was hidden. isVisible() would also be false for a
    // shown tip while the window is closed, and the tip would keep the old language.
    if (!ui->remarkNameTips->isHidden())
        ui->remarkNameTips->setText(tr("昵称不能包含特殊字符，请检查后重试"));
    // The invited mark has no presence text, so the label is left alone until a real state
    // arrives.
    if (d->contact.uState != kInvitedMark)
        ui->regUserState->setText(Im::convertUserState2str(Im::ImUserStateType(d->contact.uState)));
}

// Ends an open edit without calling AfterModifyRemarkName, so nothing is sent to the server.
// Resetting the flag makes the next click open the editor instead of submitting.
void LinkmanDetails::closeEvent(QCloseEvent* event) {
    d->nameLbl->handSwitch(true);
    d->setNameButtonState(0);
    d->editing = false;
    kvWidget::closeEvent(event);
}

void LinkmanDetails::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed. The base class gets the event
    // in either case.
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
