#include "ui/main/UiMainShell.h"

#include <QCoreApplication>

#include "app/KorvaniApp.h"
#include "core/IConfConfig.h"
#include "core/IConfDataContainer.h"

namespace uimain {

namespace {
IConfDataContainer* g_container = nullptr;

IConfConfig* config() {
    IConfDataContainer* c = container();
    return c ? c->GetConfConfig() : nullptr;
}
}  // namespace

IConfDataContainer* container() {
    if (g_container) return g_container;
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    return app ? app->getContainer() : nullptr;
}

void setContainer(IConfDataContainer* c) {
    g_container = c;
}

bool readLogin(LoginParam& login) {
    IConfConfig* c = config();
    return c && c->ReadLoginParam(login);
}

bool writeLogin(const LoginParam& login) {
    IConfConfig* c = config();
    return c && c->WriteLoginParam(login);
}

}  // namespace uimain
