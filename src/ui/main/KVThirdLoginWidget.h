// The modal dialog of a sign-in with a Google or Facebook account: the provider's pages in a
// web view (the implicit grant), the access token taken from the redirect, and the user's
// e-mail, names and locale read from the provider's user information. It does not sign in
// to the service: the shell's driver hands the result to LoginImpl::thirdLogin. Built for
// one attempt. Main thread.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "app/windows/MainWindows.h"
#include "uikit/ITranslator.h"

class KVThirdLoginWidgetPrivate;
class QWebEngineView;

// What the dialog takes from outside this library: the maker of its web view (the view is
// the contacts library's, built after this one, so the program and tests hand the maker in;
// without one the dialog has no view) and how long it waits for an address change after each
// load of its own (read at each load).
struct ThirdLoginHooks {
    std::function<QWebEngineView*(QWidget* parent)> makeWebView;
    int timeoutMs = 60000;
};

class KVThirdLoginWidget : public QDialog, public ITranslator, public IKVThirdLoginWidget {
    Q_OBJECT

public:
    // The user-information addresses are the "AppCustomParam" values of these names.
    static const char* const kGoogleUserInfoParam;
    static const char* const kFacebookUserInfoParam;
    static const char* const kDefaultGoogleUserInfo;
    static const char* const kDefaultFacebookUserInfo;

    // `hooks` (not owned, may be null: no view, the default time-out) outlive the dialog.
    explicit KVThirdLoginWidget(QWidget* parent = nullptr, const ThirdLoginHooks* hooks = nullptr);
    ~KVThirdLoginWidget() override;

    QWidget* widget() override { return this; }
    // Chooses the provider; before init.
    void setLoginType(LoginType type) override;
    // Reads the provider's settings, ends every provider session of the shared web profile
    // and lays the dialog out.
    void init() override;
    // Loads the authorisation page and runs the dialog until it closes.
    void execIt() override;
    bool success() override;
    bool userClose() override;
    QString errorString() override;
    ThirdLoginInfo getLoginInfo() override;
    void retranslate() override;

signals:
    // The sign-in ended: with the user information, a refusal, a time-out or an unreadable answer.
    void finishedLogin();

protected:
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class KVThirdLoginWidgetPrivate;
    std::shared_ptr<KVThirdLoginWidgetPrivate> d;
};
