/*
 * Runs sign-in by password or third-party account, and sign-out, and reports the outcome through
 * the hub's signals. init hands both actions the container, the web service and this object as
 * their listener. A login goes through start, which counts it, and its answer passes through
 * OnActionResult to doLoginAction. logout marks the attempts still counted as stale, so these
 * three share the counters under one mutex. The functions in Shell let a sign-out reach the
 * windows and messaging, and an unset one is skipped.
 */
#include "ui/main/LoginImpl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWidget>

#include <mutex>

#include "app/hub/KVSignaler.h"
#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVErrorMessage.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/MainWindows.h"
#include "app/windows/MeetingWindows.h"
#include "core/actions/LoginWebServiceAction.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "im/ImBizService.h"

class LoginImplPrivate {
public:
    explicit LoginImplPrivate(LoginImpl* q) : q(q) {}

    // Starts `action` for a new attempt; reports a failure when it does not start.
    void start(IAction& action, bool third);
    void doLoginAction(int result);

    LoginImpl* q;
    CLoginWebServiceAction loginAction;
    CThirdLoginWebServiceAction thirdAction;
    bool third = false;  // the latest attempt is a Google or Facebook login
    IConfDataContainer* container = nullptr;
    LoginImpl::Shell shell;

    // Attempts begun and not yet answered, and how many of them a sign-out made stale: their
    // results are dropped, so a late success cannot sign in again after sign-out.
    std::mutex lock;
    int pending = 0;
    int stale = 0;
};

void LoginImplPrivate::start(IAction& action, bool isThird) {
    third = isThird;
    {
        std::lock_guard<std::mutex> g(lock);
        // Counted before Excute, so an answer that arrives before Excute returns already finds its
        // attempt. If the action does not start, the count is taken back and the failure is
        // reported here.
        ++pending;
    }
    if (action.Excute()) return;
    {
        std::lock_guard<std::mutex> g(lock);
        --pending;
    }
    const uint32_t error = container ? container->GetLastError() : 0;
    emit KVSignaler::instance()->sig_loginResponse(false, KVErrorMessage::GetErrorMsg(error), isThird);
}

// Drops as many answers as a sign-out marked stale, by count and not by identity. With 2 pending
// at sign-out and one new login, pending is 3 and stale 2: the first two answers are dropped and
// the third is reported. A result of 0 is a success.
void LoginImplPrivate::doLoginAction(int result) {
    {
        std::lock_guard<std::mutex> g(lock);
        if (pending > 0) --pending;
        if (stale > 0) {
            --stale;
            return;
        }
    }
    // Emitted after the lock is released: a directly connected slot may start a login or sign out,
    // and both take the same non-recursive mutex.
    emit KVSignaler::instance()->sig_loginResponse(result == 0, KVErrorMessage::WebServiceResultToMsg(result),
                                                   third);
}

LoginImpl::LoginImpl(QObject* parent) : QObject(parent), d(std::make_shared<LoginImplPrivate>(this)) {}

LoginImpl::~LoginImpl() {
    // No reply may reach a service that is gone.
    d->loginAction.Cancel();
    d->thirdAction.Cancel();
}

void LoginImpl::init() {
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    if (!app) return;
    Shell shell;
    // The functions look up the windows when they run, not now, so one that does not exist at that
    // moment is skipped.
    shell.closeMeeting = [app] {
        if (IMeetingManager* meetings = app->getMeetingManager()) {
            meetings->setCloseFlag(true);
            if (IMeetingUI* ui = meetings->getMeetingUi()) ui->widget()->close();
        }
    };
    shell.imLogout = [] {
        if (ImBizService* im = ImBizService::instance()) im->userLoginOut(Im::Base::DeviceType(3), 1);
    };
    shell.clearMainLists = [app] {
        if (IMainUi* main = app->getMainUi()) main->clearListData();
    };
    shell.passwordNotKept = [] { tellPasswordNotKept(nullptr); };
    init(app->getContainer(), app->getWebService(), std::move(shell));
}

void LoginImpl::init(IConfDataContainer* container, CWebService* service, Shell shell) {
    d->container = container;
    d->shell = std::move(shell);
    // The casts give the list a single element type; with two different pointer types the loop
    // would not compile.
    for (wsaction::CWebServiceAction* action : {static_cast<wsaction::CWebServiceAction*>(&d->loginAction),
                                                static_cast<wsaction::CWebServiceAction*>(&d->thirdAction)}) {
        action->SetDataContainer(container);
        action->SetWebService(service);
        action->SetNotify(this);
    }
}

// Bad input is answered through the same signal as a server's reply, so listeners need only that
// one. It is neither stored nor counted as an attempt.
void LoginImpl::normalLogin(const QString& user, const QString& password) {
    qDebug() << "start login";
    if (!GuiCommon::checkEmail(user)) {
        emit KVSignaler::instance()->sig_loginResponse(false, tr("请输入正确的邮箱"), false);
        return;
    }
    if (user.isEmpty() || password.isEmpty()) {
        emit KVSignaler::instance()->sig_loginResponse(false, tr("用户名密码为空"), false);
        return;
    }
    writeConfig(user, password);
    d->start(d->loginAction, false);
}

