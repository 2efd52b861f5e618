/*
 * Fits the shared import window to Google. The widget's constructor installs a private object that
 * supplies the provider name, the request's time limit, an extra header and the reading of the
 * answer. An answer is prepared first and then parsed into the collector.
 */
#include "ui/contacts/GoogleContactsWidget.h"

#include <QDebug>

#include "ui/contacts/GoogleContactsWidgetPrivate.h"
#include "ui/contacts/ThirdContactsWindow.h"

GoogleContactsWidgetPrivate::GoogleContactsWidgetPrivate(GoogleContactsWidget* q,
                                                         const ThirdContactsSettings& settings)
    : ThirdContactsImportWidgetPrivate(q, L"Google", settings) {}

int GoogleContactsWidgetPrivate::requestSeconds() const {
    return settings.googleRequestS;
}

void GoogleContactsWidgetPrivate::addProviderHeaders() {
    request.addHttpHeader(QStringLiteral("GData-Version: 3.0"));
}

bool GoogleContactsWidgetPrivate::readAnswer(const QString& text) {
    return parseResponse(thirdcontacts::prepareGoogleAnswer(text));
}

bool GoogleContactsWidgetPrivate::parseResponse(const thirdcontacts::PreparedAnswer& answer) {
    QString error;
    // Has to be set before the collector is handed to the parser.
    collector.ownName = thirdcontacts::ownAddress();
    if (!thirdcontacts::parseGoogleFeed(answer, collector, &error)) {
        qDebug().noquote() << error + ", Google contacts's repsonse parse fail.";
        return false;
    }
    // Set only after a complete parse; a failed one returns above and leaves it unchanged.
    succeeded = true;
    return true;
}

GoogleContactsWidget::GoogleContactsWidget(const ThirdContactsSettings& settings, QWidget* parent)
    : ThirdContactsImportWidget(parent) {
    setPrivate(std::make_shared<GoogleContactsWidgetPrivate>(this, settings));
}
