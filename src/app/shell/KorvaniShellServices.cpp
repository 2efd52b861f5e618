/*
 * Answers what the contact client, the device client and the widget kit ask of the application,
 * mostly by passing the call on. Events go out as signals on the hub, so their receivers stay
 * unknown here, while questions are answered from the application object, the database and the
 * common helpers. The object keeps no state but the application pointer and fetches the manager,
 * login service or container anew when needed, so a part that appears or goes later is noticed.
 * The constructor publishes the object to its users and the destructor withdraws it, so calls
 * arrive only between the two.
 */
#include "app/shell/KorvaniShellServices.h"

#include <QPoint>
#include <QSqlDatabase>

#include "app/database/KorvaniDb.h"
#include "app/database/TblMeetingee.h"
#include "app/hub/KVSignaler.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVLanguager.h"
#include "app/shell/AppServices.h"
#include "app/windows/MainWindows.h"
#include "app/windows/MeetingWindows.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "t5/MeetingStator.h"
#include "t5/T5BizService.h"
#include "t5/TblT5Device.h"

namespace {

// A reply of the contact client's boxes, in the queue's form.
std::function<void(MessageBoxReply)> replyOf(Im::ImShell::BoxReply reply) {
    // An unset reply must stay unset: wrapped in the lambda it would look like a real callback and
    // fail when the box is answered.
    if (!reply) return {};
    // Captured by value, since the answer can come after the caller's own copy is gone. The answer
    // reaches the contact client as a plain int.
    return [reply](MessageBoxReply answer) { reply(int(answer)); };
}

// The device client's users of the shell: its service, its meeting state, its table.
void handDeviceShell(T5::T5Shell* shell) {
    // The three users each hold their own pointer, so a further user of the device shell belongs
    // here; the constructor and the destructor both go through this function, the latter with
    // null.
    T5::T5BizService::instance()->setShell(shell);
    MeetingStator::instance()->setShell(shell);
    T5::TblT5Device::instance()->setShell(shell);
}

}  // namespace

// Stores the pointer and calls nothing on the application, which is still being built at this
// point.
KorvaniShellServices::KorvaniShellServices(AppServices* app) : app_(app) {
    Im::ImShell::install(this);
    handDeviceShell(this);
    kvuicommon::UiCommonShell::install(this);
}

KorvaniShellServices::~KorvaniShellServices() {
    // The device client and the service objects outlive the application; from here on they
    // find no shell instead of a dangling one.
    if (kvuicommon::UiCommonShell::instance() == this) kvuicommon::UiCommonShell::install(nullptr);
    // Cleared without asking who is installed, unlike the other two shells, which are cleared only
    // if they still point to this object and so leave a replacement alone.
    handDeviceShell(nullptr);
    if (Im::ImShell::instance() == this) Im::ImShell::install(nullptr);
}

// --- Im::ImShell ---------------------------------------------------------------------------

IConfDataContainer* KorvaniShellServices::getContainer() {
    return app_->getContainer();
}

bool KorvaniShellServices::isLogin() const {
    return app_->isLogin();
}

void KorvaniShellServices::setMeetingCloseFlag(bool closing) {
    // With no meeting manager the flag is dropped, not kept for a later one.
    if (IMeetingManager* manager = app_->getMeetingManager()) manager->setCloseFlag(closing);
}

void KorvaniShellServices::meetingCloseRequest() {
    emit KVSignaler::instance()->sig_meeting_closeRequest();
}

void KorvaniShellServices::questionDIY(int level, const QString& title, const QString& text,
                                       const QString& firstButton, const QString& secondButton,
                                       BoxReply reply) {
    // Queues the question and returns without an answer; the chosen button arrives later through
    // the reply.
    MessageboxManage::instance()->questionDIY(level, replyOf(std::move(reply)), title, text, firstButton,
                                              secondButton, MeessageBoxCell::OkButton, nullptr, KV::QUESTION,
                                              QPoint());
}

void KorvaniShellServices::infomation(int level, const QString& title, const QString& text, BoxReply reply) {
    MessageboxManage::instance()->infomation(level, replyOf(std::move(reply)), title, text,
                                             MeessageBoxCell::OkButton, nullptr, KV::QUESTION, QPoint());
}

