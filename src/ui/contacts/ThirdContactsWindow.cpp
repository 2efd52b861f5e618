/*
 * Builds what the two import windows have in common: the frameless frame around the web view, the
 * size limit put on a contacts request, and the account's own address. The three functions share
 * no state and may be called in any order. The last two read the running program's settings
 * through uimain on each call, and fall back to a default limit or an empty address.
 */
#include "ui/contacts/ThirdContactsWindow.h"

#include <QVBoxLayout>
#include <QWidget>

#include <string>

#include "app/shell/GuiCommon.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "ui/contacts/ContactsResources.h"
#include "ui/contacts/KVHttpRequest.h"
#include "ui/contacts/ThirdContactsSettings.h"
#include "ui/main/UiMainShell.h"
#include "uikit/KVLabel.h"
#include "uikit/KvTitleBar.h"

// The key under which applyBodyLimit looks up the limit.
const char* const ThirdContactsSettings::kMaxBodyParam = "ThirdContactsMaxBodyBytes";

namespace thirdcontacts {

// Adding the bar and the view to the layout makes them children of `window`, which then deletes
// them. A null `view` leaves the title bar alone.
KvTitleBar* buildWindow(QWidget* window, QWidget* view, const QString& title) {
    window->setObjectName(QStringLiteral("addContacts"));
    contacts::initAddContactsResources();
    GuiCommon::loadQss(window, QStringLiteral("addContaces.qss"));
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    window->setFixedSize(500, 600);

    auto* bar = new KvTitleBar(window, true);
    bar->setFixedHeight(40);
    bar->dontMoveButtons();
    bar->clearAllFunc();
    bar->resetClosefunc([window] { return window->close(); });
    bar->setFlags(0x13);
    bar->title()->setText(title);

    auto* layout = new QVBoxLayout(window);
    // With this one-pixel edge, no spacing and the 40-pixel bar, the view gets 498 by 558 of the
    // 500 by 600 window.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(bar);
    if (view) layout->addWidget(view);
    return bar;
}

// Only a whole positive number counts: "1048576" sets that many bytes, while "0", "-5", "10MB" or
// a missing entry give the request's default.
void applyBodyLimit(KVHttpRequest& request) {
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    std::string value;
    bool ok = false;
    qint64 limit = 0;
    if (config && config->ReadAppCustomParam(ThirdContactsSettings::kMaxBodyParam, value))
        limit = QString::fromStdString(value).toLongLong(&ok);
    request.setMaxBodyBytes(ok && limit > 0 ? limit : KVHttpRequest::kDefaultMaxBodyBytes);
}

// Empty when the login settings cannot be read.
QString ownAddress() {
    LoginParam login;
    if (!uimain::readLogin(login)) return QString();
    return GuiCommon::convert2QString(login.LastUserName).toLower();
}

}  // namespace thirdcontacts
