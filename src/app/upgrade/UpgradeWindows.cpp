/*
 * Builds the three upgrade windows and turns their buttons into hub signals. The prompt and the
 * progress window send accept or cancel and take their data from the hub, while the window for a
 * check by hand starts the check itself and waits for its finish signal. Declining depends on the
 * hub's mandatory mark: the window closes for an optional update, the whole program stops for a
 * mandatory one. Texts are set again on each showing or language change, so the windows can be
 * kept and reused.
 */
#include "app/upgrade/UpgradeWindows.h"

#include <QCheckBox>
#include <QDebug>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/database/KorvaniDb.h"
#include "app/database/TbUpgrade.h"
#include "app/messagebox/KVMessageBox.h"
#include "app/messagebox/MessageBoxForm.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVSystemTray.h"
#include "app/shell/KorvaniApp.h"
#include "app/upgrade/PackageDownload.h"
#include "app/upgrade/UpgradeCheck.h"
#include "app/upgrade/UpgradeHub.h"
#include "uikit/KvTitleBar.h"
#include "uikit/TitleBar.h"

namespace {

const char kUpgradeQss[] = "upgrade.qss";

// These windows have no parent: without a window manager to place them they would open in the
// screen's corner, so the first showing centres them; later ones keep where the user moved them.
void centreOnFirstShow(QWidget* window) {
    // A property never set reads as false, so the first call goes on to place the window. The mark
    // lives on the window itself and needs no member in the three classes.
    if (window->property("kvPlaced").toBool()) return;
    window->setProperty("kvPlaced", true);
    // The size is already final before the showing, because prepareWindow fixes it in the
    // constructor.
    window->move(msgbox::screenCentred(window->size()));
}

// All three windows get the same object name, so one stylesheet rule by that name reaches each of
// them. The name is set before the stylesheet is loaded.
void prepareWindow(QWidget* window, int width, int height) {
    window->setObjectName(QStringLiteral("upgradeWdt"));
    window->setWindowFlags(Qt::FramelessWindowHint);
    window->setFixedSize(width, height);
    GuiCommon::loadQss(window, QString::fromLatin1(kUpgradeQss));
}

KvTitleBar* makeTitleBar(QWidget* window, std::function<bool()> close) {
    auto* bar = new KvTitleBar(window, true);
    bar->setFixedHeight(40);
    bar->dontMoveButtons();
    // Clearing comes before resetClosefunc, so that the handler given by the caller is the one
    // that remains.
    bar->clearAllFunc();
    bar->setFlags(0x1 | 0x2 | 0x10);
    bar->resetClosefunc(std::move(close));
    return bar;
}

}  // namespace

// --- upgradePromptWdt -------------------------------------------------------------------------

upgradePromptWdt::upgradePromptWdt(QWidget* parent) : QWidget(parent) {
    prepareWindow(this, 500, 300);
    // Creates the buttons and the box; the connections below would otherwise be made on null
    // pointers.
    initUI();
    connect(cancel_, &QPushButton::clicked, this, &upgradePromptWdt::decline);
    connect(upgrade_, &QPushButton::clicked, this,
            [] { emit singletonReciver::instance()->sgl_upgradeBtnClk(); });
    // clicked, unlike toggled, is not sent when code changes the box, so only the user's own
    // choice reaches the database.
    connect(notice_, &QCheckBox::clicked, this, &upgradePromptWdt::storeReminder);
}

void upgradePromptWdt::initUI() {
    title_ = makeTitleBar(this, [this] { return onCloseBtnClicked(); });
    version_ = new QLabel(this);
    notes_ = new QTextEdit(this);
    notes_->setReadOnly(true);
    notice_ = new QCheckBox(this);
    cancel_ = new QPushButton(this);
    cancel_->setFlat(true);
    cancel_->setObjectName(QStringLiteral("cancelBtn"));
    upgrade_ = new QPushButton(this);
    upgrade_->setFlat(true);
    upgrade_->setObjectName(QStringLiteral("upgradeBtn"));

    auto* content = new QVBoxLayout;
    content->setContentsMargins(10, 10, 10, 10);
    content->addWidget(version_, 0, Qt::AlignLeft);
    auto* notesRow = new QHBoxLayout;
    notesRow->setContentsMargins(0, 0, 0, 0);
    notesRow->setSpacing(0);
    notesRow->addWidget(notes_);
    content->addLayout(notesRow);
    content->addWidget(notice_, 0, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 10, 0);
    buttons->setSpacing(6);
    buttons->addStretch(1);
    buttons->addWidget(upgrade_, 0, Qt::AlignRight);
    buttons->addWidget(cancel_, 0, Qt::AlignRight);

    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(1, 1, 1, 10);
    window->addWidget(title_);
    window->addLayout(content);
    window->addLayout(buttons);
}

// Sends the title bar's button through decline, so that closing a mandatory prompt there has the
// same effect as its cancel button.
bool upgradePromptWdt::onCloseBtnClicked() {
    decline();
    return true;
}

