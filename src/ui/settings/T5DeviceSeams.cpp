#include "ui/settings/T5DeviceSeams.h"

#include <QUrl>

#include "app/shell/GuiCommon.h"
#include "app/shell/KorvaniApp.h"
#include "app/windows/MeetingWindows.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"
#include "ui/meeting/CMeetingManager.h"

namespace {

IConfDataContainer* container() {
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    return app ? app->getContainer() : nullptr;
}

T5DeviceSeams defaults() {
    T5DeviceSeams s;
    s.inMeeting = [] {
        IConfDataContainer* c = container();
        return c && c->IsInMeeting();
    };
    s.localUserId = []() -> uint32_t {
        IConfDataContainer* c = container();
        return c && c->GetUserManager() ? c->GetUserManager()->GetLocalUserID() : 0;
    };
    s.roomId = []() -> uint32_t {
        IConfDataContainer* c = container();
        return c ? c->GetCurrentRoom().RoomID : 0;
    };
    s.t5Exit = [] {
        auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
        if (auto* manager = app ? dynamic_cast<CMeetingManager*>(app->getMeetingManager()) : nullptr)
            manager->T5Exit();
    };
    s.showT5JoinLoading = [] {
        IMeetingUI* ui = IMeetingUI::share();
        if (!ui) return false;
        ui->setLoadType(IMeetingUI::T5Join);
        ui->fakeShow();
        return true;
    };
    s.openUrl = [](const QString& url) { GuiCommon::openWebPage(QUrl(url)); };
    return s;
}

}  // namespace

T5DeviceSeams& T5DeviceSeams::current() {
    static T5DeviceSeams seams = defaults();
    return seams;
}

void T5DeviceSeams::reset() {
    current() = defaults();
}
