/*
 * Drives the main window: four pages, the user and settings menus, the tray's commands, document
 * upload and the dialogs opened from here. The constructor builds the form, lets
 * MainUiPrivate::initUI wire it, sets the texts and then listens to the hub for meeting events.
 * The setters hand in borrowed services; init comes after setSystemTray, because it connects the
 * tray, and it also creates the order dialog. showIt refreshes the contents and opens on the home
 * page, while activeShow just brings the window back. The tray's meeting and log-out commands go
 * through the window's own buttons and action, so disabling those during a meeting covers both
 * ways in.
 */
#include "ui/main/MainUi.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/shell/Focuser.h"
#include "app/shell/GuiCommon.h"
#include "app/hub/KVSignaler.h"
#include "app/shell/KorvaniApp.h"
#include "app/shell/KVSystemTray.h"
#include "app/upgrade/UpgradeHub.h"
#include "app/upgrade/UpgradeWindows.h"
#include "app/windows/MainWindows.h"
#include "app/windows/SettingsWindows.h"
#include "core/config/ConfigRecords.h"
#include "core/config/IConfConfig.h"
#include "core/container/IConfDataContainer.h"
#include "platform/Paths.h"
#include "uikit/KVLabel.h"
#include "uikit/KVPushButton.h"
#include "uikit/TextFit.h"
#include "uikit/KVToast.h"
#include "uikit/KvMovable.h"
#include "uikit/KvTitleBar.h"
#include "im/ImTblDevice.h"
#include "ui/main/DocImpl.h"
#include "ui/main/DocListWidget.h"
#include "ui/main/UiMainMade.h"
#include "ui/main/DocUploadUI.h"
#include "ui/main/MainUiPrivate.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/OrderMeetingUI.h"
#include "ui/main/PlainText.h"
#include "ui/main/UiMainShell.h"
#include "ui_MainUi.h"

namespace {

// The user button's widest width, and how near to it the fitting stops.
constexpr int kUserBtnMaxWidth = 200;
// Widening stops once the button is 200 - 10 = 190 pixels wide or more.
constexpr int kUserBtnStopMargin = 10;
constexpr int kUserBtnStep = 5;
// Kept free beside the name while testing whether it fits.
constexpr int kUserBtnElideMargin = 5;
// Added once, after the fitting.
constexpr int kUserBtnExtra = 10;
// The contacts group button's designed widths.
constexpr int kGroupMinWidth = 60;
constexpr int kGroupMaxWidth = 200;
// The window's right edge this far left of the screen's, its top at this share of its height.
constexpr int kRightGap = 30;
// On a screen 1080 high the top is at int(1080 * 0.13) = 140.
constexpr double kTopShare = 0.13;
constexpr int kToastMs = 1500;
// The Qt settings store of the window's small settings, and the folder of the last upload.
const char kSettingsOrganisation[] = "Korvani";
const char kUploadPathKey[] = "korvani_uploadpath";
// The types the upload's file dialog offers.
const char kUploadTypes[] =
    "(*.txt *.doc *.docx *.ppt *.pptx *.xls *.xlsx *.bmp *.emf *.jpg *.jpeg *.png *.tiff *.gif *.ico *.wmf "
    "*.cur "
    "*.pdf *.htm *.html)";

// "a / b " shows as "a b": the parts around each slash trimmed and joined by one blank.
QString fullName(const QString& displayName) {
    // Empty parts are kept, so "a//b" comes out with two blanks; a name without a slash is only
    // trimmed.
    QStringList parts = displayName.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (QString& part : parts) part = part.trimmed();
    return parts.join(QLatin1Char(' '));
}

// The first character, upper case when it is a letter from a to z; nothing else changes.
QString avatarLetter(const QString& name) {
    if (name.isEmpty()) return QString();
    const QChar first = name.at(0);
    // For 'k': 107 - 97 + 65 = 75, which is 'K'.
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
        return QString(QChar(first.unicode() - 'a' + 'A'));
    return QString(first);
}

}  // namespace

// --- MainUiPrivate ----------------------------------------------------------------------------

MainUiPrivate::~MainUiPrivate() {
    // Runs from ~MainUi while the form still exists. The order dialog is created without a parent,
    // so nothing else would delete it.
    delete mineT5;
    mineT5 = nullptr;
    delete addLinkman;
    addLinkman = nullptr;
    delete orderMeetingUi;
    orderMeetingUi = nullptr;
}

