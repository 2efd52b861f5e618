/*
 * Looks up the running application anew on each call and passes its answers on. app() gives null
 * when there is no application object or it is of another type, and the functions built on it
 * check each pointer on the way, ending in null or false.
 */
#include "ui/contacts/ContactsApp.h"

#include <QCoreApplication>

#include "app/shell/KorvaniApp.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "app/windows/MeetingWindows.h"

namespace contacts {

namespace {
KorvaniApp* app() {
    return qobject_cast<KorvaniApp*>(QCoreApplication::instance());
}
}  // namespace

IConfDataContainer* container() {
    KorvaniApp* a = app();
    return a ? a->getContainer() : nullptr;
}

bool isLogin() {
    KorvaniApp* a = app();
    return a && a->isLogin();
}

bool isInMeeting() {
    IConfDataContainer* c = container();
    return c && c->IsInMeeting();
}

bool isCreatingMeeting() {
    KorvaniApp* a = app();
    IMeetingManager* manager = a ? a->getMeetingManager() : nullptr;
    return manager && manager->isCreateMeeting();
}

bool readLogin(LoginParam& login) {
    IConfDataContainer* c = container();
    IConfConfig* config = c ? c->GetConfConfig() : nullptr;
    return config && config->ReadLoginParam(login);
}

}  // namespace contacts