void upgradePromptWdt::decline() {
    // A mandatory update cannot be declined: the program ends through its normal shutdown.
    if (singletonReciver::instance()->isMustUpgrade()) {
        platformProcess::stopCurProcess();
        return;
    }
    // The controller's cancel handler closes the prompt again, which does nothing to a window
    // already closed.
    close();
    emit singletonReciver::instance()->sgl_upgradeCancelBtnClk();
}

// Flag and version are stored as a pair, and onNeedUpdate stays silent only when both fit.
// Unticking writes the version as well, but with the flag false it has no effect. If the database
// cannot be opened, nothing is stored and the next check prompts as before.
void upgradePromptWdt::storeReminder(bool state) {
    if (!CKorvaniDb::instance()->open()) return;
    tbUpgrade::instance()->setPromptData(state);
    tbUpgrade::instance()->setLastNoPromptVersion(singletonReciver::instance()->getUpgradeData().versionNum);
}

void upgradePromptWdt::showEvent(QShowEvent* event) {
    centreOnFirstShow(this);
    // Filled on each showing, since a later check may have put another version and other notes
    // into the hub.
    updateData();
    translateCtlName();
    QWidget::showEvent(event);
}

void upgradePromptWdt::changeEvent(QEvent* event) {
    // A language chosen while the window is up takes effect at once, as in the other windows.
    if (event->type() == QEvent::LanguageChange) {
        // The version line needs this too: its leading text is translated, although the number is
        // not.
        updateData();
        translateCtlName();
    }
    QWidget::changeEvent(event);
}

void upgradePromptWdt::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Pressing the button in code runs decline, so Escape also ends the program when the
        // update is mandatory. The return keeps the key from being handled a second time by
        // QWidget.
        cancel_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void upgradePromptWdt::updateData() {
    const UpgradeData& data = singletonReciver::instance()->getUpgradeData();
    // QTextEdit::setText detects the format itself, so the notes may be plain text or HTML.
    notes_->setText(data.explains);
    version_->setText(tr("检测到新版本：") + data.versionNum);
}

void upgradePromptWdt::translateCtlName() {
    title_->setTitle(tr("Korvani 升级"));
    // The desktop's name of the window, the same as its caption.
    setWindowTitle(tr("Korvani 升级"));
    notice_->setText(tr("不再提示升级到此版本"));
    cancel_->setText(tr("取消"));
    upgrade_->setText(tr("升级"));
}

// --- downloadProgressWdt ----------------------------------------------------------------------

downloadProgressWdt::downloadProgressWdt(QWidget* parent) : QWidget(parent) {
    prepareWindow(this, 400, 120);
    auto* titleWidget = new TitleBar(this);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    auto* logo = new QLabel(titleWidget);
    logo->setObjectName(QStringLiteral("Logolabel"));
    logo->setFixedSize(35, 35);
    // The bar as tall as its logo, which would stand past its lower edge otherwise.
    titleWidget->setMinimumHeight(logo->height());
    title_ = new QLabel(titleWidget);
    exit_ = new QPushButton(titleWidget);
    exit_->setObjectName(QStringLiteral("exitBtn"));
    auto* titleLayout = new QHBoxLayout(titleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(logo, 0, Qt::AlignLeft);
    titleLayout->addWidget(title_, 0, Qt::AlignHCenter);
    titleLayout->addWidget(exit_, 0, Qt::AlignRight);

    bar_ = new QProgressBar(this);
    bar_->setMinimumSize(350, 15);
    bar_->setAlignment(Qt::AlignCenter);
    bar_->setMinimum(0);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelBtn"));

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(titleWidget);
    auto* barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 10, 0, 10);
    barRow->addWidget(bar_, 0, Qt::AlignHCenter);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addWidget(cancel_, 0, Qt::AlignHCenter);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(0, 0, 0, 10);
    window->addLayout(titleRow);
    window->addLayout(barRow);
    window->addLayout(cancelRow);

    connect(cancel_, &QPushButton::clicked, this, &downloadProgressWdt::decline);
    connect(exit_, &QPushButton::clicked, this, &downloadProgressWdt::decline);
    singletonReciver* hub = singletonReciver::instance();
    connect(hub, &singletonReciver::sgl_downloadProgress, this, [this](qint64 received, qint64 total) {
        // The maximum goes first, because QProgressBar ignores a value outside its range. After
        // the initial 0 of 100, a report of 120000 out of 5000000 would be dropped if the value
        // were set before the range. A total of 0 makes both ends 0, which Qt shows as a busy
        // indicator.
        bar_->setMaximum(static_cast<int>(total));
        bar_->setValue(static_cast<int>(received));
    });
    connect(hub, &singletonReciver::sgl_downloadReadyRead, this, [](qint64) {});
}

// The controller's cancel handler closes only the prompt, so this window has to close itself after
// the signal.
void downloadProgressWdt::decline() {
    if (singletonReciver::instance()->isMustUpgrade()) {
        platformProcess::stopCurProcess();
        return;
    }
    emit singletonReciver::instance()->sgl_upgradeCancelBtnClk();
    close();
}

