#include "ui/main/MainUi.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "app/Focuser.h"
#include "app/GuiCommon.h"
#include "app/KVSignaler.h"
#include "app/KorvaniApp.h"
#include "core/ConfigRecords.h"
#include "core/IConfConfig.h"
#include "core/IConfDataContainer.h"
#include "ui/common/KVLabel.h"
#include "ui/common/KVPushButton.h"
#include "ui/common/KVToast.h"
#include "ui/common/KvMovable.h"
#include "ui/common/KvTitleBar.h"
#include "ui/main/DocListWidget.h"
#include "ui/main/MainUiPrivate.h"
#include "ui/main/MainWindowHooks.h"
#include "ui/main/MeetingListWidget.h"
#include "ui/main/PlainText.h"
#include "ui/main/UiMainShell.h"
#include "ui_MainUi.h"

namespace {

// The user button's widest width, and how near to it the fitting stops.
constexpr int kUserBtnMaxWidth = 200;
constexpr int kUserBtnStopMargin = 10;
constexpr int kUserBtnStep = 5;
constexpr int kUserBtnElideMargin = 5;
constexpr int kUserBtnExtra = 10;
// The window's right edge this far left of the screen's, its top at this share of its height.
constexpr int kRightGap = 30;
constexpr double kTopShare = 0.13;
constexpr int kToastMs = 1500;

// "a / b " shows as "a b": the parts around each slash trimmed and joined by one blank.
QString fullName(const QString& displayName) {
    QStringList parts = displayName.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (QString& part : parts) part = part.trimmed();
    return parts.join(QLatin1Char(' '));
}

// The first character, upper case when it is a letter from a to z; nothing else changes.
QString avatarLetter(const QString& name) {
    if (name.isEmpty()) return QString();
    const QChar first = name.at(0);
    if (first >= QLatin1Char('a') && first <= QLatin1Char('z'))
        return QString(QChar(first.unicode() - 'a' + 'A'));
    return QString(first);
}

}  // namespace

// --- MainUiPrivate ----------------------------------------------------------------------------

MainUiPrivate::~MainUiPrivate() {
    delete addLinkman;
    addLinkman = nullptr;
    delete orderMeetingUi;
    orderMeetingUi = nullptr;
}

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
        const int page = p.page;
        QObject::connect(p.button, &QPushButton::clicked, q, [this, page] { selectPage(page); });
    }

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

    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5lostConnect, q,
                     [] { KVToast::instance()->showInScreen(MainUi::tr("网络异常"), kToastMs); });
    // The devices button is inert while the devices page is open.
    QObject::connect(KVSignaler::instance(), &KVSignaler::sig_t5DeviceShowed, q,
                     [ui](bool shown) { ui->MainUi_t5Device->setEnabled(!shown); });

    // The contact list and the add-contacts dialog come from the contacts library.
    const MainWindowHooks& hooks = MainWindowHooks::current();
    QWidget* list = nullptr;
    if (hooks.linkmanListView) {
        linkmanListView = hooks.linkmanListView(ui->linkmanContainerWidget);
        if (linkmanListView) list = linkmanListView->widget();
    }
    if (!list) list = new QWidget(ui->linkmanContainerWidget);
    list->setObjectName(QStringLiteral("linkmanListView"));
    list->setMinimumSize(351, 445);
    ui->verticalLayout->addWidget(list);
    if (hooks.addLinkman) addLinkman = hooks.addLinkman();
}

void MainUiPrivate::refreshUI() {
    Ui_MainUi* ui = q->ui;
    LoginParam login;
    IConfDataContainer* container = uimain::container();
    IConfConfig* config = container ? container->GetConfConfig() : nullptr;
    if (config) config->ReadLoginParam(login);
    const QString full = fullName(GuiCommon::convert2QString(login.DisplayName));

    QPushButton* button = ui->MainUi_userBtn;
    // The name is measured in the style sheet's font, which polishing applies.
    button->ensurePolished();
    const QFontMetrics metrics = button->fontMetrics();
    button->resize(metrics.size(Qt::TextSingleLine, full));
    QString shown;
    // Widens the button step by step until the name fits or the button is almost at its widest.
    while (true) {
        shown = metrics.elidedText(full, Qt::ElideRight, button->width() - kUserBtnElideMargin);
        if (shown == full) break;
        if (button->width() >= kUserBtnMaxWidth - kUserBtnStopMargin) break;
        button->resize(button->width() + kUserBtnStep, button->height());
    }
    button->resize(button->width() + kUserBtnExtra, button->height());
    button->setText(shown);
    button->setToolTip(uimain::plainToolTip(full));

    ui->MainUi_userLabel->setText(avatarLetter(button->text()));
    ui->MainUi_userLabel->setStyleSheet(GuiCommon::getHeaderIconColor(button->text()));
}

