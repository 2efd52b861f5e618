// The window in which a user imports the address book of a Google account: the provider's
// sign-in and consent pages in a web view, the access token straight from the redirect, one
// download of the contacts feed and every usable address made one import record. The twin of
// OutlookContactsWidget, with the same operations and results; the add-contacts dialog keeps
// one. Everything it reaches of the provider comes from the "Google" entry of
// "third_config.xml". Main thread.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "im/ImTypes.h"
#include "ui/common/ITranslator.h"
#include "ui/common/kvWidget.h"
#include "ui/contacts/ThirdPaltform.h"

class KvTitleBar;
class GoogleContactsWidgetPrivate;

class GoogleContactsWidget : public kvWidget, public ITranslator {
    Q_OBJECT

public:
    explicit GoogleContactsWidget(QWidget* parent = nullptr);
    ~GoogleContactsWidget() override;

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
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class GoogleContactsWidgetPrivate;
    std::shared_ptr<GoogleContactsWidgetPrivate> d;
    KvTitleBar* m_titleBar = nullptr;
};