// Runs once from the constructor, after setupUi and after hooks, settingsDialog and made are
// stored. The menu entries it creates have no text until the retranslate that follows.
void MainUiPrivate::initUI() {
    Ui_MainUi* ui = q->ui;
    // The title bar's close button minimises, as its minimise button does.
    ui->titlebar->resetMinFunc([this] { q->showMinimized(); });
    ui->titlebar->resetClosefunc([this] {
        q->showMinimized();
        return true;
    });

    const struct {
        KVPushButton* button;
        int page;
    } pages[] = {{ui->homeBtn, MainUi::Home},
                 {ui->meetingBtn, MainUi::Meetings},
                 {ui->linkmanBtn, MainUi::Contacts},
                 {ui->docBtn, MainUi::Documents}};
    for (const auto& p : pages) {
        // Copied for the lambda to hold by value: the array is gone when initUI returns, long
        // before a click.
        const int page = p.page;
        QObject::connect(p.button, &QPushButton::clicked, q, [this, page] { selectPage(page); });
    }

    // The menus come first: they create the actions connected further down, and logoutAction,
    // which initSystemTray needs later.
    initUserMenu();
    initSettingMenu();

    QObject::connect(ui->meetingSearch, &QLineEdit::textChanged, ui->MainUi_meetingListWidget,
                     &MeetingListWidget::slot_filterTextChange);
    QObject::connect(ui->docSearch, &QLineEdit::textChanged, ui->MainUi_docListWidget,
                     &FilterListWidget::filterItem);

    QObject::connect(ui->MainUi_joinmeetingBtn, &QToolButton::clicked, q, [] {
        StatusChange status;
        status.type = UIStatusJoinMeeting;
        status.sub = UIStatusNone;
        emit KVSignaler::instance()->sig_ui_statusChange(status);
    });
    // A shown dialog only comes to the front, with what the user typed.
    QObject::connect(ui->MainUi_ordermeetingBtn, &QToolButton::clicked, q, [this] {
        // The dialog is created in MainUi::init; until then a click does nothing.
        if (!orderMeetingUi) return;
        if (orderMeetingUi->isVisible()) {
            orderMeetingUi->setFocus(Qt::OtherFocusReason);
            orderMeetingUi->activateWindow();
            return;
        }
        // Prepared anew for each showing; the matching uninit runs on the dialog's sig_close.
        orderMeetingUi->init();
        orderMeetingUi->show();
    });
    QObject::connect(ui->MainUi_docAdd, &QPushButton::clicked, q, [this] { uploadDocument(); });

    initLinkman();

    QObject::connect(settingAction, &QAction::triggered, q, [this] { openSystemSetting(); });
    QObject::connect(feedbackAction, &QAction::triggered, q,
                     [] { GuiCommon::openWebPage(GuiCommon::questionFeedbackUrl()); });
    QObject::connect(helpAction, &QAction::triggered, q,
                     [] { GuiCommon::openWebPage(GuiCommon::appHelpUrl()); });
    QObject::connect(updateAction, &QAction::triggered, q, [this] { checkUpdate(); });
    QObject::connect(aboutAction, &QAction::triggered, q, [this] { showAbout(); });

    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5lostConnect, q,
                     [] { KVToast::instance()->showInScreen(MainUi::tr("网络异常"), kToastMs); });

    // The my-devices page and the add-contacts dialog come from later libraries.
    const MainWindowHooks& hooks = this->hooks;
    // With an empty hook there is no devices page; the null checks in runMineT5 and in the tray's
    // handler cover that.
    if (hooks.mineT5) mineT5 = hooks.mineT5(q);
    QObject::connect(ui->MainUi_t5Device, &QPushButton::clicked, q, [this] { runMineT5(); });
    // The devices button is inert while the devices page is open.
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5DeviceShowed, q,
                     [ui](bool shown) { ui->MainUi_t5Device->setEnabled(!shown); });

    if (hooks.addLinkman) addLinkman = hooks.addLinkman();
    const auto showAddLinkman = [this] {
        if (!addLinkman) return;
        // Runs on each click, also while the dialog is already showing.
        addLinkman->initUi();
        addLinkman->widget()->show();
        addLinkman->widget()->activateWindow();
    };
    QObject::connect(ui->MainUi_linkmangAdd, &QPushButton::clicked, q, showAddLinkman);
    QObject::connect(ui->MainUi_addLinkmanBtn, &QToolButton::clicked, q, showAddLinkman);
}

