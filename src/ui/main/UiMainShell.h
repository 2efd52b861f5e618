// What the pre-sign-in windows read of the application: the data container. The application
// object supplies it; tests set their own.
#pragma once

#include <functional>

class IConfDataContainer;
struct LoginParam;

namespace uimain {

// The container set by setContainer, else the application object's; null without either.
IConfDataContainer* container();
void setContainer(IConfDataContainer* container);
// Reads the login record; false (record untouched) without a configuration.
bool readLogin(LoginParam& login);
bool writeLogin(const LoginParam& login);
// Whether the last write of the login record found no credential store to keep its password.
bool passwordStoreRefused();

}  // namespace uimain

#include <QString>

class QWidget;

namespace uimain {

// The setting "AccountSite" of config.xml's "AppCustomParam" section, and its default.
extern const char* const kAccountSiteParam;
extern const char* const kDefaultAccountSite;
// The scheme and host of the account web site that serves "/register" and "/forgetpass": the
// setting, or its default when it is missing or empty; no slash at the end.
QString accountSite();
// Opens a page of the account site with the desktop's URL handler; tests replace the opener.
void openAccountPage(const QString& path);
void setUrlOpener(std::function<void(const QString&)> opener);
// The file chooser of the document upload: (parent, caption, folder, filter) to the chosen
// file's path, empty when the user chose none. QFileDialog::getOpenFileName unless a test set
// another; an empty function restores it.
using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& folder,
                                          const QString& filter)>;
QString chooseFile(QWidget* parent, const QString& caption, const QString& folder, const QString& filter);
void setFileChooser(FileChooser chooser);
// Registers this library's pictures and style sheet (once); returns the style sheet.
QString welcomeStyleSheet();
// The same for the style sheet of the main window, its pages and the About dialog.
QString mainStyleSheet();

}  // namespace uimain
