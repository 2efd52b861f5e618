// The outcome of one Outlook or Google contact import, as the import windows report it.
#pragma once

#include <QMetaType>

namespace ThirdPaltform {

enum ThirdPaltformError : int {
    // The records are in the window's getContacts().
    Success = 0,
    // No address change of the provider's page in time.
    LoginTimeout = 1,
    // The user refused on the provider's page.
    AccessDenied = 2,
    // No token, a failed or refused request, or an answer that cannot be read.
    Failure = 3,
};

}  // namespace ThirdPaltform

Q_DECLARE_METATYPE(ThirdPaltform::ThirdPaltformError)
