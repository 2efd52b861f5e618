/*
 * Gives the windows their access to the configuration, the account site, the file chooser and the
 * style sheets. The login functions and accountSite reach the configuration through config(),
 * which asks container() anew at each call. The container, the URL opener and the file chooser are
 * process-wide and can be replaced through their setters; an unset one falls back to the
 * application's own.
 */
#include "ui/main/UiMainShell.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QUrl>
#include <string>

#include "app/shell/GuiCommon.h"
#include "app/shell/KorvaniApp.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"

static void initUiMainResources() {
    // Stands outside the namespace because the macro declares a global function, which would not
    // be found from inside one.
    Q_INIT_RESOURCE(main);
}

namespace uimain {

namespace {
// Borrowed, not owned; setting null brings back the application object's container.
IConfDataContainer* g_container = nullptr;
std::function<void(const QString&)> g_opener;
FileChooser g_chooser;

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
    // Without a configuration the call is skipped and the answer is false.
    return c && c->ReadLoginParam(login);
}

bool writeLogin(const LoginParam& login) {
    IConfConfig* c = config();
    return c && c->WriteLoginParam(login);
}

bool passwordStoreRefused() {
    IConfConfig* c = config();
    return c && c->PasswordStoreRefused();
}

const char* const kAccountSiteParam = "AccountSite";
const char* const kDefaultAccountSite = "https://account.korvani.com";

QString accountSite() {
    std::string value;
    IConfConfig* c = config();
    QString site = c && c->ReadAppCustomParam(kAccountSiteParam, value) && !value.empty()
                       ? QString::fromStdString(value).trimmed()
                       : QString::fromLatin1(kDefaultAccountSite);
    // The pages' paths bring their own slash.
    while (site.endsWith(QLatin1Char('/'))) site.chop(1);
    return site;
}

void openAccountPage(const QString& path) {
    // The path must begin with a slash, since accountSite() ends without one.
    const QString url = accountSite() + path;
    if (g_opener) {
        g_opener(url);
        return;
    }
    GuiCommon::openWebPage(QUrl(url));
}

void setUrlOpener(std::function<void(const QString&)> opener) {
    g_opener = std::move(opener);
}

QString chooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
    if (g_chooser) return g_chooser(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

void setFileChooser(FileChooser chooser) {
    g_chooser = std::move(chooser);
}

namespace {
QString readSheet(const QString& path) {
    // The sheet lies in the library's resources, which must be registered before the file is
    // opened; a failed open gives an empty sheet.
    initUiMainResources();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}  // namespace

QString welcomeStyleSheet() {
    // Read at the first call and kept for the life of the process, even when the result is empty.
    static const QString sheet = readSheet(QStringLiteral(":/qss/main/welcome.qss"));
    return sheet;
}

QString mainStyleSheet() {
    static const QString sheet = readSheet(QStringLiteral(":/qss/main/mainui.qss"));
    return sheet;
}

}  // namespace uimain
