// The private part of the Outlook import window; reachable for its tests.
#pragma once

#include <QString>
#include <QUrl>

#include "core/ConfigRecords.h"
#include "ui/contacts/KVHttpRequest.h"
#include "ui/contacts/OutlookContactsWidget.h"
#include "ui/contacts/ThirdContactsReader.h"

class KVLoadingWidget;
class KVWebEngineView;

class OutlookContactsWidgetPrivate {
public:
    explicit OutlookContactsWidgetPrivate(OutlookContactsWidget* q);

    void initData();
    void initWebEngine();
    // OAuthUrl with the redirect address put in.
    QString getOAuthUrl() const;
    void urlChanged(const QUrl& url);
    void loadStarted();
    void loadFinished(bool ok);
    // Asks for one contacts page; a request that cannot start ends the import.
    void requestContactsData(const QString& address);
    void requestFinished(bool ok, const QString& text);
    // One page into the records; follows its next link or sets finished. False when it cannot
    // be read, the walk was stopped or the next link leads elsewhere.
    bool parseResponse(const thirdcontacts::PreparedAnswer& answer);
    void startTimer();
    void stopTimer();

    // Configured values, each read afresh through GuiCommon::convert2QString.
    QString redirectUrl() const;
    QString resultUrl() const;

    OutlookContactsWidget* q;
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
    bool finished = false;
};