void KorvaniShellServices::clearAll() {
    MessageboxManage::instance()->clearAll();
}

int KorvaniShellServices::messageBoxInfomation(const QString& title, const QString& text,
                                               const QString& buttonText) {
    // Goes straight to the message box instead of the queue, because the caller needs the result
    // as the return value.
    return KVMessageBox::infomation(title, text, KVMessageBox::OkButton, nullptr, KV::QUESTION, buttonText);
}

void KorvaniShellServices::logout(bool keepCredentials) {
    if (ILoginImpl* login = app_->getLoginimpl()) login->logout(keepCredentials);
}

// --- T5::T5Shell ---------------------------------------------------------------------------

void KorvaniShellServices::t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) {
    emit KVSignaler::instance()->sig_t5StateChanged(t5Id, type);
}

void KorvaniShellServices::syncT5DeviceList(uint64_t t5id, T5::T5DeviceInfoList& rsp) {
    emit KVSignaler::instance()->sig_syncT5DeviceList(t5id, rsp);
}

void KorvaniShellServices::microphoneSoundDigital(uint64_t t5id, uint32_t digital) {
    emit KVSignaler::instance()->sig_microphoneSoundDigital(t5id, digital);
}

void KorvaniShellServices::t5lostConnect() {
    emit KVSignaler::instance()->sig_t5lostConnect();
}

void KorvaniShellServices::meetingEnd() {
    emit KVSignaler::instance()->sig_meeting_end();
}

QString KorvaniShellServices::t5ServiceAddr() {
    // The address is read from the configuration at each call, so a changed setting takes effect
    // without a restart. A missing configuration or a failed read both give a null string.
    IConfConfig* config = app_->getContainer()->GetConfConfig();
    LoginParam login;
    if (!config || !config->ReadLoginParam(login)) return QString();
    return GuiCommon::convert2QString(login.T5ServiceAddr);
}

QSqlDatabase* KorvaniShellServices::korvaniDb() {
    QSqlDatabase* db = CKorvaniDb::instance()->get();
    // A closed database is reported as null, so callers need one test only. The pointer stays the
    // property of the database object.
    return db->isOpen() ? db : nullptr;
}

// Overrides the device client's version; the const overload further down serves the widget kit.
// The two differ only in const, and both must give the same name.
QString KorvaniShellServices::getCurUserName() {
    return GuiCommon::getCurUserName();
}

void KorvaniShellServices::infomation(int level, const QString& title, const QString& text) {
    // The device client's form has no reply parameter, so the null callback means nobody is told
    // when the box is closed.
    MessageboxManage::instance()->infomation(level, nullptr, title, text, MeessageBoxCell::OkButton, nullptr,
                                             KV::QUESTION, QPoint(0, 0));
}

void KorvaniShellServices::stopMeetingLoading() {
    // The meeting window may not exist when the device client calls; then there is no loading
    // state to stop.
    if (IMeetingUI* window = IMeetingUI::share()) window->stopLoading();
}

// --- kvuicommon::UiCommonShell -------------------------------------------------------------

int KorvaniShellServices::curLanguage() const {
    // Passed as a plain number, so the order of the language enumeration is part of the contract
    // with the widget kit.
    return int(KVLanguager::instance()->curLanguage());
}

QString KorvaniShellServices::getCurUserName() const {
    return GuiCommon::getCurUserName();
}

bool KorvaniShellServices::loadQss(QWidget* widget, const QString& name) {
    return GuiCommon::loadQss(widget, name);
}

bool KorvaniShellServices::getMeetingeesOf(const QString& user, QVector<kvuicommon::CDtaMeeingee>* out,
                                           bool reload) {
    return TblMeetingee::instance()->getMeetingeesOf(user, out, reload);
}

QVector<kvuicommon::CDtaMeeingee> KorvaniShellServices::insertMeetingee(
    const QString& user, const QVector<kvuicommon::CDtaMeeingee>& records) {
    return TblMeetingee::instance()->insertMeetingee(user, records);
}
