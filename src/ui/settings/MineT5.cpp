#include "ui/settings/MineT5.h"

#include <QEvent>

#include "app/KVSignaler.h"
#include "ui/common/KvTitleBar.h"

MineT5::MineT5(QWidget* parent) : kvWidget(parent), title_(new KvTitleBar(this)) {
    setObjectName(QStringLiteral("MineT5"));
    resize(350, 680);
    title_->setObjectName(QStringLiteral("minet5_titleWidget"));
    title_->setGeometry(1, 1, 348, 40);
    title_->dontMoveButtons();
    title_->clearAllFunc();
    title_->setFlags(0x13);
    title_->resetClosefunc([this] {
        hide();
        return true;
    });
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    retranslate();
}

MineT5::~MineT5() = default;

void MineT5::init() {}

void MineT5::retranslate() {
    setWindowTitle(tr("我的设备"));
    title_->setTitle(tr("我的设备"));
}

void MineT5::showEvent(QShowEvent* event) {
    emit KVSignaler::instance()->sig_t5DeviceShowed(true);
    kvWidget::showEvent(event);
}

void MineT5::hideEvent(QHideEvent* event) {
    emit KVSignaler::instance()->sig_t5DeviceShowed(false);
    kvWidget::hideEvent(event);
}

void MineT5::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
