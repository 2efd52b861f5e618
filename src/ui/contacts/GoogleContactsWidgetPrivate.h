// The private part of the Google import window; reachable for its tests.
#pragma once

#include <QString>
#include <QUrl>

#include "core/ConfigRecords.h"
#include "ui/contacts/GoogleContactsWidget.h"
#include "ui/contacts/KVHttpRequest.h"
#include "ui/contacts/ThirdContactsReader.h"

class KVLoadingWidget;
class KVWebEngineView;

class GoogleContactsWidgetPrivate {
public:
    explicit GoogleContactsWidgetPrivate(GoogleContactsWidget* q);

    void initData();
    void initWebEngine();
    // OAuthUrl with the redirect address put in.
    QString getOAuthUrl() const;
    void urlChanged(const QUrl& url);
    void loadStarted();
    void loadFinished(bool ok);
    // Asks for the contacts feed; a request that cannot start ends the import.
    void requestContactsData(const QString& address);
    void requestFinished(bool ok, const QString& text);
    // The feed into the records; false when it cannot be read or the walk was stopped.
    bool parseResponse(const thirdcontacts::PreparedAnswer& answer);
    void startTimer();
    void stopTimer();

    // Configured values, each read afresh through GuiCommon::convert2QString.
    QString redirectUrl() const;
    QString resultUrl() const;

    GoogleContactsWidget* q;
    bool userClosed = false;
    bool succeeded = false;
    thirdcontacts::Collector collector;
    ThirdContactsConfig entry;
    int timerId = -1;
    QString errorText;
    KVHttpRequest request;
    KVWebEngineView* view = nullptr;
    KVLoadingWidget* overlay = nullptr;
    bool contactsRequested = false;
    QString accessToken;
    bool signalsConnected = false;
    bool loggedOut = false;
};
