/*
 * Supplies the default hooks the meeting UI calls for questions, the user's IM state and screen
 * areas.
 */
#include "ui/meeting/MeetingContext.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/messagebox/MessageboxManage.h"
#include "im/ImBizService.h"

namespace {
QRect primaryOr(QRect (QScreen::*geometry)() const) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, callers still get a non-empty 1280 by 800 area at the origin.
    return screen ? (screen->*geometry)() : QRect(0, 0, 1280, 800);
}
}  // namespace

// Both geometry hooks look up the primary screen on each call, so a changed screen is noticed.
MeetingUISeams::MeetingUISeams()
    : question([](const QString& title, const QString& text, QPoint centre, std::function<void(int)> reply) {
          // The callback holds its own copy of reply, so it stays valid after this lambda returns.
          MessageboxManage::instance()->question(
              5, [reply](MessageBoxReply answer) { reply(answer); }, title, text, MeessageBoxCell::OkButton,
              nullptr, KV::QUESTION, centre);
      }),
      setUserState(
          [](int state) { ImBizService::instance()->setUserState(static_cast<Im::ImUserStateType>(state)); }),
      availableGeometry([] { return primaryOr(&QScreen::availableGeometry); }),
      screenGeometry([] { return primaryOr(&QScreen::geometry); }) {}
