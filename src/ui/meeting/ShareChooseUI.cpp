/*
 * Turns a click on one of two pop-up buttons into a share request. Both handlers first leave when
 * the meeting already has that kind of share, then emit their signal, hide the pop-up and call
 * switchToShareMode, whose second argument is true for the whiteboard. The whiteboard path also
 * needs a logged-in server and otherwise ends in a toast.
 */
#include "ui/meeting/ShareChooseUI.h"

#include <QDebug>
#include <QEvent>

#include "core/container/IConfDataContainer.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "ui/meeting/MeetingSession.h"
#include "ui_ShareChooseUI.h"
#include "uikit/KVToast.h"

namespace {

constexpr int kScreenShare = 2;
constexpr int kWhiteboardShare = 1;
constexpr int kWbLoggedIn = 5;
constexpr int kToastMs = 1500;

}  // namespace

// rcc's initialiser lives in a static library, where nothing would pull it in; it has to be
// named from the global namespace.
static void registerChooserResources() {
    Q_INIT_RESOURCE(meeting);
}

ShareChooseUI::ShareChooseUI(QWidget* parent) : FloatChildUi(parent), ui_(new Ui_ShareChooseUI) {
    // The static local runs the registration once per process, at the first chooser, and before
    // setupUi so that the form can already load its icons.
    static const bool resources = (registerChooserResources(), true);
    (void)resources;
    ui_->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Bypassing the window manager keeps it a pop-up that closes on a click outside it.
    setWindowFlags(Qt::Popup | Qt::BypassWindowManagerHint | Qt::FramelessWindowHint |
                   Qt::WindowStaysOnTopHint);
    connect(ui_->shareScreenBtn, &QPushButton::clicked, this, &ShareChooseUI::shareScreenBtnClicked);
    connect(ui_->shareWBBtn, &QPushButton::clicked, this, &ShareChooseUI::shareWBbtnClicked);
}

ShareChooseUI::~ShareChooseUI() {
    delete ui_;
}

void ShareChooseUI::setMeetingManager(MeetingSession* manager) {
    manager_ = manager;
}

void ShareChooseUI::shareScreenBtnClicked() {
    qDebug() << "ShareChooseUI::shareScreenBtnClicked";
    // Leaves before the hide, so a click on the kind already shared keeps the pop-up open.
    if (manager_ && manager_->currentMeetingType() == kScreenShare) return;
    emit sig_shareScreen();
    FloatChildUi::hide();
    if (manager_) manager_->switchToShareMode(true, false);
}

void ShareChooseUI::shareWBbtnClicked() {
    qDebug() << "ShareChooseUI::shareWBbtnClicked";
    if (manager_ && manager_->currentMeetingType() == kWhiteboardShare) return;
    IConfDataContainer* container = manager_ ? manager_->container() : nullptr;
    IWMultiWhiteBoard* board = container ? container->GetWhiteBoard() : nullptr;
    // A missing manager, container or whiteboard counts as status 0 and so takes the same failure
    // path as a server that is not logged in.
    const int status = board ? board->GetWBServerStatus() : 0;
    if (status == kWbLoggedIn) {
        emit sig_shareWhiteBoard();
        FloatChildUi::hide();
        // No null test is needed here: status 5 can only have come from a board reached through
        // manager_.
        manager_->switchToShareMode(true, true);
        return;
    }
    qDebug() << "ShareChooseUI::shareWBbtnClicked whiteboard server status" << status;
    FloatChildUi::hide();
    // The toast goes over the meeting window when there is one, otherwise on the screen.
    IMeetingUI* window = manager_ ? manager_->getMeetingUi() : nullptr;
    if (window)
        KVToast::instance()->showInWidget(window->widget(), tr("连接服务器失败,请稍后重试"), kToastMs);
    else
        KVToast::instance()->showInScreen(tr("连接服务器失败,请稍后重试"), kToastMs);
}

void ShareChooseUI::retranslate() {
    ui_->retranslateUi(this);
}

void ShareChooseUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FloatChildUi::changeEvent(event);
}
