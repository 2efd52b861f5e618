/*
 * Keeps a strip of tabs in step with the boards of the room's IWMultiWhiteBoard component. The
 * link between them is m_boards, keyed by the ids that the component returns: a click is turned
 * into a board id, passed to the component, and the strip is then restyled. Closes reported by the
 * component travel the other way, from onWbSink through g_tabWindow and a queued signal to
 * SlotCloseTabId. showWidget registers that sink before it shows the window, because the first
 * show opens a board by itself. The slots that need the component check for it first and leave
 * tabs and state alone when there is none.
 */
#include "ui/panels/whiteboard/TabWhiteBoardForm.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <string>

#include "app/shell/GuiCommon.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "ui/panels/whiteboard/TabCellForm.h"
#include "ui/meeting/PanelRoom.h"
#include "ui/panels/whiteboard/WBPanelAccess.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvMovable.h"
#include "uikit/KvTitleBar.h"

// Holds plain pointers to the form's widgets. Qt's parent chain owns the widgets, so deleting this
// object frees none of them.
class Ui_TabWhiteBoardForm {
public:
    QVBoxLayout* verticalLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* container = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    KvMovable* titleWidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    WhiteBoardTitlebar* macTitleWidget = nullptr;
    QPushButton* addBtn = nullptr;
    QPushButton* saveBtn = nullptr;
    QWidget* spacer = nullptr;
    KvTitleBar* winTitleWidget = nullptr;
    QWidget* widgetContainer = nullptr;

    void setupUi(QWidget* form) {
        form->setObjectName(QStringLiteral("TabWhiteBoardForm"));
        form->resize(940, 640);
        verticalLayout = new QVBoxLayout(form);
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        verticalLayout_2 = new QVBoxLayout();
        verticalLayout_2->setSpacing(0);
        // The one pixel margin keeps the child widgets off the window's edge, where paintEvent
        // draws its black lines.
        verticalLayout_2->setContentsMargins(1, 1, 1, 1);

        container = new QWidget(form);
        container->setObjectName(QStringLiteral("container"));
        container->setFixedHeight(30);
        horizontalLayout_2 = new QHBoxLayout(container);
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        titleWidget = new KvMovable(container);
        titleWidget->setObjectName(QStringLiteral("titleWidget"));
        titleWidget->setFixedHeight(30);
        horizontalLayout = new QHBoxLayout(titleWidget);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        macTitleWidget = new WhiteBoardTitlebar(titleWidget);
        macTitleWidget->setObjectName(QStringLiteral("macTitleWidget"));
        macTitleWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        macTitleWidget->setMinimumHeight(30);
        macTitleWidget->setAutoFillBackground(false);
        // The title bar has to stay at index 0 of this layout and addBtn right behind it, because
        // addBtnClicked computes the index of a new tab from that order.
        horizontalLayout->addWidget(macTitleWidget);
        addBtn = new QPushButton(titleWidget);
        addBtn->setObjectName(QStringLiteral("addBtn"));
        addBtn->setFixedSize(30, 30);
        horizontalLayout->addWidget(addBtn);
        // The stretch takes the free width, so tabs and addBtn stay on the left while saveBtn is
        // pushed to the right end.
        horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        saveBtn = new QPushButton(titleWidget);
        saveBtn->setObjectName(QStringLiteral("saveBtn"));
        saveBtn->setFixedSize(30, 30);
        horizontalLayout->addWidget(saveBtn);
        spacer = new QWidget(titleWidget);
        spacer->setObjectName(QStringLiteral("spacer"));
        spacer->setFixedSize(7, 2);
        spacer->setAttribute(Qt::WA_TranslucentBackground);
        horizontalLayout->addWidget(spacer);
        winTitleWidget = new KvTitleBar(titleWidget);
        winTitleWidget->setObjectName(QStringLiteral("winTitleWidget"));
        horizontalLayout->addWidget(winTitleWidget);
        horizontalLayout_2->addWidget(titleWidget);
        verticalLayout_2->addWidget(container);

        widgetContainer = new QWidget(form);
        widgetContainer->setObjectName(QStringLiteral("widgetContainer"));
        // The stretch factor gives the boards all the height that the fixed 30 pixel strip leaves
        // over.
        verticalLayout_2->addWidget(widgetContainer, 1);
        verticalLayout->addLayout(verticalLayout_2);
        retranslateUi(form);
    }

