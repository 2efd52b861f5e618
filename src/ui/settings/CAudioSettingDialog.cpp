/*
 * Lays out the title bar, the audio page and two buttons at fixed positions, then activates the
 * page inside the constructor, so the page is wired and filled before the window first appears.
 * Each button hands its work to the page and then closes the dialog. On a language change the
 * dialog relabels its own two buttons, while the page handles the same event for itself.
 */
#include "ui/settings/CAudioSettingDialog.h"

#include <QEvent>
#include <QVariant>
#include <QPushButton>

#include "app/shell/GuiCommon.h"
#include "ui/settings/CAudioSettingWidget.h"
#include "ui/settings/SettingsResources.h"
#include "uikit/KvTitleBar.h"

CAudioSettingDialog::CAudioSettingDialog(QWidget* parent) : QDialog(parent) {
    settings::initResources();
    setObjectName(QStringLiteral("CAudioSettingDialog"));
    resize(520, 512);
    m_title = new KvTitleBar(this);
    m_title->setObjectName(QStringLiteral("audio_setting_title"));
    m_title->setGeometry(1, 1, 518, 40);
    m_title->setMaximumWidth(540);
    m_page = new CAudioSettingWidget(this);
    m_page->setObjectName(QStringLiteral("audiosettingwidget"));
    m_page->setGeometry(0, 40, 520, 421);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("setting_okBtn"));
    m_ok->setGeometry(290, 466, 100, 28);
    m_ok->setProperty("type", QStringLiteral("left"));
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("setting_cachelBtn"));
    m_cancel->setGeometry(400, 466, 100, 28);
    m_cancel->setProperty("type", QStringLiteral("right"));
    retranslate();
    setWindowTitle(QString());
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);

    m_title->dontMoveButtons();
    m_title->clearAllFunc();
    m_title->setFlags(0x13);
    m_title->resetClosefunc([this] { return close(); });
    m_title->setTitle(tr("测试音频"));

    // Must come before a button can be clicked: the page's reset() restores nothing until the page
    // is active, and the volumes it restores are read during this call.
    m_page->active();
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_page->save();
        close();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_page->reset();
        close();
    });
    // Applied last, when the object names and "type" properties a sheet can select on are already
    // set.
    GuiCommon::loadQss(this, QStringLiteral("setting.qss"));
}

void CAudioSettingDialog::retranslate() {
    m_ok->setText(tr("确定"));
    m_cancel->setText(tr("取消"));
}

void CAudioSettingDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