void MainUiPrivate::initUserMenu() {
    auto* menu = new QMenu(q);
    menu->setObjectName(QStringLiteral("NormalMenu"));
    // Created without text, since retranslate sets it now and after each change of language.
    logoutAction = menu->addAction(QString());
    // A disabled entry triggered from code (the tray's) does nothing either.
    QObject::connect(logoutAction, &QAction::triggered, q, [this] {
        if (loginImpl && logoutAction->isEnabled()) loginImpl->logout(false);
    });
    q->ui->MainUi_userBtn->setMenu(menu);
    // MainUi::eventFilter moves this menu when it is shown.
    menu->installEventFilter(q);
}

void MainUiPrivate::initSettingMenu() {
    auto* menu = new QMenu(q);
    menu->setObjectName(QStringLiteral("NormalMenu"));
    // The five entries are created together, which lets retranslate test settingAction alone
    // before it sets all their texts.
    settingAction = menu->addAction(QString());
    feedbackAction = menu->addAction(QString());
    helpAction = menu->addAction(QString());
    updateAction = menu->addAction(QString());
    aboutAction = menu->addAction(QString());
    q->ui->MainUi_settingBtn->setMenu(menu);
}

void MainUiPrivate::initLinkman() {
    Ui_MainUi* ui = q->ui;
    auto* menu = new QMenu(q);
    menu->setObjectName(QStringLiteral("linkmanMenu"));
    linkmanAllAction = menu->addAction(QString());
    linkmanRegisteredAction = menu->addAction(QString());
    ui->MainUi_linkmangGroup->setMenu(menu);
    menu->installEventFilter(q);
    // A first text before any count is known; refreshLinkmanGroupText replaces it.
    ui->MainUi_linkmangGroup->setText(MainUi::tr("全部") + QStringLiteral("(0)"));

    // The contact list comes from the contacts library.
    const MainWindowHooks& hooks = this->hooks;
    QWidget* list = nullptr;
    // An empty hook, or one that returns null, leaves linkmanListView unset, and each later use
    // tests for that.
    if (hooks.linkmanListView) {
        linkmanListView = hooks.linkmanListView(ui->linkmanContainerWidget);
        if (linkmanListView) list = linkmanListView->widget();
    }
    if (list) {
        // A double-clicked contact empties the search.
        QObject::connect(list, SIGNAL(itemDoubleClicked()), ui->linkmanSearch, SLOT(clear()));
    } else {
        // An empty widget takes the list's place, so the page keeps its layout.
        list = new QWidget(ui->linkmanContainerWidget);
    }
    list->setObjectName(QStringLiteral("linkmanListView"));
    // Within the page, which the middle area shows whole.
    list->setMinimumSize(350, 442);
    ui->verticalLayout->addWidget(list);

    const auto showGroup = [this](bool registered) {
        // Stored before the refresh, which reads it, and kept so that an emptied search box can
        // return to the same group.
        linkmanGroupRegistered = registered;
        refreshLinkmanGroupText();
        if (linkmanListView) linkmanListView->filter(registered, QString());
    };
    QObject::connect(linkmanAllAction, &QAction::triggered, q, [showGroup] { showGroup(false); });
    QObject::connect(linkmanRegisteredAction, &QAction::triggered, q, [showGroup] { showGroup(true); });
    // The count in the button's text follows each finished contact update.
    QObject::connect(ImTblDevice::instance(), &ImTblDevice::updateContantEnd, q,
                     [this] { refreshLinkmanGroupText(); });
    // A search covers every contact; the group strip comes back with an empty box.
    QObject::connect(ui->linkmanSearch, &QLineEdit::textChanged, q, [this, ui](const QString& text) {
        if (!text.isEmpty()) {
            // Passes false whatever group is chosen, so that the search is not limited to
            // registered contacts.
            if (linkmanListView) linkmanListView->filter(false, text);
            ui->linkmanToolbar->hide();
        } else {
            // With the registered group chosen, typing "li" calls filter(false, "li"), and
            // emptying the box calls filter(true, "") again.
            if (linkmanListView) linkmanListView->filter(linkmanGroupRegistered, QString());
            ui->linkmanToolbar->show();
        }
    });
    ui->MainUi_linkmangRefresh->hide();
    QObject::connect(ui->MainUi_linkmangRefresh, &QPushButton::clicked, q,
                     [] { ImTblDevice::instance()->flushFriendList(); });
}

