/*
 * Builds the frameless invitation window and fills it for one inviter at a time. init() sets the
 * name, the badge and the prompt, and must run before the window is shown. The prompt reflects the
 * meeting state at the moment setPrompt() runs, so a meeting that starts or ends later does not
 * change it. Clicks are not handled here: the two buttons are handed to the owner.
 */
#include "ui/contacts/MeetingCallDialog.h"

#include <QEvent>
#include <QFontMetrics>

#include "app/shell/GuiCommon.h"
#include "platform/qt/WindowFlags.h"
#include "ui/contacts/ContactsApp.h"
#include "ui/contacts/LinkmanResources.h"
#include "ui_MeetingCallDialog.h"
#include "uikit/KVLabel.h"
#include "uikit/KvTitleBar.h"

namespace {
constexpr int kNameWidth = 340;
}

MeetingCallDialog::MeetingCallDialog(QWidget* parent)
    : kvWidget(parent), ui(std::make_unique<Ui_MeetingCallDialog>()) {
    // Comes before the form and the style sheet, since a compiled-in path resolves only once its
    // resources are registered.
    contacts::initResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("MeetingCallDialog"));
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    GuiCommon::loadQss(this, QStringLiteral("MeetingCallDialog.qss"));
    ui->titleBarWdt->clearAllFunc();
    ui->titleBarWdt->setFlags(3);
    ui->titleBarWdt->setTitle(tr("会议邀请"));
}

MeetingCallDialog::~MeetingCallDialog() = default;

void MeetingCallDialog::init(const QString& name) {
    name_ = name;
    setPrompt();
    // Applies the style sheet's font first; otherwise the name would be measured, and cut to 340
    // pixels, with another font.
    ui->inviteManName->ensurePolished();
    ui->inviteManName->setText(
        QFontMetrics(ui->inviteManName->font()).elidedText(name, Qt::ElideRight, kNameWidth));
    ui->inviteManPortrait->setStyleSheet(
        QStringLiteral(
            "color:white; font:bold 20px \"Arial\"; border:2px solid transparent; border-radius:25px;") +
        GuiCommon::getHeaderIconColor(name));
    // A name of blanks only leaves the badge without a letter.
    ui->inviteManPortrait->setText(name.trimmed().left(1));
}

QPushButton* MeetingCallDialog::getOkBtn() const {
    return ui->ok;
}

QPushButton* MeetingCallDialog::getCancelBtn() const {
    return ui->cancel;
}

void MeetingCallDialog::setPrompt() {
    ui->inviteData->setText(contacts::isInMeeting()
                                ? tr("邀请你进入视频会议。是否结束当前会议，加入新的会议？")
                                : tr("邀请你进入视频会议，是否现在加入？"));
}

// The inviter's name stays as it is, being no translatable text.
void MeetingCallDialog::retranslate() {
    ui->titleBarWdt->setTitle(tr("会议邀请"));
    ui->ok->setText(tr("接受"));
    ui->cancel->setText(tr("拒绝"));
    setPrompt();
}

void MeetingCallDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
