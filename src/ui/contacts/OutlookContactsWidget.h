// The import window of an Outlook account: the authorisation code from the redirect is turned
// into an access token by the configured token service, and the contacts come page by page.
// Everything it reaches of the provider comes from the "Outlook" entry of "third_config.xml".
#pragma once

#include "ui/contacts/ThirdContactsImportWidget.h"

struct ThirdContactsSettings;

class OutlookContactsWidget : public ThirdContactsImportWidget {
    Q_OBJECT

public:
    // `settings` outlives the window.
    explicit OutlookContactsWidget(const ThirdContactsSettings& settings, QWidget* parent = nullptr);
};