// Rebuilds the group button's text from the chosen group and its current count. Called after a
// choice, after a contact update and from retranslate, since the form's own texts overwrite it.
void MainUiPrivate::refreshLinkmanGroupText() {
    const QString name = linkmanGroupRegistered ? MainUi::tr("Korvani") : MainUi::tr("全部");
    const int count = ImTblDevice::instance()->getLinkmanCount(linkmanGroupRegistered);
    QPushButton* group = q->ui->MainUi_linkmangGroup;
    group->setText(name + QLatin1Char('(') + QString::number(count) + QLatin1Char(')'));
    // As wide as its text and arrow, so the arrow stands beside the text, within 60 to 200.
    group->ensurePolished();
    // A hint of 45 becomes 60 and one of 230 becomes 200; the height stays as it is.
    group->resize(std::clamp(group->sizeHint().width(), kGroupMinWidth, kGroupMaxWidth), group->height());
}

void MainUiPrivate::initSystemTray() {
    // The tray comes from setSystemTray; without one the window works through its own buttons
    // alone.
    if (!tray) return;
    Ui_MainUi* ui = q->ui;
    // A disabled button or entry ignores these, as it ignores the user.
    QObject::connect(tray, &KVSystemTray::startMeeting, ui->MainUi_startmeetingBtn, &QAbstractButton::click);
    QObject::connect(tray, &KVSystemTray::orderMeeting, ui->MainUi_ordermeetingBtn, &QAbstractButton::click);
    QObject::connect(tray, &KVSystemTray::joinMeeting, ui->MainUi_joinmeetingBtn, &QAbstractButton::click);
    // Ends in the handler from initUserMenu, which tests isEnabled itself before logging out.
    QObject::connect(tray, &KVSystemTray::logout, logoutAction, &QAction::trigger);
    QObject::connect(tray, &KVSystemTray::mineT5, q, [this] {
        if (!mineT5) return;
        // The tray's way in runs init() first; the window's devices button goes straight to
        // runMineT5.
        mineT5->init();
        runMineT5();
    });
}

// Centres the devices page on the primary screen the first time it opens; afterwards it stays
// where the user left it.
void MainUiPrivate::checkMineT5Pos() {
    if (!mineT5NotPlaced || !mineT5) return;
    QScreen* screen = QGuiApplication::primaryScreen();
    // The flag stays set here, so the next opening tries again.
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect page = mineT5->widget()->geometry();
    // For an area from 0 to 1919 and a page 800 wide whose edges lie at 100 and 899: 1919 / 2 -
    // 799 / 2 = 959 - 399 = 560, which leaves 560 on both sides.
    mineT5->widget()->move((area.left() + area.right()) / 2 - (page.right() - page.left()) / 2,
                           (area.top() + area.bottom()) / 2 - (page.bottom() - page.top()) / 2);
    mineT5NotPlaced = false;
}

void MainUiPrivate::runMineT5() {
    if (!mineT5) return;
    // Before exec, which does not return until the page is closed.
    checkMineT5Pos();
    mineT5->exec();
}

void MainUiPrivate::openSystemSetting() {
    const auto& create = settingsDialog;
    if (!create) return;
    // The factory makes a new dialog for each opening; it is owned here and deleted when exec has
    // returned.
    std::unique_ptr<ISystemSettingUI> dialog(create());
    if (!dialog) return;
    dialog->init(false);
    dialog->exec();
}

void MainUiPrivate::checkUpdate() {
    IConfDataContainer* container = uimain::container();
    // Without a container no meeting can be running, and the check goes ahead.
    if (container && container->IsInMeeting()) {
        KVToast::instance()->showInScreen(MainUi::tr("会议正在进行中,暂不能升级"), kToastMs);
        return;
    }
    updateWdt window;
    // Set before exec, which blocks until the window closes; afterwards would be too late for the
    // check that runs in it.
    singletonReciver::instance()->setManualCheckUpgrade(true);
    window.exec();
}