    void retranslateUi(QWidget* form) {
        form->setWindowTitle(QString());
        addBtn->setText(QString());
        saveBtn->setText(QString());
    }
};

// The strip's pictures are in panels.qrc; rcc's initialiser lives in a static library, where
// nothing would pull it in, and has to be named from the global namespace.
static void registerTabWindowResources() {
    Q_INIT_RESOURCE(panels);
}

namespace {

// The sink is a plain function without a context argument, so it finds its window here. The
// constructor sets the pointer and the destructor clears it; a window built later replaces an
// earlier one.
TabWhiteBoardForm* g_tabWindow = nullptr;

constexpr int kNoticeMs = 2000;
constexpr int kRestoreWidth = 960;
constexpr int kRestoreHeight = 640;
// Any non-empty target: activating the link always reveals the saved file.
const char* const kNoticeLink = "korvani-open-folder";

// Shared entry check of the slots that need the component. A null result covers both a missing
// room and a room without a component, and the action text is the key under which the gap is
// logged once.
IWMultiWhiteBoard* component(const PanelRoom* room, const char* action) {
    IWMultiWhiteBoard* wb = room ? room->whiteBoard() : nullptr;
    if (!wb) panels::wb::logMissingOnce(action);
    return wb;
}

}  // namespace

// Replaces slashes, backslashes and control characters one for one, so the length stays the same:
// "a/b\c" becomes "a_b_c". Without this a slash in a tab name would point the save into another
// folder.
QString wbSafeFileComponent(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    return out;
}

void onWbSink(unsigned int event, unsigned int boardId) {
    // Other events are ignored, and so is a close that arrives while no window exists.
    if (event != 1 || !g_tabWindow) return;
    emit g_tabWindow->sign_CloseWbSink(boardId);
}

TabWhiteBoardForm::TabWhiteBoardForm(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_TabWhiteBoardForm), m_room(room) {
    // The static initialiser runs the registration once per process, however many windows are
    // built.
    static const bool resources = (registerTabWindowResources(), true);
    (void)resources;
    g_tabWindow = this;
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::FramelessWindowHint);
    ui->winTitleWidget->hide();

    WhiteBoardTitlebar* bar = ui->macTitleWidget;
    bar->dontMoveButtons();
    bar->clearAllFunc();
    bar->setFlags(0x1C);
    bar->resetMinFunc([this] { minBtnClicked(); });
    bar->resetMaxFunc([this] { maxBtnClicked(); });
    bar->resetRestoreFunc([this] { restoreBtnClicked(); });
    // The close button ends the sharing instead of closing the window directly.
    bar->resetClosefunc([this] {
        stopSharing();
        return true;
    });
    bar->setMoveBy(this);

    ui->titleWidget->dontMove(ui->addBtn);
    ui->titleWidget->dontMove(ui->saveBtn);
    connect(ui->addBtn, &QPushButton::clicked, this, &TabWhiteBoardForm::addBtnClicked);
    connect(ui->saveBtn, &QPushButton::clicked, this, &TabWhiteBoardForm::saveBtnClicked);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("saveNotice"));
    m_notice->setMinimumWidth(400);
    m_notice->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    m_notice->setStyleSheet(QStringLiteral("background-color:black; color:white; font: 12px"));
    m_notice->setTextFormat(Qt::RichText);
    m_notice->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    const int noticeHeight = 30;
    // The label is in no layout and is placed by hand for the 940 by 640 start size: x is (940 -
    // 400) / 2 = 270, and y is 128 - 15 = 113.
    m_notice->setGeometry((940 - 400) / 2, 640 / 5 - noticeHeight / 2, 400, noticeHeight);
    m_notice->hide();
    connect(m_notice, &QLabel::linkActivated, this, &TabWhiteBoardForm::onNoticeLink);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(kNoticeMs);
    // Closing merely hides the label, as it has no delete-on-close attribute, so saveBtnClicked
    // can show the same one again.
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QLabel::close);

    // The queued connection lets the component return from its sink call before dropTab deletes
    // the tab at once.
    connect(this, &TabWhiteBoardForm::sign_CloseWbSink, this, &TabWhiteBoardForm::SlotCloseTabId,
            Qt::QueuedConnection);

    m_containerLayout = new QVBoxLayout(ui->widgetContainer);
    m_containerLayout->setSpacing(0);
    m_containerLayout->setContentsMargins(0, 0, 0, 0);
}

