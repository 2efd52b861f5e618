/*
 * Builds a frameless window of fixed geometry: title bar, banner, device list and a bottom bar
 * with the add and refresh buttons. Showing the window clicks the refresh button, which starts the
 * loading indicator and reloads the list; the list's sig_finishLoad stops the indicator. Adding a
 * device runs a separate modal dialog, whose success signal reloads the list directly. Showing and
 * hiding are announced through KVSignaler.
 */
#include "ui/settings/MineT5.h"

#include <QEvent>
#include <QFrame>
#include <QPushButton>

#include "app/shell/GuiCommon.h"
#include "app/hub/KVSignaler.h"
#include "uikit/KVLabel.h"
#include "uikit/KVLoadingWidget.h"
#include "uikit/KvTitleBar.h"
#include "ui/settings/AddT5Device.h"
#include "ui/settings/SettingsResources.h"
#include "ui/settings/T5DeviceList.h"
#include "ui/settings/T5ListCell.h"
#include "ui/settings/T5DeviceSeams.h"

namespace {

// Draws a one-pixel separator, 348 wide from x = 1, which leaves one pixel free on either side of
// the 350-pixel window.
QFrame* line(QWidget* parent, const char* name, int y) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(1, y, 348, 1);
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

}  // namespace

MineT5::MineT5(T5DeviceSeams& seams, QWidget* parent)
    : kvWidget(parent), seams_(seams), title_(new KvTitleBar(this)) {
    setObjectName(QStringLiteral("MineT5"));
    resize(350, 680);
    title_->setObjectName(QStringLiteral("minet5_titleWidget"));
    title_->setGeometry(1, 1, 348, 40);
    title_->dontMoveButtons();
    title_->clearAllFunc();
    title_->setFlags(0x13);
    // Closing from the title bar only hides the window, so the page and its rows survive for the
    // next showing.
    title_->resetClosefunc([this] {
        hide();
        return true;
    });
    banner_ = new KVLabel(this);
    banner_->setObjectName(QStringLiteral("minet5_banner"));
    banner_->setGeometry(1, 37, 348, 150);
    banner_->setCursor(Qt::PointingHandCursor);
    line(this, "mainui_middle_up_line", 195);
    list_ = new T5DeviceList(this);
    list_->setObjectName(QStringLiteral("minet5_list"));
    list_->setGeometry(1, 196, 348, 419);
    line(this, "mainui_middle_down_line", 616);
    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("minet5_bottomWidget"));
    // The bar covers rows 617 to 678, directly below the separator at 616, and leaves the last row
    // of the 680-pixel window free.
    bottom->setGeometry(2, 617, 344, 62);
    bottom->setAutoFillBackground(true);
    add_ = new QPushButton(bottom);
    add_->setObjectName(QStringLiteral("minet5_add"));
    add_->setGeometry(20, 15, 65, 35);
    add_->setFixedSize(65, 35);
    refresh_ = new QPushButton(bottom);
    refresh_->setObjectName(QStringLiteral("minet5_refresh"));
    refresh_->setGeometry(105, 15, 65, 35);
    refresh_->setFixedSize(65, 35);
    loading_ = new KVLoadingWidget(this, true, true);

    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Qt::Window makes this a top-level window although it has a parent. Changing the flags hides
    // a visible widget, so it is done before the first showing.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The main window's sheet has no rules for this page: the banner, the add button's
    // picture and the rows' device picture come from the settings windows' sheet.
    settings::initResources();
    GuiCommon::loadQss(this, QStringLiteral("setting.qss"));
    connect(refresh_, &QPushButton::clicked, this, &MineT5::onRefreshClicked);
    connect(add_, &QPushButton::clicked, this, &MineT5::onAddClicked);
    connect(list_, &T5DeviceList::sig_finishLoad, loading_, &KVLoadingWidget::stop);
    // The address is asked for at each click, so it follows the language in use at that moment.
    connect(banner_, &KVLabel::clicked, this, [this] { seams_.openUrl(siteUrl()); });
    retranslate();
}

MineT5::~MineT5() = default;

void MineT5::init() {}

// The address passes through tr(), so a translation can supply a different one for its language.
QString MineT5::siteUrl() const {
    return tr("https://www.korvani.com/");
}

void MineT5::onRefreshClicked() {
    // The indicator starts before the reload: if the list finished within refresh(), a later start
    // would never be stopped.
    loading_->start();
    list_->refresh();
}

// exec() blocks until the dialog closes, so the dialog can be deleted right after it. A success
// signal sent meanwhile reloads the list behind the dialog, without starting the loading
// indicator.
void MineT5::onAddClicked() {
    auto* dialog = new AddT5Device(seams_, nullptr);
    connect(dialog, &AddT5Device::addSuccess, list_, &T5DeviceList::refresh);
    dialog->exec();
    disconnect(dialog, &AddT5Device::addSuccess, list_, &T5DeviceList::refresh);
    delete dialog;
}

void MineT5::retranslate() {
    setWindowTitle(tr("我的设备"));
    title_->setTitle(tr("我的设备"));
    add_->setToolTip(tr("添加设备"));
    refresh_->setToolTip(tr("刷新"));
    // Each row is given its own present state again, which leaves the state as it is while the row
    // gets a chance to renew its text. Rows without a state label are skipped.
    const auto cells = list_->getMapT5Cell();
    for (T5ListCell* cell : cells)
        if (cell && cell->getT5ListCell_stateLbl())
            cell->updateState(T5::Base::T5StateType(cell->getT5ListCell_stateLbl()->getState()));
}

void MineT5::showEvent(QShowEvent* event) {
    emit KVSignaler::instance()->sig_t5DeviceShowed(true);
    emit KVSignaler::instance()->sig_systemTrayMenuShow(false);
    kvWidget::showEvent(event);
    // Clicking the button takes the same path as the user's refresh; click() does nothing while a
    // button is disabled.
    refresh_->click();
}

// Sends the opposite values of showEvent(), so the two must be kept in step.
void MineT5::hideEvent(QHideEvent* event) {
    emit KVSignaler::instance()->sig_t5DeviceShowed(false);
    emit KVSignaler::instance()->sig_systemTrayMenuShow(true);
    kvWidget::hideEvent(event);
}

void MineT5::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}