void downloadProgressWdt::showEvent(QShowEvent* event) {
    centreOnFirstShow(this);
    translateCtlName();
    QWidget::showEvent(event);
}

void downloadProgressWdt::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) translateCtlName();
    QWidget::changeEvent(event);
}

void downloadProgressWdt::translateCtlName() {
    title_->setText(tr("Korvani 升级"));
    cancel_->setText(tr("取消"));
}

// --- updateWdt --------------------------------------------------------------------------------

class updateWdtPrivate {
public:
    QPushButton* cancel = nullptr;
    QPushButton* upgrade = nullptr;
    QLabel* version = nullptr;
};

// make_shared sees the complete private class here, and the shared pointer remembers how to delete
// it, so the header manages with a forward declaration.
updateWdt::updateWdt(QWidget* parent) : kvWidget(parent), d(std::make_shared<updateWdtPrivate>()) {
    prepareWindow(this, 500, 300);
    title_ = makeTitleBar(this, [this] { return close(); });
    d->version = new QLabel(this);
    d->version->setMinimumHeight(200);
    d->cancel = new QPushButton(this);
    d->cancel->setObjectName(QStringLiteral("cancelBtn"));
    d->upgrade = new QPushButton(this);
    d->upgrade->setObjectName(QStringLiteral("upgradeBtn"));
    d->upgrade->setFocus();
    // Set three times in a row; the last, Return, remains.
    d->upgrade->setShortcut(QKeySequence(QKeySequence::InsertParagraphSeparator));
    d->upgrade->setShortcut(QKeySequence(Qt::Key_Enter));
    d->upgrade->setShortcut(QKeySequence(Qt::Key_Return));

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(title_);
    auto* labelRow = new QVBoxLayout;
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->addWidget(d->version, 0, Qt::AlignCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(0);
    buttons->addWidget(d->upgrade, 0, Qt::AlignCenter);
    buttons->addWidget(d->cancel, 0, Qt::AlignCenter);
    buttons->addSpacing(20);
    auto* window = new QVBoxLayout(this);
    window->setContentsMargins(1, 1, 1, 20);
    window->addLayout(titleRow);
    window->addLayout(labelRow);
    window->addLayout(buttons);

    connect(d->upgrade, &QPushButton::clicked, this, &updateWdt::checkByHand);
    connect(d->cancel, &QPushButton::clicked, this, &QWidget::close);
    // Comes last because it writes to both buttons, the label and the title bar, which all have to
    // exist by then.
    retranslate();
}

updateWdt::~updateWdt() = default;

QPushButton* updateWdt::upgradeButton() {
    return d->upgrade;
}

QLabel* updateWdt::versionLabel() {
    return d->version;
}

// Sets every visible text of the window, the version line included, and serves the constructor as
// well as a language change.
void updateWdt::retranslate() {
    d->cancel->setText(tr("取消"));
    d->upgrade->setText(tr("升级"));
    d->version->setText(tr("当前版本:") + kvUpgrade::getCurVersion());
    title_->setTitle(tr("Korvani 升级"));
}

void updateWdt::showEvent(QShowEvent* event) {
    centreOnFirstShow(this);
    d->version->setText(tr("当前版本:") + kvUpgrade::getCurVersion());
    kvWidget::showEvent(event);
}

void updateWdt::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    kvWidget::changeEvent(event);
}

// Runs a check and stays in a nested event loop until the finish signal arrives, while the
// application goes on handling events. When an update is found and the prompt opens, that signal
// comes only once the user cancels or the upgrade ends without an installation, so this call can
// last as long as the prompt.
void updateWdt::checkByHand() {
    close();
    QEventLoop loop;
    KorvaniApp* app = kvApp;
    // Connected before the check starts, so that a result given at once is not missed.
    connect(singletonReciver::instance(), &singletonReciver::sgl_checkUpgradeFinish, this,
            [&loop](bool noNeedUpdate) {
                // True comes only from onDonotNeedUpdate. A failed check reports false and so
                // never claims that the version is the latest.
                if (noNeedUpdate)
                    KVMessageBox::infomation(QObject::tr("Korvani"), QObject::tr("当前已是最新版本！"),
                                             KVMessageBox::OkButton, nullptr, KV::INFOMATIO,
                                             QObject::tr("确定"));
                // The application pointer is read again here because the result may come long
                // after the one above was taken. The tray icon is shown for either result.
                if (KorvaniApp* current = kvApp)
                    if (KVSystemTray* tray = current->getSystemTray()) tray->show();
                loop.quit();
            });
    if (app) app->checkUpgrade();
    qDebug() << "m_upgrade click eventloop exec";
    loop.exec();
    // The handler refers to the local loop, which is gone after this function. Left connected, it
    // would run on the next check's result with a dangling reference, and a second check by hand
    // would show the message twice.
    disconnect(singletonReciver::instance(), &singletonReciver::sgl_checkUpgradeFinish, this, nullptr);
}