// A room that answers false is logged in the same way as a missing room.
void TabWhiteBoardForm::stopSharing() {
    if (!m_room || !m_room->stopSharing()) panels::wb::logMissingOnce("floating share window");
}

TabWhiteBoardForm::~TabWhiteBoardForm() {
    // The comparison keeps an older window from clearing the pointer of a newer one.
    if (g_tabWindow == this) g_tabWindow = nullptr;
    // The component may outlive this window, so it is told to stop calling the sink.
    if (IWMultiWhiteBoard* wb = m_room ? m_room->whiteBoard() : nullptr) wb->SetSinkSource(nullptr);
    // The meeting window owns the container view; it must not go with this window.
    if (m_view && m_view->parentWidget() == ui->widgetContainer) m_view->setParent(nullptr);
    delete ui;
}

// Adding the view to the layout makes widgetContainer its parent, which is what the destructor
// tests before it detaches the view. A null view just clears the stored pointer and leaves the
// layout as it is.
void TabWhiteBoardForm::setMultiWBUI(QWidget* view) {
    m_view = view;
    if (view) m_containerLayout->addWidget(view);
}

// The list is in ascending order of board id, as QMap sorts its keys; that need not be the order
// in the strip.
QList<TabCellForm*> TabWhiteBoardForm::tabs() const {
    return m_boards.values();
}

TabCellForm* TabWhiteBoardForm::tabOf(uint32_t board) const {
    return m_boards.value(board, nullptr);
}

QPushButton* TabWhiteBoardForm::addButton() const {
    return ui->addBtn;
}

QPushButton* TabWhiteBoardForm::saveButton() const {
    return ui->saveBtn;
}

// A linear search is enough for a handful of tabs. Returning 0 for "not found" is unambiguous,
// because addBtnClicked refuses a board with id 0 and so never stores one.
uint32_t TabWhiteBoardForm::boardOf(TabCellForm* tab) const {
    for (auto it = m_boards.cbegin(); it != m_boards.cend(); ++it)
        if (it.value() == tab) return it.key();
    return 0;
}

// The limit is enforced by hiding the button, as addBtnClicked does not count the boards itself.
// With four boards the button is visible; the fifth hides it until one is closed.
void TabWhiteBoardForm::showAddWhileRoom() {
    ui->addBtn->setVisible(m_boards.size() < kMaxTabs);
}

void TabWhiteBoardForm::resetStyle(TabCellForm* selected) {
    for (TabCellForm* tab : m_boards) {
        if (tab == selected)
            tab->setSelectedSyle();
        else
            tab->setNormalStyle();
    }
}

// Opens the board first and builds the tab only once there is an id for it, so a failed open
// changes neither the strip nor the numbering.
void TabWhiteBoardForm::addBtnClicked() {
    IWMultiWhiteBoard* wb = component(m_room, "whiteboard component (add)");
    if (!wb) return;
    const uint32_t board = wb->Open(static_cast<const wchar_t*>(nullptr));
    if (board == 0) return;
    // The counter only goes up, so numbers are not reused: with tabs 1, 2 and 3 open, closing 2
    // and adding one gives number 4.
    ++m_tabCount;
    QString title = tr("白板%1").arg(m_tabCount);
    auto* tab = new TabCellForm(title, this);
    // This must run before the insert into m_boards, since the size is the number of tabs already
    // in the strip. With none the tab gets index 1, just after the title bar; with two it gets
    // index 3, still in front of addBtn.
    ui->horizontalLayout->insertWidget(m_boards.size() + 1, tab);
    m_boards.insert(board, tab);
    tab->setTitleText(title);
    tab->setID(m_tabCount);
    connect(tab, &TabCellForm::S_CloseTab, this, &TabWhiteBoardForm::SlotCloseTab);
    connect(tab, &TabCellForm::S_SelectedTab, this, &TabWhiteBoardForm::SlotSelectedTab);
    m_curBoard = board;
    showAddWhileRoom();
    resetStyle(tab);
}