void MainUiPrivate::selectPage(int page) {
    Ui_MainUi* ui = q->ui;
    KVPushButton* buttons[] = {ui->homeBtn, ui->meetingBtn, ui->linkmanBtn, ui->docBtn};
    for (int i = 0; i < 4; ++i) buttons[i]->setState(i == page ? 1 : 0);
    ui->centerWidget->setCurrentIndex(page);
}

// --- MainUi -----------------------------------------------------------------------------------

MainUi::MainUi(QWidget* parent)
    : QWidget(parent), ui(new Ui_MainUi), d(std::make_shared<MainUiPrivate>(this)) {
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
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setStyleSheet(uimain::mainStyleSheet());

    d->initUI();
    retranslate();

    KVSignaler* hub = KVSignaler::instance();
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
    d->docImpl = docImpl;
    ui->MainUi_docListWidget->setDocImpl(docImpl);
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

void MainUi::init() {
    ui->MainUi_titleWidget->setMoveBy(this);
    ui->MainUi_botton_widget->setMoveBy(this);
    ui->homePage->setMoveBy(this);
    ui->MainUi_docListWidget->init();
    ui->MainUi_meetingListWidget->init();
    connect(ui->MainUi_startmeetingBtn, &QToolButton::clicked, this, [] {
        // A default request: the flow creates an instant meeting and starts it.
        emit KVSignaler::instance()->sig_meeting_startRequest(MeetingRequest());
    });
}

void MainUi::showIt() {
    emit KVSignaler::instance()->sig_meeting_listRefreshRequest();
    ui->MainUi_docListWidget->clear();
    ui->MainUi_docListWidget->checkEmptyTips();
    d->refreshUI();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() - width() - kRightGap, int(area.height() * kTopShare));
    }
    Focuser(this).show();
    setAttribute(Qt::WA_UnderMouse, false);
    d->selectPage(Home);
}

void MainUi::activeShow() {
    if (!isVisible()) setVisible(true);
    if (isMinimized()) showNormal();
    if (isHidden()) show();
    if (!isActiveWindow()) activateWindow();
}

void MainUi::hideChildWidget() {
    if (d->addLinkman) {
        d->addLinkman->widget()->showNormal();
        d->addLinkman->widget()->hide();
    }
    if (d->linkmanListView) d->linkmanListView->hideDetailWidget();
    if (d->orderMeetingUi) {
        d->orderMeetingUi->showNormal();
        d->orderMeetingUi->hide();
    }
    auto* app = qobject_cast<KorvaniApp*>(QCoreApplication::instance());
    if (QWidget* join = app ? app->getJoinMeetingDialog() : nullptr) {
        join->showNormal();
        join->hide();
    }
}

void MainUi::switchToLinkmanlist() {
    d->selectPage(Contacts);
}

void MainUi::clearListData() {
    ui->MainUi_meetingListWidget->clearData();
    if (d->linkmanListView) d->linkmanListView->clearData();
    ui->MainUi_docListWidget->clearData();
}

void MainUi::retranslate() {
    if (d->logoutAction) d->logoutAction->setText(tr("注销"));
    setWindowTitle(tr("Korvani"));
    for (QLineEdit* search : {ui->meetingSearch, ui->docSearch, ui->linkmanSearch})
        search->setPlaceholderText(tr("搜索"));
    ui->MainUi_t5Device->setToolTip(tr("我的设备"));
    ui->MainUi_settingBtn->setToolTip(tr("更多"));
    ui->titlebar->setTitle(tr("Korvani"));
    ui->retranslateUi(this);
}

void MainUi::slot_meetingBegin() {
    if (d->logoutAction) d->logoutAction->setEnabled(false);
    ui->MainUi_startmeetingBtn->setEnabled(false);
    ui->MainUi_joinmeetingBtn->setEnabled(false);
    ui->MainUi_ordermeetingBtn->setEnabled(false);
}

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
    ui->MainUi_ordermeetingBtn->setEnabled(true);
}

void MainUi::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
}

void MainUi::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
