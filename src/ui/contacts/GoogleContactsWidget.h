// The import window of a Google account: the access token comes straight from the redirect and
// one download of the contacts feed holds the whole address book. Everything it reaches of the
// provider comes from the "Google" entry of "third_config.xml".
#pragma once

#include "ui/contacts/ThirdContactsImportWidget.h"

struct ThirdContactsSettings;

class GoogleContactsWidget : public ThirdContactsImportWidget {
    Q_OBJECT

public:
    // `settings` outlives the window.
    explicit GoogleContactsWidget(const ThirdContactsSettings& settings, QWidget* parent = nullptr);
};
