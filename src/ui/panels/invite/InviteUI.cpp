/*
 * Invites people to the running meeting in three ways: a prefilled message opened in the mail
 * program or in web mail, mails queued through the web service, and text put on the clipboard.
 * GetInviteContent fills one template from which both compose addresses are built, while the
 * clipboard texts read the room record directly. Room data is fetched anew at each use, so the
 * panel keeps nothing about the meeting but the room pointer. Typed addresses and those carried by
 * a web link meet in sendTo, which drives one shared mail action; the destructor cancels that
 * action before anything else goes.
 */
#include "ui/panels/invite/InviteUI.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include "app/flow/WebUrlMeet.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KorvaniApp.h"
#include "platform/qt/WindowFlags.h"
#include "ui/panels/participants/PanelAccess.h"
#include "uikit/EMailInputTextEdit.h"
#include "uikit/KVMeetingee.h"
#include "uikit/KVToast.h"
#include "uikit/KvTitleBar.h"
#include "uikit/TextFit.h"

const char* const InviteUI::kWebMailHostParam = "WebMailHost";
const char* const InviteUI::kDefaultWebMailHost = "mail.google.com";

class Ui_InviteUI {
public:
    KvTitleBar* titileWidget;
    QWidget* widget;
    QLabel* label_inviteByEmail;
    QPushButton* InviteUI_defautEmailBtn;
    QLabel* label_2;
    QPushButton* InviteUI_GmailBtn;
    QLabel* label_3;
    QLabel* label_inviteByKorvani;
    QPushButton* InviteUI_sendBtn;
    KVMeetingee* meetingee;
    QPushButton* InviteUI_copyUrlBtn;
    QPushButton* InviteUI_copyInfoBtn;

    void setupUi(QWidget* panel) {
        panel->setObjectName(QStringLiteral("InviteUI"));
        panel->resize(600, 505);
        panel->setStyleSheet(QString());
        titileWidget = new KvTitleBar(panel);
        titileWidget->setObjectName(QStringLiteral("titileWidget"));
        titileWidget->setGeometry(0, 0, 600, 40);
        widget = new QWidget(panel);
        widget->setObjectName(QStringLiteral("widget"));
        widget->setGeometry(0, 40, 600, 465);
        auto label = [this](const char* name, int x, int y, int w, int h, bool centred) {
            auto* l = new QLabel(widget);
            l->setObjectName(QLatin1String(name));
            l->setGeometry(x, y, w, h);
            if (centred) l->setAlignment(Qt::AlignCenter);
            return l;
        };
        auto button = [this](const char* name, int x, int y, int w, int h, const char* type) {
            auto* b = new QPushButton(widget);
            b->setObjectName(QLatin1String(name));
            b->setGeometry(x, y, w, h);
            // The dynamic property lets a style sheet tell the buttons apart. It has to be set
            // before the constructor loads invite.qss, because Qt does not restyle a widget by
            // itself when such a property changes later.
            b->setProperty("type", QLatin1String(type));
            return b;
        };
        label_inviteByEmail = label("label_inviteByEmail", 30, 20, 151, 30, false);
        InviteUI_defautEmailBtn = button("InviteUI_defautEmailBtn", 38, 60, 60, 60, "defautEmail");
        label_2 = label("label_2", 18, 120, 101, 25, true);
        InviteUI_GmailBtn = button("InviteUI_GmailBtn", 203, 60, 60, 60, "Gmail");
        label_3 = label("label_3", 183, 120, 101, 25, true);
        label_inviteByKorvani = label("label_inviteByKorvani", 26, 166, 221, 30, false);
        InviteUI_sendBtn = button("InviteUI_sendBtn", 500, 166, 75, 30, "right");
        meetingee = new KVMeetingee(widget);
        meetingee->setObjectName(QStringLiteral("meetingee"));
        meetingee->setGeometry(26, 220, 551, 131);
        meetingee->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        meetingee->setContextMenuPolicy(Qt::NoContextMenu);
        InviteUI_copyUrlBtn = button("InviteUI_copyUrlBtn", 374, 419, 100, 30, "right");
        InviteUI_copyInfoBtn = button("InviteUI_copyInfoBtn", 480, 419, 100, 30, "right");
        // Comes last because retranslateUi writes into the labels and buttons made above and then
        // measures them.
        retranslateUi(panel);
    }

