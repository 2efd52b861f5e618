/*
 * Wraps the conference container, the meeting window and the browser call in replaceable function
 * objects. Each meeting query calls the container provider afresh, so the answer follows a
 * container that appears or goes away later.
 */
#include "ui/settings/T5DeviceSeams.h"

#include <QUrl>

#include "app/shell/GuiCommon.h"
#include "app/windows/MeetingWindows.h"
#include "core/container/IConfDataContainer.h"
#include "core/records/IUserManager.h"

// A provider that returns null makes inMeeting false and both ids 0.
T5DeviceSeams::T5DeviceSeams() : T5DeviceSeams([] { return nullptr; }, [] {}) {}

T5DeviceSeams::T5DeviceSeams(std::function<IConfDataContainer*()> container, std::function<void()> exit)
    : inMeeting([container] {
          IConfDataContainer* c = container();
          return c && c->IsInMeeting();
      }),
      localUserId([container]() -> uint32_t {
          IConfDataContainer* c = container();
          return c && c->GetUserManager() ? c->GetUserManager()->GetLocalUserID() : 0;
      }),
      roomId([container]() -> uint32_t {
          IConfDataContainer* c = container();
          return c ? c->GetCurrentRoom().RoomID : 0;
      }),
      t5Exit(std::move(exit)),
      showT5JoinLoading([] {
          // The window is looked up at call time; the load type is set before the window is shown.
          IMeetingUI* ui = IMeetingUI::share();
          if (!ui) return false;
          ui->setLoadType(IMeetingUI::T5Join);
          ui->fakeShow();
          return true;
      }),
      openUrl([](const QString& url) { GuiCommon::openWebPage(QUrl(url)); }) {}