// Tabs that are no longer in m_boards are ignored. The component is checked before anything
// changes, so without it the old tab stays highlighted and current.
void TabWhiteBoardForm::SlotSelectedTab(TabCellForm* tab) {
    const uint32_t board = boardOf(tab);
    if (!board) return;
    IWMultiWhiteBoard* wb = component(m_room, "whiteboard component (select)");
    if (!wb) return;
    wb->Active(board);
    m_curBoard = board;
    resetStyle(tab);
}

// Deletes the tab immediately, so it must not be called from one of the tab's own signals;
// SlotCloseTab has its own delayed removal for that case.
void TabWhiteBoardForm::dropTab(uint32_t board) {
    TabCellForm* tab = m_boards.take(board);
    if (!tab) return;
    ui->horizontalLayout->removeWidget(tab);
    tab->setParent(nullptr);
    delete tab;
}

void TabWhiteBoardForm::SlotCloseTab(TabCellForm* tab) {
    const uint32_t board = boardOf(tab);
    if (!board) return;
    IWMultiWhiteBoard* wb = component(m_room, "whiteboard component (close)");
    if (!wb) return;
    // The tab goes later: this runs inside its own click.
    m_boards.remove(board);
    ui->horizontalLayout->removeWidget(tab);
    tab->hide();
    tab->setParent(nullptr);
    tab->deleteLater();
    // The board has already left m_boards, so if the component reports this close through the
    // sink, SlotCloseTabId finds nothing to do.
    wb->Close(board);

    // A share without boards is not kept open: closing the last tab stops it.
    if (m_boards.isEmpty()) {
        stopSharing();
        return;
    }
    // The board with the highest id becomes active, whichever tab was closed. QMap keeps its keys
    // sorted, so this is the last key; the map is not empty here, as lastKey requires.
    const uint32_t next = m_boards.lastKey();
    wb->Active(next);
    m_curBoard = next;
    resetStyle(m_boards.value(next));
    showAddWhileRoom();
}

// Handles closes that did not start at a tab here. The component has already removed the board, so
// only the tab goes, and addBtn comes back if the strip was full.
void TabWhiteBoardForm::SlotCloseTabId(unsigned int boardId) {
    if (!m_boards.contains(boardId)) return;
    dropTab(boardId);
    showAddWhileRoom();
}

// Saves the component's active board under the pictures folder and reports the outcome in the
// notice label. The path is built as folder, tab name, underscore, fourteen digit time stamp and
// ".tiff", so saves of one board in different seconds get different names.
void TabWhiteBoardForm::saveBtnClicked() {
    IWMultiWhiteBoard* wb = component(m_room, "whiteboard component (save)");
    if (!wb) return;
    const QString sep = QDir::separator();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString folder = QStringLiteral("%1%2Korvani%3WB").arg(pictures, sep, sep);
    QDir dir;
    // QDir::mkdir creates a single level and fails when the parent is missing, so the outer folder
    // has to exist or be made before the WB folder in it.
    if (!QStandardPaths::locate(QStandardPaths::PicturesLocation, QStringLiteral("Korvani"),
                                QStandardPaths::LocateDirectory)
             .isEmpty()) {
        if (!dir.exists(folder)) dir.mkdir(folder);
    } else if (dir.mkdir(QStringLiteral("%1%2Korvani").arg(pictures, sep))) {
        dir.mkdir(folder);
    }

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    const uint32_t board = wb->GetActiveWB();
    // A board closed by another participant has no tab any more.
    TabCellForm* tab = m_boards.value(board, nullptr);
    const QString name = tab ? tab->getTabName() : tr("白板");
    // Kept in a member because onNoticeLink needs the path later, when the user clicks the link in
    // the notice.
    m_savedPath =
        folder + sep + wbSafeFileComponent(name) + QStringLiteral("_") + stamp + QStringLiteral(".tiff");
    const std::wstring wide = m_savedPath.toStdWString();
    const HRESULT result = wb->Save(board, 3, wide.c_str());

    // Only a result of exactly 0 counts as saved; any other code shows the failure text, which has
    // no link.
    if (result == 0) {
        m_notice->setText(
            tr("电子白板_") + stamp + tr(".tiff已保存。打开") +
            QStringLiteral("<a style='color: #00AEFF;' href='%1'>").arg(QLatin1String(kNoticeLink)) +
            tr("文件夹") + QStringLiteral("</a>"));
    } else {
        qWarning() << "whiteboard save failed:" << result;
        m_notice->setText(tr("电子白板保存失败"));
    }
    m_notice->show();
    m_notice->raise();
    // Starting a running timer restarts it, so a second save within the two seconds gets its full
    // display time.
    m_noticeTimer->start();
}