    void retranslateUi(QWidget* panel) {
        panel->setWindowTitle(QString());
        label_inviteByEmail->setText(QCoreApplication::translate("InviteUI", "通过邮件邀请"));
        label_2->setText(QCoreApplication::translate("InviteUI", "默认邮箱"));
        label_3->setText(QCoreApplication::translate("InviteUI", "Gmail"));
        label_inviteByKorvani->setText(QCoreApplication::translate("InviteUI", "通过Korvani邀请"));
        InviteUI_sendBtn->setText(QCoreApplication::translate("InviteUI", "邀请"));
        InviteUI_copyUrlBtn->setText(QCoreApplication::translate("InviteUI", "复制链接"));
        InviteUI_copyInfoBtn->setText(QCoreApplication::translate("InviteUI", "复制会议信息"));
        fitTexts();
    }

    // The texts of another language, or in the panel's own font, fit their places.
    void fitTexts() {
        textfit::fitRow({label_inviteByEmail}, Qt::AlignLeft);
        textfit::fitRow({label_2}, Qt::AlignHCenter);
        textfit::fitRow({label_3}, Qt::AlignHCenter);
        textfit::fitRow({label_inviteByKorvani}, Qt::AlignLeft);
        textfit::fitRow({InviteUI_sendBtn}, Qt::AlignRight);
        // The copy buttons go into one call because they stand side by side: 374 + 100 leaves 6
        // pixels before the second one at 480, so widening either alone could run into the other.
        textfit::fitRow({InviteUI_copyUrlBtn, InviteUI_copyInfoBtn}, Qt::AlignRight);
    }
};