void MainUiPrivate::showAbout() {
    // Borrowed from the shared UiMainMade record and not deleted here; without one the menu entry
    // does nothing.
    IAboutUI* about = made ? made->about.data() : nullptr;
    if (!about) return;
    about->initUI();
    about->widget()->show();
    about->widget()->activateWindow();
}

// Takes one document from file chooser to finished upload. The chosen file is parsed into an item,
// the dialog is connected to the service, the transfer starts, and exec then holds this call until
// the dialog closes. The dialog and its connections last for this one upload.
void MainUiPrivate::uploadDocument() {
    if (!docImpl) return;
    // Built on first use, in the language of that moment.
    static const QString filter = MainUi::tr("支持类型%1").arg(QLatin1String(kUploadTypes));
    QSettings settings{QString::fromLatin1(kSettingsOrganisation), QString()};
    // Before the first upload the chooser opens in the user's home, not in the program's folder.
    const QString folder =
        settings.value(QLatin1String(kUploadPathKey), QString::fromStdString(platform::homeDir())).toString();
    const QString path = uimain::chooseFile(q, MainUi::tr("选择上传文件"), folder, filter);
    // An empty path means that the user cancelled the chooser.
    if (path.isEmpty()) return;
    const QString chosenFolder = QFileInfo(path).absolutePath();
    // Written only when the folder differs, and before parsing, so the folder is remembered even
    // if the file is then turned down.
    if (chosenFolder != folder) settings.setValue(QLatin1String(kUploadPathKey), chosenFolder);

    UploadFileItem item;
    if (!docImpl->parseUploadFile(path, &item)) return;

    auto dialog = std::make_unique<DocUploadUI>();
    DocUploadUI* shown = dialog.get();
    const QMetaObject::Connection progress =
        QObject::connect(docImpl, &DocImpl::onProcess, shown, &DocUploadUI::process);
    const QMetaObject::Connection failure =
        QObject::connect(docImpl, &DocImpl::onFail, shown, &DocUploadUI::failed);
    // Queued, and gone with the dialog: a late completion reaches nothing.
    const QMetaObject::Connection completion = QObject::connect(
        docImpl, &DocImpl::onFinish, shown,
        [shown] {
            shown->finished();
            shown->close();
        },
        Qt::QueuedConnection);
    // The connections are in place first, so nothing signalled during the start is lost. A finish
    // that comes that early waits in the event queue and closes the dialog only once exec is
    // running.
    docImpl->startUpload(item);
    // After the start, so the dialog gets the item with the state and transferId it has by then.
    shown->setFileItem(item);
    DocImpl* service = docImpl;
    // Copied to a plain number, so the cancel handler does not refer to the local item.
    const long transferId = long(item.transferId);
    // Direct, so the service has been told to cancel by the time the dialog's signal returns,
    // rather than at some later turn of the event loop.
    const QMetaObject::Connection cancel = QObject::connect(
        shown, &DocUploadUI::cancelUpload, service,
        [service, transferId] { service->cancelUpload(transferId); }, Qt::DirectConnection);
    // The dialog opens even when the start failed, to show this text.
    if (item.state == DocImpl::StartFailed) shown->refreshTips(MainUi::tr("上传出错"));
    shown->exec();
    // Cut before the dialog is destroyed at the end of this scope; the service lives on and serves
    // later uploads.
    for (const QMetaObject::Connection& c : {progress, failure, completion, cancel}) QObject::disconnect(c);
}

