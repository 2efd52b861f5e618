// The add-contacts dialog: e-mail addresses typed into a box, separated by semicolons, or the
// address book of an Outlook or a Google account imported through their import windows. Typed
// addresses are checked here (format, length, count, repeats, the own address, existing
// contacts) with every problem shown at once; what passes goes to the contact server, imported
// address books in chunks of 100, each after the answer to the one before. The answers are
// summed up in a message box, and added contacts make the contact store sync again. The main
// window creates one without parent and keeps it; it is not modal. Main thread only.
#pragma once

#include <QDialog>
#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

#include "Im.User.pb.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/messagebox/MessageBoxTypes.h"
#include "im/ImTypes.h"
#include "ui/contacts/ThirdPaltform.h"
#include "ui/main/MainWindowHooks.h"
#include "uikit/ITranslator.h"

class GoogleContactsWidget;
class KVLoadingWidget;
class OutlookContactsWidget;
class Ui_AddLinkman;
struct ThirdContactsSettings;

class AddLinkman : public QDialog, public IAddLinkman, public ITranslator {
    Q_OBJECT

public:
    // Most characters the address box keeps; most addresses one add may send, and the size of
    // an import's chunks.
    static constexpr int kMaxInputLength = 5000;
    static constexpr int kMaxAddresses = 100;
    // Parts this long or longer are no address.
    static constexpr int kTooLongAddress = 65;

    // The import windows take `importSettings`, which outlives the dialog.
    explicit AddLinkman(const ThirdContactsSettings& importSettings, QWidget* parent = nullptr);
    ~AddLinkman() override;

    QWidget* widget() override { return this; }
    // Empties the address box and the error label; the main window calls it before each show.
    void initUi() override;
    void retranslate() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void onAddBtnClicked();
    void onTextChanged();
    void onBtnImportOutlook();
    void onBtnImportGoogle();
    void slot_getOutlookDataFinish(ThirdPaltform::ThirdPaltformError error);
    void slot_getGoogleDataFinish(ThirdPaltform::ThirdPaltformError error);
    void slot_friendImport(Im::ImResponseStatus status, Im::User::FriendImportRsp& rsp, bool tag);
    // A log-out or a kick: the running operation ends without a message.
    void onCancel();

private:
    // The section and picture captions as wide as their texts.
    void fitTexts();
    void resetOperation();
    void importFetched(QDialog* window, const QList<Im::FriendImportInfo>& contacts,
                       ThirdPaltform::ThirdPaltformError error);
    // The end of an operation: the import windows close, and the summary (after additions)
    // or `text` is shown.
    void finishOperation(const QString& text);
    void closeImportWindows();
    QString summary() const;
    void showMessage(const QString& text, std::function<void(MessageBoxReply)> reply = {});

    std::unique_ptr<Ui_AddLinkman> ui;
    KVLoadingWidget* m_loading = nullptr;
    OutlookContactsWidget* m_outlook = nullptr;
    GoogleContactsWidget* m_google = nullptr;
    KVSignalerGuard m_guard;

    // The contacts of the last address-book import.
    QList<Im::FriendImportInfo> m_importList;
    bool m_cancelled = false;
    uint64_t m_total = 0;
    uint64_t m_added = 0;
    uint64_t m_notAdded = 0;
};
