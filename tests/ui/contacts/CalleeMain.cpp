// The other side of a meeting call, in a process of its own: a real application object signed
// in to service/servers/im_server.py as the account given, with the contact list (and so the
// meeting calls) made. It accepts every invitation it is shown and writes one JSON line per
// event to its standard output:
//   {"event": "ready"}                              signed in, the list made
//   {"event": "invitation", "name": N}              the invitation dialog shows N; it is accepted
//   {"event": "join", "roomId": "R", "name": N}     the join request reached the hub
// It runs until it is ended.
//
//   contacts_callee --soap URL --im-port P --account ID --home DIR
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "AppRig.h"
#include "ServicesSupport.h"
#include "app/flow/MeetingProcess.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KorvaniApp.h"
#include "app/shell/KorvaniMain.h"
#include "app/windows/WindowFactory.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "core/records/RoomRecords.h"
#include "im/ImBizService.h"
#include "im/ImClientIdentifier.h"
#include "im/ImMicroservice.h"
#include "platform/Paths.h"
#include "ui/contacts/LinkmanDetails.h"
#include "ui/contacts/LinkmanListView.h"
#include "ui/contacts/MeetingCallDialog.h"
#include "ui/contacts/meetingCall.h"
#include "ui/meeting/CMeetingManager.h"

namespace {

void say(const QJsonObject& event) {
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const char* why) {
    std::fprintf(stderr, "contacts_callee: %s\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
    for (const char* name : {"--soap", "--im-port", "--account", "--home"})
        if (args[name].empty()) return fail("usage: --soap URL --im-port P --account ID --home DIR");
    const uint32_t account = uint32_t(std::strtoul(args["--account"].c_str(), nullptr, 10));
    const std::string home = args["--home"];
    qputenv("HOME", home.c_str());
    qputenv("XDG_RUNTIME_DIR", home.c_str());
    qputenv("XDG_CONFIG_HOME", (home + "/config").c_str());
    qputenv("XDG_CACHE_HOME", (home + "/cache").c_str());
    platform::setHomeDirOverride(home);
    installFrameworkModules();

    std::string config = apptest::configXml(args["--soap"]);
    config.replace(config.find("127.0.0.1:9</ImServices>"), 11, "127.0.0.1:" + args["--im-port"]);
    Im::setNetworkInterfaceLister([] {
        return QList<Im::ImNetworkInterface>{{"eth0", "02:11:22:33:44:76", "eth0", false}};
    });
    apptest::AppRig rig(config);
    rig.windows.meetingManager = [] { return new CMeetingManager; };
    if (!rig.start()) return fail("the application did not start");
    KorvaniApp* app = &rig.app();
    // The meeting flow hears nothing: the join request is only reported.
    QObject::disconnect(KVSignaler::instance(), nullptr, app->getMeetingProcess(), nullptr);
    ImBizService::instance()->microservice()->setHeartbeatTime(600000);

    IConfDataContainer* container = app->getContainer();
    IUserManager* users = container->GetUserManager();
    users->SetAccountUserID(account);
    users->SetLocalUserID(account);
    LoginParam login;
    container->GetConfConfig()->ReadLoginParam(login);
    login.UserNameList = {L"callee@example.org"};
    login.DisplayName = L"Bea";
    login.UserPwd = "pw";
    container->GetConfConfig()->WriteLoginParam(login);
    RoomUserInfo self;
    self.UserID = account;
    self.DisplayName = login.DisplayName;
    users->AddUser(self);

    emit KVSignaler::instance()->sig_loginResponse(true, QString(), false);
    if (!apptest::spinUntil([app] { return app->isLogin(); }, std::chrono::seconds(20)))
        return fail("the contact sign-in did not succeed");

    QObject context;
    QObject::connect(
        KVSignaler::instance(), &KVSignaler::sig_meeting_joinRequest, &context, [](MeetingRequest request) {
            say(QJsonObject{
                {"event", "join"}, {"roomId", QString::number(request.roomId)}, {"name", request.name}});
        });

    auto list = std::make_unique<LinkmanListView>();
    MeetingCallDialog* dialog = list->detailsWindow()->call()->dialog();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [dialog] {
        if (!dialog->isVisible()) return;
        const auto* name = dialog->findChild<QLabel*>(QStringLiteral("inviteManName"));
        say(QJsonObject{{"event", "invitation"}, {"name", name ? name->text() : QString()}});
        dialog->getOkBtn()->click();
    });
    watch.start();
    say(QJsonObject{{"event", "ready"}});
    return QApplication::exec();
}
