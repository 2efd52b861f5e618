// The import window of an Outlook account: the authorisation code from the redirect is turned
// into an access token by the configured token service, and the contacts come page by page.
// Everything it reaches of the provider comes from the "Outlook" entry of "third_config.xml".
#pragma once

#include "ui/contacts/ThirdContactsImportWidget.h"

class OutlookContactsWidget : public ThirdContactsImportWidget {
    Q_OBJECT

public:
    explicit OutlookContactsWidget(QWidget* parent = nullptr);
};
