/*
 * Adds Outlook's two-step sign-in and its paged download to the shared import. The first redirect
 * brings a code, which takeRedirect() trades for a token by loading the token service's page in
 * the same view; the shared part then finds the token in a later address. Each answer goes through
 * readAnswer() to parseResponse(), which either requests the next page or sets `finished`, the
 * flag that lets the import report success.
 */
#include "ui/contacts/OutlookContactsWidget.h"

#include <QDebug>

#include "app/shell/GuiCommon.h"
#include "ui/contacts/KVWebEngineView.h"
#include "ui/contacts/OutlookContactsWidgetPrivate.h"
#include "ui/contacts/ThirdContactsWindow.h"

using thirdcontacts::fill;

OutlookContactsWidgetPrivate::OutlookContactsWidgetPrivate(OutlookContactsWidget* q,
                                                           const ThirdContactsSettings& settings)
    : ThirdContactsImportWidgetPrivate(q, L"Outlook", settings) {}

// Runs for every import; a flag left from the last one would end the new walk after its first
// page.
void OutlookContactsWidgetPrivate::resetWalk() {
    finished = false;
}

bool OutlookContactsWidgetPrivate::takeRedirect(const QString& address, const QString& redirect) {
    const std::optional<QString> code = thirdcontacts::codeOf(address, redirect);
    if (!code) return false;
    // An empty code still counts as taken, so the caller does not search the same address for a
    // token.
    if (code->isEmpty()) {
        qDebug().noquote() << "third contacts code is empty." << thirdcontacts::withoutSecrets(address);
        return true;
    }
    QString tokenAddress =
        fill(GuiCommon::convert2QString(entry.TokenUrl), thirdcontacts::kCodePlaceholder, *code);
    tokenAddress = fill(tokenAddress, thirdcontacts::kRedirectPlaceholder, redirect);
    // The redirect's own page must not report its finish as the token page's.
    view->stop();
    view->load(QUrl(tokenAddress, QUrl::TolerantMode));
    // urlChanged() stopped the timer before coming here, so the token page gets a full time-out of
    // its own.
    startTimer();
    return true;
}

int OutlookContactsWidgetPrivate::requestSeconds() const {
    return settings.outlookRequestS;
}

void OutlookContactsWidgetPrivate::addProviderHeaders() {
    request.addHttpHeader(QStringLiteral("Prefer: odata.track-changes"));
    request.addHttpHeader(QStringLiteral("Prefer: odata.maxpagesize=100000"));
}

bool OutlookContactsWidgetPrivate::readAnswer(const QString& text) {
    return parseResponse(thirdcontacts::prepareOutlookAnswer(text));
}

bool OutlookContactsWidgetPrivate::walkFinished() const {
    return finished;
}

bool OutlookContactsWidgetPrivate::parseResponse(const thirdcontacts::PreparedAnswer& answer) {
    QString error;
    collector.ownName = thirdcontacts::ownAddress();
    thirdcontacts::OutlookPage page;
    if (!thirdcontacts::parseOutlookPage(answer, collector, page, &error)) {
        qDebug().noquote() << error + ", Outlook contacts's repsonse parse fail.";
        return false;
    }
    // Pages of 100 and 40 contacts, each with a link, lead to a third request; if that brings 0
    // elements the walk ends, even if it carries a link too.
    if (page.elements == 0 || page.nextLink.isEmpty() || loggedOut) {
        finished = true;
    } else if (!thirdcontacts::sameOrigin(page.nextLink, resultUrl())) {
        // The answer must not choose where the user's token goes.
        qWarning().noquote() << "third contacts: the next page lies outside the contacts service:"
                             << thirdcontacts::withoutSecrets(page.nextLink);
        return false;
    } else {
        requestContactsData(page.nextLink);
    }
    succeeded = true;
    return true;
}

OutlookContactsWidget::OutlookContactsWidget(const ThirdContactsSettings& settings, QWidget* parent)
    : ThirdContactsImportWidget(parent) {
    // Made in the body because the part parents its web view and overlay to this window, whose
    // widget base must exist by then.
    setPrivate(std::make_shared<OutlookContactsWidgetPrivate>(this, settings));
}
