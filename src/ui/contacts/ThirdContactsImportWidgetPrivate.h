// The private part the two import windows share; each provider fills in the hooks. Reachable
// for the tests.
#pragma once

#include <QString>
#include <QUrl>

#include "core/config/ConfigRecords.h"
#include "ui/contacts/KVHttpRequest.h"
#include "ui/contacts/ThirdContactsImportWidget.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/contacts/ThirdContactsReader.h"

class KVLoadingWidget;
class KVWebEngineView;

class ThirdContactsImportWidgetPrivate {
public:
    // `provider` names the entry of "third_config.xml"; `settings` outlives the window.
    ThirdContactsImportWidgetPrivate(ThirdContactsImportWidget* q, const wchar_t* provider,
                                     const ThirdContactsSettings& settings);
    virtual ~ThirdContactsImportWidgetPrivate() = default;

    void initData();
    void initWebEngine();
    // OAuthUrl with the redirect address put in.
    QString getOAuthUrl() const;
    void urlChanged(const QUrl& url);
    void loadStarted();
    void loadFinished(bool ok);
    // Asks for the contacts at `address`; a request that cannot start ends the import.
    void requestContactsData(const QString& address);
    void requestFinished(bool ok, const QString& text);
    void startTimer();
    void stopTimer();

    // Configured values, each read afresh through GuiCommon::convert2QString.
    QString redirectUrl() const;
    QString resultUrl() const;

    // --- what each provider does its own way ---
    // Resets the provider's own state of a walk.
    virtual void resetWalk() {}
    // Handles a redirect that carries no token yet; true when `address` was taken.
    virtual bool takeRedirect(const QString& address, const QString& redirect);
    // Connect time-out and whole time-out of a contacts request, in seconds.
    virtual int requestSeconds() const = 0;
    // The provider's headers beside the authorisation.
    virtual void addProviderHeaders() = 0;
    // One answer into the records; false when it cannot be read or the walk was stopped.
    virtual bool readAnswer(const QString& text) = 0;
    // No further page is awaited.
    virtual bool walkFinished() const { return true; }

    ThirdContactsImportWidget* q;
    const ThirdContactsSettings& settings;
    const wchar_t* provider;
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