// Shows the signed-in user's name on the user button, cut to the room there is, and derives the
// avatar letter and colour from it. Run by showIt, so a change of account appears at the next
// showing.
void MainUiPrivate::refreshUI() {
    Ui_MainUi* ui = q->ui;
    LoginParam login;
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    // Without a container or configuration the record keeps its default values.
    if (config) config->ReadLoginParam(login);
    const QString full = fullName(GuiCommon::convert2QString(login.DisplayName));

    QPushButton* button = ui->MainUi_userBtn;
    // The name is measured in the style sheet's font, which polishing applies.
    button->ensurePolished();
    const QFontMetrics metrics = button->fontMetrics();
    // Starts at the name's own measured size, which is always a few pixels short because of the
    // margin the loop takes off.
    button->resize(metrics.size(Qt::TextSingleLine, full));
    QString shown;
    // Widens the button step by step until the name fits or the button is almost at its widest.
    while (true) {
        // For a name 100 pixels wide: at width 100 the text gets 95 and is cut, at 105 it gets 100
        // and fits, and the final extra makes the button 115.
        shown = metrics.elidedText(full, Qt::ElideRight, button->width() - kUserBtnElideMargin);
        if (shown == full) break;
        // The elided text is kept from here on; the tooltip still carries the whole name.
        if (button->width() >= kUserBtnMaxWidth - kUserBtnStopMargin) break;
        button->resize(button->width() + kUserBtnStep, button->height());
    }
    button->resize(button->width() + kUserBtnExtra, button->height());
    button->setText(shown);
    button->setToolTip(uimain::plainToolTip(full));

    // Both are taken from the button's text as shown, so they must follow setText.
    ui->MainUi_userLabel->setText(avatarLetter(button->text()));
    ui->MainUi_userLabel->setStyleSheet(GuiCommon::getHeaderIconColor(button->text()));
}

// Marks one navigation button and shows its page. The page number indexes both this array and the
// stacked pages, so the array, the enum in MainUi and the form's page order must agree.
void MainUiPrivate::selectPage(int page) {
    Ui_MainUi* ui = q->ui;
    KVPushButton* buttons[] = {ui->homeBtn, ui->meetingBtn, ui->linkmanBtn, ui->docBtn};
    for (int i = 0; i < 4; ++i) buttons[i]->setState(i == page ? 1 : 0);
    ui->centerWidget->setCurrentIndex(page);
}

// --- MainUi -----------------------------------------------------------------------------------

MainUi::MainUi(QWidget* parent, std::function<ISystemSettingUI*()> settingsDialog,
               const MainWindowHooks& hooks, std::shared_ptr<const UiMainMade> made)
    : QWidget(parent), ui(new Ui_MainUi), d(std::make_shared<MainUiPrivate>(this)) {
    // Stored before initUI, which already calls the hooks for the contact list, the devices page
    // and the add-contacts dialog.
    d->settingsDialog = std::move(settingsDialog);
    d->hooks = hooks;
    d->made = std::move(made);
    ui->setupUi(this);

    // Presses on buttons never start a window drag.
    ui->MainUi_titleWidget->dontMoveButtons();
    ui->MainUi_titleWidget->dontMove(ui->MainUi_t5Device);
    ui->MainUi_botton_widget->dontMoveButtons();
    for (QAbstractButton* b : {ui->homeBtn, ui->meetingBtn, ui->linkmanBtn, ui->docBtn})
        ui->MainUi_botton_widget->dontMove(b);
    ui->homePage->dontMoveButtons();
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{ui->MainUi_startmeetingBtn, ui->MainUi_ordermeetingBtn,
                                                 ui->MainUi_joinmeetingBtn, ui->MainUi_addLinkmanBtn})
        ui->homePage->dontMove(b);

    ui->titlebar->dontMoveButtons();
    ui->titlebar->clearAllFunc();
    ui->titlebar->setFlags(0x16);
    if (KVLabel* logo = ui->titlebar->logoLabel()) logo->setFixedSize(86, 21);

    setAttribute(Qt::WA_AlwaysShowToolTips);
    // Without a system frame the window is moved by the areas that init names with setMoveBy.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(uimain::mainStyleSheet());

    d->initUI();
    // After initUI, because the menu actions whose texts it sets must exist.
    retranslate();

    KVSignaler* hub = KVSignaler::instance();
    // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a signature.
    // The signatures are matched as text at run time, so renaming a slot or changing its
    // parameters means changing these strings too.
    d->guard.append(hub, "2sig_meeting_begin()", this, "1slot_meetingBegin()");
    d->guard.append(hub, "2sig_meeting_end()", this, "1slot_meetingEnd()");
    d->guard.append(hub, "2sig_meeting_startResponse(MeetingResponse)", this,
                    "1slot_meetingStartResponse(MeetingResponse)");
    d->guard.append(hub, "2sig_meeting_joinResponse(MeetingResponse)", this,
                    "1slot_meetingJoinResponse(MeetingResponse)");
}

