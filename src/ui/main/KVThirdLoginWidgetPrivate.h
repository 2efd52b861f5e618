// The private part of the Google and Facebook sign-in dialog; reachable for its tests.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>

#include "core/config/ConfigRecords.h"
#include "ui/main/KVThirdLoginWidget.h"

class KVLoadingWidget;
class QWebEngineView;

class KVThirdLoginWidgetPrivate : public std::enable_shared_from_this<KVThirdLoginWidgetPrivate> {
public:
    KVThirdLoginWidgetPrivate(KVThirdLoginWidget* q, const ThirdLoginHooks* hooks);

    // Loads the address into the view and starts the time-out.
    void loadUrl(const QString& address);
    void urlChanged(const QUrl& url);
    void loadStarted();
    void loadFinished(bool ok);
    // The page's text, asked for when the user-information page has loaded.
    void textArrived(const QString& text);
    void parseResponse(const QByteArray& answer);
    void stopTimer();

    KVThirdLoginWidget* q;
    bool userClosed = false;
    bool userInfoReached = false;
    bool success = false;
    ST_THIRD_LOGIN settings;
    KVThirdLoginWidget::LoginType loginType = KVThirdLoginWidget::Google;
    ThirdLoginInfo info;
    int timerId = -1;
    const ThirdLoginHooks* hooks;
    QString errorText;
    QString tokenMarker;
    QWebEngineView* webView = nullptr;
    KVLoadingWidget* loading = nullptr;
    // The address whose pages are the user information (a setting).
    QString userInfoAddress;
};