void LoginImpl::executeLogin() {
    // Skips the input checks and the writing that normalLogin does first.
    d->start(d->loginAction, false);
}

// The stored record is read before it is changed, so fields not set here, such as AutoLogin, are
// written back as they were read. Without a configuration nothing is written and the result is
// still true.
bool LoginImpl::writeConfig(const QString& user, const QString& password) {
    IConfConfig* config = d->container ? d->container->GetConfConfig() : nullptr;
    if (!config) return true;
    NetworkParam net;
    LoginParam login;
    config->ReadNetParam(net);
    config->ReadLoginParam(login);
    login.UserNameList = {user.toStdWString()};
    login.LastUserName = user.toStdWString();
    login.UserPwd = password.toUtf8().toStdString();
    login.UnRegister = 0;
    login.AccountType = 1;
    config->MakeLoginAddrLink(login, net);
    config->WriteLoginParam(login);
    if (login.SavePwd && config->PasswordStoreRefused()) {
        // Nothing keeps the password: the record stops claiming to remember it, so no later
        // start shows the box ticked over an empty field or signs in without a password.
        login.SavePwd = 0;
        config->WriteLoginParam(login);
        if (d->shell.passwordNotKept) d->shell.passwordNotKept();
    }
    return true;
}

QPair<QString, QString> LoginImpl::getLoginparam() {
    IConfConfig* config = d->container ? d->container->GetConfConfig() : nullptr;
    LoginParam login;
    if (config) config->ReadLoginParam(login);
    QString user =
        login.UserNameList.empty() ? QString() : QString::fromStdWString(login.UserNameList.front());
    // The password is given out only while SavePwd is set, decoded from the UTF-8 in which
    // writeConfig stored it.
    QString password = login.SavePwd ? QString::fromUtf8(login.UserPwd.c_str()) : QString();
    return {user, password};
}

void LoginImpl::thirdLogin(QString email, QString firstName, QString lastName, QString locale,
                           int accountType) {
    qDebug() << "start third login";
    // The wide strings are kept in locals because the c_str pointers below are valid only while
    // they live. An account type of 3 is passed both as the text 3 and as the number.
    const std::wstring e = email.toStdWString(), f = firstName.toStdWString(), l = lastName.toStdWString(),
                       loc = locale.toStdWString(), type = std::to_wstring(accountType);
    d->thirdAction.SetThirdLoginParam(e.c_str(), f.c_str(), l.c_str(), loc.c_str(), type.c_str(), L"");
    d->thirdAction.SetAccountType(accountType);
    d->start(d->thirdAction, true);
}

void LoginImpl::logout(bool keepCredentials) {
    qDebug() << "start logout";
    {
        std::lock_guard<std::mutex> g(d->lock);
        // Assigned, not added: pending still includes attempts an earlier sign-out made stale, so
        // two sign-outs with 2 pending give 2, not 4. It comes before the other steps, so an
        // answer arriving during them is dropped.
        d->stale = d->pending;
    }
    if (d->shell.closeMeeting) d->shell.closeMeeting();
    if (d->shell.imLogout) d->shell.imLogout();
    if (d->shell.clearMainLists) d->shell.clearMainLists();
    IConfConfig* config = d->container ? d->container->GetConfConfig() : nullptr;
    LoginParam login;
    if (config) {
        config->ReadLoginParam(login);
        // An account type other than 1, the one writeConfig stores, loses automatic login at
        // sign-out even when the credentials are kept.
        if (login.AccountType != 1) {
            login.AutoLogin = 0;
            config->WriteLoginParam(login);
        }
    }
    if (d->container) {
        d->container->LogoutFileServer();
        d->container->SetWebLogin(0);
        d->container->GetRoomList().clear();
    }
    // login still holds the record read above, so the user names stay and getLoginparam can still
    // offer the first one, now without a password.
    if (!keepCredentials && config) {
        login.AutoLogin = 0;
        login.SavePwd = 0;
        login.UserPwd.clear();
        login.IsNeedMD5Encode = 1;
        config->WriteLoginParam(login);
    }
    // Reported as a success in every case, also without a container or a configuration.
    emit KVSignaler::instance()->sig_logoutResponse(true, keepCredentials);
}

void LoginImpl::tellPasswordNotKept(QWidget* over) {
    // OK is the only button, so the reply handler has nothing to do.
    MessageboxManage::instance()->infomation(
        5, [](MessageBoxReply) {}, tr("Korvani"),
        tr("这台电脑上没有运行钥匙串（如 GNOME 钥匙串或 KWallet），无法记住密码。"),
        MeessageBoxCell::OkButton, over, KV::QUESTION, QPoint());
}

void LoginImpl::OnActionResult(int result, uint32_t actionType) {
    if (actionType != CLoginWebServiceAction::kActionType) return;
    d->doLoginAction(result);
}