MainUi::~MainUi() {
    // The dialogs and connections go before the form they point into.
    d.reset();
    delete ui;
}

void MainUi::setDocImpl(IDocImpl* docImpl) {
    // The interface pointer is compared with the DocImpl in the UiMainMade record instead of being
    // cast down. Any other pointer, null included, sets no document service.
    DocImpl* made = d->made ? d->made->doc.data() : nullptr;
    setDocImpl(made && docImpl == static_cast<IDocImpl*>(made) ? made : nullptr);
}

void MainUi::setDocImpl(DocImpl* docImpl) {
    d->docImpl = docImpl;
    // The list needs the same service as the upload, so both are changed together.
    ui->MainUi_docListWidget->setDocImpl(d->docImpl);
}

void MainUi::setLoginImpl(ILoginImpl* loginImpl) {
    d->loginImpl = loginImpl;
}

void MainUi::setMeetingImpl(MeetingImpl* meetingImpl) {
    d->meetingImpl = meetingImpl;
    ui->MainUi_meetingListWidget->setMeetingImpl(meetingImpl);
}

void MainUi::setSystemTray(KVSystemTray* tray) {
    d->tray = tray;
}

// Called once, after setSystemTray. A second call would repeat the connections, and one click on
// the start button would then send two requests.
void MainUi::init() {
    ui->MainUi_titleWidget->setMoveBy(this);
    ui->MainUi_botton_widget->setMoveBy(this);
    ui->homePage->setMoveBy(this);
    ui->MainUi_docListWidget->init();
    ui->MainUi_meetingListWidget->init();
    d->initSystemTray();
    connect(ui->MainUi_startmeetingBtn, &QToolButton::clicked, this, [] {
        // A default request: the flow creates an instant meeting and starts it.
        emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
    });
    if (!d->orderMeetingUi) {
        // No parent is given; MainUiPrivate owns the dialog and deletes it.
        d->orderMeetingUi = new OrderMeetingUI;
        OrderMeetingUI* dialog = d->orderMeetingUi;
        connect(dialog, &OrderMeetingUI::sig_close, this, [dialog] { dialog->uninit(); });
    }
}

// Opens the window afresh: a new meeting list is requested, the document list emptied, the user's
// name read again and the window put back in its corner. Use activeShow to bring it back without
// these resets.
void MainUi::showIt() {
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ui->MainUi_docListWidget->clear();
    // After clear, so the empty-list hint matches what the list now holds.
    ui->MainUi_docListWidget->checkEmptyTips();
    d->refreshUI();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920 by 1080 screen, a window 350 wide goes to x = 1920 - 350 - 30 = 1540 and y =
        // 140.
        move(area.width() - width() - kRightGap, int(area.height() * kTopShare));
    }
    Focuser(this).show();
    // Qt's mark that the pointer is over the window can be left from before it was hidden;
    // clearing it starts the new showing without hover.
    setAttribute(Qt::WA_UnderMouse, false);
    d->selectPage(Home);
}

// Brings back a hidden, minimised or covered window. Each step is tested first, and the page,
// position and lists stay as they were.
void MainUi::activeShow() {
    if (!isVisible()) setVisible(true);
    if (isMinimized()) showNormal();
    if (isHidden()) show();
    if (!isActiveWindow()) activateWindow();
}

void MainUi::hideChildWidget() {
    if (d->addLinkman) {
        // Restored before hiding: a dialog hidden while minimised would come back minimised at its
        // next show().
        d->addLinkman->widget()->showNormal();
        d->addLinkman->widget()->hide();
    }
    if (d->linkmanListView) d->linkmanListView->hideDetailWidget();
    if (d->orderMeetingUi) {
        d->orderMeetingUi->showNormal();
        d->orderMeetingUi->hide();
    }
    // The join dialog belongs to the application object, so it is asked for each time and may be
    // null.
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    if (QWidget* join = app ? app->getJoinMeetingDialog() : nullptr) {
        join->showNormal();
        join->hide();
    }
}

void MainUi::switchToLinkmanlist() {
    d->selectPage(Contacts);
}

