// The frame the two import windows share: object name, style sheet, flags, size, the title
// bar whose close button closes the window, and the layout of title bar over web view.
#pragma once

#include <QString>

class KVHttpRequest;
class KvTitleBar;
class QWidget;

namespace thirdcontacts {

// Lays `window` out around `view` and returns its title bar, showing `title`.
KvTitleBar* buildWindow(QWidget* window, QWidget* view, const QString& title);
// Applies the configured answer limit to `request`.
void applyBodyLimit(KVHttpRequest& request);
// The account's own address: the last user name of the login settings, lower-cased.
QString ownAddress();

}  // namespace thirdcontacts