void TabWhiteBoardForm::onNoticeLink(const QString& link) {
    (void)link;
    GuiCommon::openSelected(m_savedPath);
}

// The tool is remembered only after it was handed out. If the component is missing, the same tool
// is tried again on the next call instead of being taken as unchanged.
void TabWhiteBoardForm::markTool_changed(unsigned int tool) {
    if (tool == m_lastTool) return;
    IWMultiWhiteBoard* wb = component(m_room, "whiteboard component (tool)");
    if (!wb) return;
    for (auto it = m_boards.cbegin(); it != m_boards.cend(); ++it) {
        qDebug() << "whiteboard tool" << tool << "to board" << it.key();
        wb->SetDrawTool(it.key(), tool);
    }
    m_lastTool = tool;
}

// Without a room or a meeting window state the geometry is left as it was. The sink is registered
// before show(), so closes are already heard when showEvent opens the first board; until then
// m_curBoard is 0 and nothing is activated.
void TabWhiteBoardForm::showWidget() {
    switch (m_room ? m_room->meetingWindowState() : PanelRoom::WindowState::None) {
        case PanelRoom::WindowState::None:
            break;
        case PanelRoom::WindowState::Normal:
            restoreBtnClicked();
            break;
        case PanelRoom::WindowState::Maximised:
        case PanelRoom::WindowState::FullScreen:
            maxBtnClicked();
            break;
    }
    IWMultiWhiteBoard* wb = m_room ? m_room->whiteBoard() : nullptr;
    if (wb) wb->SetSinkSource(&onWbSink);
    if (m_curBoard != 0 && wb) wb->Active(m_curBoard);
    show();
}

// Fills the screen by geometry and does not use Qt's maximised state. A full screen meeting gets
// the whole screen; otherwise the area outside task bars and docks is used. Dragging is switched
// off until restoreBtnClicked switches it on again.
void TabWhiteBoardForm::maxBtnClicked() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const bool full = m_room && m_room->meetingWindowState() == PanelRoom::WindowState::FullScreen;
    setGeometry(full ? screen->geometry() : screen->availableGeometry());
    WhiteBoardTitlebar* bar = ui->macTitleWidget;
    if (bar->restoreButton()) bar->restoreButton()->show();
    if (bar->maxButton()) bar->maxButton()->hide();
    if (bar->restoreButton()) bar->restoreButton()->repaint();
    ui->titleWidget->setMovable(false);
}

// Undoes maxBtnClicked with a fixed size, not the size the window had before. For an available
// area of 1920 by 1040, x is 960 - 480 = 480 and y is 520 - 320 = 200.
void TabWhiteBoardForm::restoreBtnClicked() {
    ui->titleWidget->setMovable(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    const int x = int(available.width() * 0.5 - kRestoreWidth / 2);
    const int y = int(available.height() * 0.5 - kRestoreHeight / 2);
    setGeometry(x, y, kRestoreWidth, kRestoreHeight);
    WhiteBoardTitlebar* bar = ui->macTitleWidget;
    if (bar->restoreButton()) bar->restoreButton()->hide();
    if (bar->maxButton()) {
        bar->maxButton()->show();
        bar->maxButton()->repaint();
    }
}

void TabWhiteBoardForm::minBtnClicked() {
    showMinimized();
}

void TabWhiteBoardForm::retranslate() {
    ui->retranslateUi(this);
    // Each title is rebuilt from the number stored with setID, so tabs keep their numbers in the
    // new language.
    for (TabCellForm* tab : m_boards) tab->setTitleText(tr("白板%1").arg(tab->getID()));
}

void TabWhiteBoardForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    const QRect r = event->rect();
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// The first show opens a board, so the user does not start with an empty strip. Later shows find
// m_boards filled and open nothing.
void TabWhiteBoardForm::showEvent(QShowEvent* event) {
    ui->titleWidget->setMoveBy(this);
    if (m_boards.isEmpty()) addBtnClicked();
    QWidget::showEvent(event);
}

void TabWhiteBoardForm::changeEvent(QEvent* event) {
    // Qt sends this event to widgets when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
