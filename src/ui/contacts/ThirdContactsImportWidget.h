// The window in which a user imports the address book of a mail account: the provider's
// sign-in and consent pages in a web view, the access token from the redirect, the contacts
// downloaded and every usable address made one import record. OutlookContactsWidget and
// GoogleContactsWidget differ only in how they reach the token and read the answers; the
// add-contacts dialog keeps one of each and runs init() and execIt() for each import;
// finishedLogin reports the end. Everything it reaches of the provider comes from the
// provider's entry of "third_config.xml". Main thread.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "im/ImTypes.h"
#include "ui/contacts/ThirdPaltform.h"
#include "uikit/ITranslator.h"
#include "uikit/kvWidget.h"

class KvTitleBar;
class ThirdContactsImportWidgetPrivate;

class ThirdContactsImportWidget : public kvWidget, public ITranslator {
    Q_OBJECT

public:
    ~ThirdContactsImportWidget() override;

    // Reads the configured entry and resets the import; ends every provider session of the
    // shared web profile.
    void init();
    // Loads the authorisation page, starts the sign-in time-out and runs the window modally.
    int execIt();
    // The records of the import; complete once finishedLogin(Success) came.
    QList<Im::FriendImportInfo>& getContacts();
    bool success();
    bool userClose();
    QString errorString();

    void retranslate() override;

public slots:
    // A log-out or a kick: later addresses are ignored and a running download is cancelled.
    void userLogout();

signals:
    void finishedLogin(ThirdPaltform::ThirdPaltformError error);

protected:
    explicit ThirdContactsImportWidget(QWidget* parent);
    // Takes the provider's private part and lays the window out around its web view; each
    // provider's constructor calls it once.
    void setPrivate(std::shared_ptr<ThirdContactsImportWidgetPrivate> part);

    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<ThirdContactsImportWidgetPrivate> d;
    KvTitleBar* m_titleBar = nullptr;
};
