// The private part of the Google import window; reachable for its tests.
#pragma once

#include "ui/contacts/GoogleContactsWidget.h"
#include "ui/contacts/ThirdContactsImportWidgetPrivate.h"

class GoogleContactsWidgetPrivate : public ThirdContactsImportWidgetPrivate {
public:
    GoogleContactsWidgetPrivate(GoogleContactsWidget* q, const ThirdContactsSettings& settings);

    int requestSeconds() const override;
    void addProviderHeaders() override;
    bool readAnswer(const QString& text) override;
    // The feed into the records; false when it cannot be read or the walk was stopped.
    bool parseResponse(const thirdcontacts::PreparedAnswer& answer);
};