namespace {

constexpr int kToastMs = 1500;

// Without a room or a container this gives a default-constructed RoomInfo, so callers read its
// fields with no check of their own and simply produce blank values.
RoomInfo currentRoom(const PanelRoom* meeting) {
    IConfDataContainer* c = panels::container(meeting);
    return c ? c->GetCurrentRoom() : RoomInfo();
}

// The compose query's fields, each value fully percent-encoded, so text from the server or
// from a peer's name cannot add fields of its own.
QString encodedPair(const QString& key, const QString& value) {
    // Only the value is encoded, so `key` must be a plain literal. A value "a&b=c" becomes
    // "a%26b%3Dc" and stays one field of the query.
    return key + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}  // namespace

InviteUI::InviteUI(PanelRoom* room, QWidget* parent)
    : MeetingSubUI(parent), ui(new Ui_InviteUI), m_room(room) {
    // Registers the compiled-in resources by hand, which Qt needs when they are linked from a
    // static library. It must run before the first resource is read, hence before the sheet is
    // loaded below.
    Q_INIT_RESOURCE(panels);
    ui->setupUi(this);
    // The mail buttons' pictures and the text buttons' look come from the body's own sheet:
    // the panel's own stays empty.
    GuiCommon::loadQss(ui->widget, QStringLiteral("invite.qss"));
    // Set during construction because changing the window flags of a visible widget makes Qt hide
    // it.
    setWindowFlags(platform::windowFlags(windowFlags() | Qt::BypassWindowManagerHint |
                                         Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    KvTitleBar* title = ui->titileWidget;
    title->dontMoveButtons();
    title->clearAllFunc();
    title->setFlags(0x13);
    // Hands the title bar the result of close(), which is false when the close event was refused.
    title->resetClosefunc([this] { return close(); });
    title->setMoveBy(this);

    connect(ui->InviteUI_defautEmailBtn, &QPushButton::clicked, this, &InviteUI::onDefaultEmailBtnClicked);
    connect(ui->InviteUI_GmailBtn, &QPushButton::clicked, this, &InviteUI::onGMailBtnClicked);
    connect(ui->InviteUI_sendBtn, &QPushButton::clicked, this, &InviteUI::onSendBtnClicked);
    connect(ui->InviteUI_copyUrlBtn, &QPushButton::clicked, this, &InviteUI::onCopyURLBtnClicked);
    connect(ui->InviteUI_copyInfoBtn, &QPushButton::clicked, this, &InviteUI::onCopyInfoBtnCliecked);

    ui->meetingee->setHandSave(true);
    ui->meetingee->setMoveBy(this);
    // Both the entry and the text edit inside it are watched, since a key release goes to
    // whichever of them has the focus; eventFilter then calls syncSendButton.
    ui->meetingee->installEventFilter(this);
    EMailInputTextEdit* edit = ui->meetingee->getEMailInputTextEdit();
    edit->installEventFilter(this);
    // Follows changes made without a key, such as a paste with the mouse or clearText() in the
    // send handler. The key path in syncSendButton asks the entry's text() instead of the edit's
    // plain text.
    connect(edit, &QTextEdit::textChanged, this,
            [this, edit] { ui->InviteUI_sendBtn->setEnabled(!edit->toPlainText().isEmpty()); });
    // The entry starts empty and no textChanged has arrived yet, so the button's first state is
    // set by hand.
    ui->InviteUI_sendBtn->setEnabled(false);
    retranslate();
}

InviteUI::~InviteUI() {
    // No result may reach a deleted panel.
    m_mailAction.Cancel();
    // Frees only the struct of pointers. The widgets it names are children of the panel and are
    // deleted by QWidget's destructor.
    delete ui;
}

KVMeetingee* InviteUI::meetingee() const {
    return ui->meetingee;
}

QPushButton* InviteUI::sendButton() const {
    return ui->InviteUI_sendBtn;
}

QString InviteUI::GetInviteSubject() const {
    return tr("请加入Korvani正在进行的会议");
}

// Gives the text with "%0A" still standing for line breaks; mailtoUrl and webMailUrl turn them
// into real ones. A translation has to keep the bracketed placeholders letter for letter, but may
// reorder, repeat or omit them.
QString InviteUI::GetInviteContent() const {
    QString text =
        tr("你好。%0A[InviteName]邀请你参加正在进行中的会议。%0A请在PC,Mac,"
           "iOS和Android上，通过以下链接加入会议："
           "[MeetingURL]%0A或通过以下会议室号加入：[MeetingNum]%0A");
    const RoomInfo room = currentRoom(m_room);
    RoomUserInfo local;
    if (IUserManager* users = panels::userManager(m_room)) users->GetLocalUser(local);
    // The template is replaced first, the values after: a value holding a placeholder stays.
    const QString values[] = {GuiCommon::convert2QString(local.DisplayName),
                              GuiCommon::convert2QString(room.AttendUrl), QString::number(room.LoginRoomNo)};
    const QString keys[] = {QStringLiteral("[InviteName]"), QStringLiteral("[MeetingURL]"),
                            QStringLiteral("[MeetingNum]")};
    QString out;
    int at = 0;
    // Each turn finds the placeholder nearest to `at`, copies the text before it, appends its
    // value and jumps behind it, so inserted values are not scanned again. With "Hi [InviteName]!"
    // the first hit is at 3: "Hi " and the name are written, `at` becomes 3 + 12 = 15, and the
    // next search finds nothing. The "!" is then added by the copy after the loop. A user named
    // "[MeetingNum]" therefore appears under exactly that name.
    while (at < text.size()) {
        int best = -1, which = -1;
        for (int k = 0; k < 3; ++k) {
            const int found = text.indexOf(keys[k], at);
            if (found >= 0 && (best < 0 || found < best)) {
                best = found;
                which = k;
            }
        }
        if (best < 0) break;
        out += text.midRef(at, best - at);
        out += values[which];
        at = best + keys[which].size();
    }
    out += text.midRef(at);
    return out;
}

// Builds a mailto address with a subject and a body but no recipient, which the user fills in
// within the mail program.
QUrl InviteUI::mailtoUrl() const {
    // The template's "%0A" are line breaks: they become real ones and are encoded with the rest.
    const QString body = GetInviteContent().replace(QStringLiteral("%0A"), QStringLiteral("\n"));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The pairs are already percent-encoded. StrictMode makes QUrl take them as they are, where
    // the default tolerant mode would try to repair stray percent signs.
    url.setQuery(encodedPair(QStringLiteral("subject"), GetInviteSubject()) + QLatin1Char('&') +
                     encodedPair(QStringLiteral("body"), body),
                 QUrl::StrictMode);
    return url;
}

QUrl InviteUI::webMailUrl() const {
    const QString body = GetInviteContent().replace(QStringLiteral("%0A"), QStringLiteral("\n"));
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // The host comes from the configuration's custom parameters and falls back to the default;
    // scheme and path are fixed, so a configured host must serve the same compose page over https.
    url.setHost(GuiCommon::appCustomParam(kWebMailHostParam, QLatin1String(kDefaultWebMailHost)));
    url.setPath(QStringLiteral("/mail/u/0/"));
    url.setQuery(QStringLiteral("view=cm&fs=1&tf=1&to&") +
                     encodedPair(QStringLiteral("su"), GetInviteSubject()) + QLatin1Char('&') +
                     encodedPair(QStringLiteral("body"), body),
                 QUrl::StrictMode);
    return url;
}

void InviteUI::onDefaultEmailBtnClicked() {
    QDesktopServices::openUrl(mailtoUrl());
    // The panel closes whether or not a mail program could be started, as the result of openUrl is
    // not looked at.
    close();
}

void InviteUI::onGMailBtnClicked() {
    GuiCommon::openWebPage(webMailUrl());
    close();
}

void InviteUI::onCopyURLBtnClicked() {
    QApplication::clipboard()->setText(GuiCommon::convert2QString(currentRoom(m_room).AttendUrl));
    KVToast::instance()->showInWidget(this, tr("链接已拷贝"), kToastMs);
}

// Four lines of label and value, ended by CR LF: odd numbers in the pattern take the labels, even
// ones the values, so "%3%4" with room number 123 gives the number's label followed by 123. If the
// host is not found, the blank record leaves that value empty.
QString InviteUI::meetingInformation() const {
    const RoomInfo room = currentRoom(m_room);
    RoomUserInfo host;
    if (IUserManager* users = panels::userManager(m_room)) users->GetUser(users->GetHostUserID(), host);
    // One multi-argument arg: a value holding "%3" is copied as written.
    return tr("%1%2\r\n%3%4\r\n%5%6\r\n%7%8\r\n")
        .arg(tr("会议主题:"), GuiCommon::convert2QString(room.RoomName), tr("会议号:"),
             QString::number(room.LoginRoomNo), tr("主席:"), GuiCommon::convert2QString(host.DisplayName),
             tr("会议链接:"), GuiCommon::convert2QString(room.AttendUrl));
}

void InviteUI::onCopyInfoBtnCliecked() {
    QApplication::clipboard()->setText(meetingInformation());
    KVToast::instance()->showInWidget(this, tr("会议信息已拷贝"), kToastMs);
}

// Queues one mail per address, so recipients do not share a message, and a failure for one address
// does not stop the rest. Container and callback are set on every call, before the first
// SendEMail, so the action works with the room's current container. An empty list queues nothing.
void InviteUI::sendTo(const QStringList& addresses, bool logFailures) {
    const RoomInfo room = currentRoom(m_room);
    m_mailAction.SetDataContainer(panels::container(m_room));
    m_mailAction.SetCallback(this);
    int standardMinutes = 0, daylightSeconds = 0;
    GuiCommon::getTimeZoneInfo(standardMinutes, daylightSeconds);
    // Kept in a named variable so that the pointer from c_str() stays valid through the whole
    // loop.
    const std::wstring zone = GuiCommon::emailTimeZoneInfo().toStdWString();
    for (const QString& address : addresses) {
        const std::wstring to = address.toStdWString();
        const bool queued = m_mailAction.SendEMail(to.c_str(), nullptr, nullptr, room.RoomID, standardMinutes,
                                                   daylightSeconds, zone.c_str());
        if (!queued && logFailures) qDebug() << "email send fail:" << address;
    }
}

void InviteUI::onSendBtnClicked() {
    KVMeetingee* entry = ui->meetingee;
    // Non-empty text is completed with its semicolon before the check, so the last address is
    // judged like the others. On a bad format the handler leaves early with the panel open and the
    // text in place to be corrected.
    if (!entry->text().isEmpty()) {
        entry->fillSemicolon();
        if (!entry->isContentValid()) {
            KVToast::instance()->showInWidget(this, tr("无效邮箱格式，请重新输入"), kToastMs);
            return;
        }
    }
    EMailInputTextEdit* edit = entry->getEMailInputTextEdit();
    // Must be read before clearText() on the next line, which empties the edit the addresses were
    // typed into.
    const QStringList addresses = entry->getSimpleEmails();
    edit->clearText();
    sendTo(addresses, true);
    entry->handSave();
    entry->refreshData();
    close();
    edit->clearContainer();
}

void InviteUI::OnSendEmailResult(long result) {
    (void)result;
}

void InviteUI::hide() {
    // The qualified name reaches Qt's own hide; a bare hide() here would call this method again
    // without end.
    QWidget::hide();
    ui->meetingee->clear();
    ui->InviteUI_sendBtn->setEnabled(false);
}

void InviteUI::webUrlSendEmail() {
    // The cast gives null when the application object is of another class, for instance in a test
    // program; the overload below then returns at once.
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    webUrlSendEmail(app ? app->getWebUrlMeet() : nullptr);
}

void InviteUI::webUrlSendEmail(WebUrlMeet* handler) {
    if (!handler) return;
    const ST_URL_PARAM param = handler->getWebUrlParam();
    // The flag makes this a one-time mailing: it is reset after the addresses were handed to
    // sendTo, also when some could not be queued, so a second call sends nothing. Without invitees
    // the flag is left as it was.
    if (!param.inviteEmails.isEmpty() && handler->isNeedSendEmail()) {
        sendTo(param.inviteEmails, false);
        handler->resetSendEmailFlag();
    }
}

// Touches the button only when its state differs from what the entry's text asks for: enabled with
// text, disabled without.
void InviteUI::syncSendButton() {
    const bool empty = ui->meetingee->text().isEmpty();
    QPushButton* send = ui->InviteUI_sendBtn;
    if (!send->isEnabled() && !empty)
        send->setEnabled(true);
    else if (send->isEnabled() && empty)
        send->setEnabled(false);
}

bool InviteUI::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease &&
        (watched == ui->meetingee || watched == ui->meetingee->getEMailInputTextEdit()))
        syncSendButton();
    // The event is passed on to the base class and not consumed, so the entry still handles its
    // own keys.
    return MeetingSubUI::eventFilter(watched, event);
}

// Renews the texts that stay on screen. Toasts and invitation texts call tr() when they are made
// and need no renewal.
void InviteUI::retranslate() {
    ui->titileWidget->setTitle(tr("邀请与会者"));
    ui->retranslateUi(this);
    ui->meetingee->getEMailInputTextEdit()->setPlaceholderTextEx(tr("请输入与会者邮箱"));
}

// Fits made during construction may have measured with a font other than the sheet's, so the rows
// are fitted again before the panel appears.
void InviteUI::showEvent(QShowEvent* event) {
    // The panel's sheet gives its fonts once it is polished, at the latest now.
    ui->fitTexts();
    MeetingSubUI::showEvent(event);
}
