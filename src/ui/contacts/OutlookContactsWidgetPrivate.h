// The private part of the Outlook import window; reachable for its tests.
#pragma once

#include "ui/contacts/OutlookContactsWidget.h"
#include "ui/contacts/ThirdContactsImportWidgetPrivate.h"

class OutlookContactsWidgetPrivate : public ThirdContactsImportWidgetPrivate {
public:
    OutlookContactsWidgetPrivate(OutlookContactsWidget* q, const ThirdContactsSettings& settings);

    void resetWalk() override;
    // The authorisation code: loads the token service's page in its place.
    bool takeRedirect(const QString& address, const QString& redirect) override;
    int requestSeconds() const override;
    void addProviderHeaders() override;
    bool readAnswer(const QString& text) override;
    bool walkFinished() const override;
    // One page into the records; follows its next link or sets finished. False when it cannot
    // be read, the walk was stopped or the next link leads elsewhere.
    bool parseResponse(const thirdcontacts::PreparedAnswer& answer);

    bool finished = false;
};
