#include "ui/settings/SystemSettingUI.h"

#include <QEvent>

#include "app/KVSignaler.h"
#include "platform/qt/WindowFlags.h"
#include "ui/common/KvTitleBar.h"

SystemSettingUI::SystemSettingUI(QWidget* parent) : QDialog(parent), title_(new KvTitleBar(this)) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("SystemSettingUI"));
    resize(660, 512);
    title_->setObjectName(QStringLiteral("syssetting_title"));
    title_->setGeometry(1, 1, 658, 39);
    title_->dontMoveButtons();
    title_->clearAllFunc();
    title_->setFlags(0x13);
    title_->resetClosefunc([this] { return close(); });
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::X11BypassWindowManagerHint));
    retranslate();
}

SystemSettingUI::~SystemSettingUI() = default;

void SystemSettingUI::init(bool) {}

void SystemSettingUI::retranslate() {
    title_->setTitle(tr("设置"));
}

void SystemSettingUI::showEvent(QShowEvent* event) {
    emit KVSignaler::instance()->sig_systemSettingShowed(false);
    QDialog::showEvent(event);
}

void SystemSettingUI::hideEvent(QHideEvent* event) {
    emit KVSignaler::instance()->sig_systemSettingShowed(true);
    QDialog::hideEvent(event);
}

void SystemSettingUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
