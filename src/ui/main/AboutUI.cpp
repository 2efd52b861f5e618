/*
 * Builds a frameless tool dialog whose title bar closes it and whose link label hands its current
 * text to the browser. The constructor sets up what stays the same between showings, while
 * initUI() writes the version text. A language change goes through retranslate() before the base
 * class handles the event.
 */
#include "ui/main/AboutUI.h"

#include <QEvent>
#include <QUrl>

#include "app/shell/GuiCommon.h"
#include "app/upgrade/UpgradeCheck.h"
#include "platform/qt/WindowFlags.h"
#include "ui/main/UiMainShell.h"
#include "ui_AboutUI.h"
#include "uikit/KVLabel.h"
#include "uikit/KvTitleBar.h"

AboutUI::AboutUI(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_AboutUI>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(
        platform::windowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint));
    setStyleSheet(uimain::mainStyleSheet());

    ui->titleWidget->dontMoveButtons();
    ui->titleWidget->clearAllFunc();
    ui->titleWidget->setFlags(0x13);
    ui->titleWidget->resetClosefunc([this] { return QWidget::close(); });
    ui->titleWidget->setTitle(tr("关于"));
    // The address shown in the current language is the one opened.
    connect(ui->linkLabel, &KVLabel::clicked, this,
            [this] { GuiCommon::openWebPage(QUrl::fromUserInput(ui->linkLabel->text())); });
}

AboutUI::~AboutUI() = default;

void AboutUI::initUI() {
    ui->Logolabel_3->setText(QStringLiteral("Korvani ") + kvUpgrade::getCurVersion());
}

// The title bar gets its title in code, so it is set again here beside the form's own texts; the
// version text stays with initUI().
void AboutUI::retranslate() {
    ui->titleWidget->setTitle(tr("关于"));
    ui->retranslateUi(this);
}

void AboutUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