// Empties the meeting, contact and document lists; the user's name stays until the next refreshUI.
void MainUi::clearListData() {
    ui->MainUi_meetingListWidget->clearData();
    if (d->linkmanListView) d->linkmanListView->clearData();
    ui->MainUi_docListWidget->clearData();
}

void MainUi::retranslate() {
    if (d->logoutAction) d->logoutAction->setText(tr("注销"));
    if (d->settingAction) {
        d->settingAction->setText(tr("系统设置"));
        d->feedbackAction->setText(tr("问题反馈"));
        d->helpAction->setText(tr("帮助"));
        d->updateAction->setText(tr("检查更新"));
        d->aboutAction->setText(tr("关于Korvani"));
    }
    setWindowTitle(tr("Korvani"));
    for (QLineEdit* search : {ui->meetingSearch, ui->docSearch, ui->linkmanSearch})
        search->setPlaceholderText(tr("搜索"));
    ui->MainUi_t5Device->setToolTip(tr("我的设备"));
    ui->MainUi_settingBtn->setToolTip(tr("更多"));
    ui->titlebar->setTitle(tr("Korvani"));
    ui->retranslateUi(this);
    // After the form's texts, which leave the group button empty.
    if (d->linkmanAllAction) {
        d->refreshLinkmanGroupText();
        d->linkmanAllAction->setText(tr("全部"));
        d->linkmanRegisteredAction->setText(tr("Korvani"));
    }
    // Last, because the fitting works on the texts set above.
    fitTexts();
}

// Passes each home page label as a row of its own. Repeated on every show and after each change of
// language, as font and text can both differ by then.
void MainUi::fitTexts() {
    for (QWidget* label : {ui->MainUi_startmeetingLabel, ui->MainUi_ordermeetingLabel,
                           ui->MainUi_joinmeetingLabel, ui->MainUi_addLinkmanLabel})
        textfit::fitRow({label}, Qt::AlignHCenter);
}

void MainUi::showEvent(QShowEvent* event) {
    // The application's sheet gives the labels their font by now.
    fitTexts();
    QWidget::showEvent(event);
}

void MainUi::slot_meetingBegin() {
    // Being disabled also stops the tray's log-out, start, join and order commands, which pass
    // through these same objects.
    if (d->logoutAction) d->logoutAction->setEnabled(false);
    ui->MainUi_startmeetingBtn->setEnabled(false);
    ui->MainUi_joinmeetingBtn->setEnabled(false);
    ui->MainUi_ordermeetingBtn->setEnabled(false);
}

// Undoes all of slot_meetingBegin; a control disabled there must be enabled here as well.
void MainUi::slot_meetingEnd() {
    if (d->logoutAction) d->logoutAction->setEnabled(true);
    ui->MainUi_startmeetingBtn->setEnabled(true);
    ui->MainUi_joinmeetingBtn->setEnabled(true);
    ui->MainUi_ordermeetingBtn->setEnabled(true);
}

void MainUi::slot_meetingStartResponse(MeetingResponse) {
    // Start, join and log-out wait for the meeting's end, or the failed request's.
    ui->MainUi_ordermeetingBtn->setEnabled(true);
}

void MainUi::slot_meetingJoinResponse(MeetingResponse) {
    // The response is not read, so ordering comes back after a refused join too.
    ui->MainUi_ordermeetingBtn->setEnabled(true);
}

bool MainUi::eventFilter(QObject* watched, QEvent* event) {
    // The user menu opens with its right edge on the button's right edge.
    if (watched == ui->MainUi_userBtn->menu() && event->type() == QEvent::Show) {
        QMenu* menu = ui->MainUi_userBtn->menu();
        // Qt has placed the menu with its left edge on the button's. With x 500, a menu 160 wide
        // and a button 120 wide, the new x is 500 - 160 + 120 = 460, and both right edges are at
        // 620.
        menu->move(menu->x() - menu->width() + ui->MainUi_userBtn->width(), menu->y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainUi::closeEvent(QCloseEvent* event) {
    // A refused close keeps the window and its state alive; it is merely hidden, and activeShow or
    // showIt brings it back.
    event->ignore();
    hide();
}

void MainUi::changeEvent(QEvent* event) {
    // Qt sends this event when a translator is installed or removed, so the texts change without a
    // restart.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
