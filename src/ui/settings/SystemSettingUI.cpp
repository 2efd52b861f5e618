/*
 * Runs the settings dialog: a list on the left selects a page in a stack on the right. init()
 * chooses the pages and must run before setStackIndex(); it adds each page to list and stack
 * together, so a list row and a stack index are the same number, recorded in d->rows. A row change
 * switches the stack, which in turn tells the old page it is left and activates the new one. OK
 * saves the pages that were active, Cancel and a close request reset all of them, and the title
 * bar's close does neither.
 */
#include "ui/settings/SystemSettingUI.h"

#include <QCloseEvent>
#include <QEvent>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>

#include "app/hub/KVSignaler.h"
#include "app/shell/GuiCommon.h"
#include "core/container/IConfDataContainer.h"
#include "platform/qt/WindowFlags.h"
#include "ui/main/UiMainShell.h"
#include "ui/settings/SettingsResources.h"
#include "ui/settings/SystemSettingUIPrivate.h"
#include "uikit/KvTitleBar.h"

// Searches the bit-to-row table backwards. With only Video and Message added, the rows are 0 and
// 1, so row 1 yields the message page; a row that is not in the table yields null. The casts are
// needed because the pages are members and this method is const.
ISystemSetingPage* SystemSettingUIPrivate::getSimplePageByIndex(int row) const {
    for (auto it = rows.constBegin(); it != rows.constEnd(); ++it) {
        if (it.value() != row) continue;
        switch (it.key()) {
            case SystemSettingUI::MeetingInfo:
                return const_cast<MeetingInfoWidget*>(&meetingInfo);
            case SystemSettingUI::Normal:
                return const_cast<CNormalSettingWidget*>(&normal);
            case SystemSettingUI::Video:
                return const_cast<CVideoSettingWidget*>(&video);
            case SystemSettingUI::Message:
                return const_cast<CMessageSettingWidget*>(&message);
            default:
                return nullptr;
        }
    }
    return nullptr;
}

void SystemSettingUIPrivate::onPageChanged(int index) {
    // Adding pages and tearing the dialog down both switch the stack.
    if (index == -1 || !initialised || closing) return;
    // The old page is told first, so it can put its controls right before the next one is
    // activated.
    if (currentRow != -1)
        if (ISystemSetingPage* old = getSimplePageByIndex(currentRow)) old->change();
    if (ISystemSetingPage* now = getSimplePageByIndex(index)) now->active();
    currentRow = index;
}

// A page that was never active has not loaded its controls, so it is not saved. Clearing
// `initialised` before close() makes onPageChanged() ignore stack switches from then on.
void SystemSettingUIPrivate::onOk() {
    for (ISystemSetingPage* page : pages)
        if (page->isActive()) page->save();
    initialised = false;
    q->close();
}

void SystemSettingUIPrivate::onCancel() {
    // Unlike OK, this reaches pages that were never shown too, so each reset() has to cope with a
    // page that was not initialised.
    for (ISystemSetingPage* page : pages) page->reset();
    initialised = false;
    q->close();
}

SystemSettingUI::SystemSettingUI(QWidget* parent) : QDialog(parent), d(new SystemSettingUIPrivate(this)) {
    settings::initResources();
    if (objectName().isEmpty()) setObjectName(QStringLiteral("SystemSettingUI"));
    resize(660, 512);
    d->title = new KvTitleBar(this);
    d->title->setObjectName(QStringLiteral("syssetting_title"));
    d->title->setGeometry(1, 1, 658, 39);
    d->ok = new QPushButton(this);
    d->ok->setObjectName(QStringLiteral("setting_okBtn"));
    d->ok->setGeometry(432, 462, 100, 30);
    // A style sheet can select by a dynamic property but is not evaluated again when one changes,
    // so the property is set before loadQss().
    d->ok->setProperty("type", QStringLiteral("left"));
    d->ok->setDefault(false);
    d->ok->setAutoDefault(false);
    d->cancel = new QPushButton(this);
    d->cancel->setObjectName(QStringLiteral("setting_cachelBtn"));
    d->cancel->setGeometry(540, 462, 100, 30);
    d->cancel->setProperty("type", QStringLiteral("right"));
    d->cancel->setAutoDefault(false);
    d->list = new QListWidget(this);
    d->list->setObjectName(QStringLiteral("syssetting_listWidget"));
    d->list->setGeometry(1, 40, 140, 471);
    // A page name longer than the column is elided, whole in its tooltip, never scrolled.
    d->list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->list->setTextElideMode(Qt::ElideRight);
    d->stack = new QStackedWidget(this);
    d->stack->setObjectName(QStringLiteral("stackedWidget"));
    d->stack->setGeometry(140, 40, 519, 421);
    // Only the list drives the stack. Code that switches pages should change the list's row, or
    // the selection and the visible page drift apart.
    connect(d->list, &QListWidget::currentRowChanged, d->stack, &QStackedWidget::setCurrentIndex);

    d->title->dontMoveButtons();
    d->title->clearAllFunc();
    d->title->setFlags(0x13);
    d->title->setTitle(tr("设置"));
    // The title bar's close neither saves nor resets.
    d->title->resetClosefunc([this] { return close(); });
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                         Qt::X11BypassWindowManagerHint));
    // The shortcut presses OK from anywhere in the window, without a default button. Key_Return is
    // the main key; the keypad's Key_Enter is a different code.
    d->ok->setShortcut(QKeySequence(Qt::Key_Return));
    d->ok->setFocus();
    connect(d->ok, &QPushButton::clicked, this, [this] { d->onOk(); });
    connect(d->cancel, &QPushButton::clicked, this, [this] { d->onCancel(); });
    connect(d->stack, &QStackedWidget::currentChanged, this, [this](int index) { d->onPageChanged(index); });
    GuiCommon::loadQss(this, QStringLiteral("setting.qss"));
    retranslate();
}

// The stack would delete its child widgets, but the pages are members of the private part and not
// separate heap objects. Destroying that part first lets each page detach itself from the stack,
// which QDialog's destructor deletes later. The flag and the disconnect keep the page switches
// this causes from reaching onPageChanged().
SystemSettingUI::~SystemSettingUI() {
    d->closing = true;
    if (d->closeRequestConnected)
        disconnect(KVSignaler::instance(), &KVSignaler::sig_meeting_closeRequest, this,
                   &SystemSettingUI::closeSetting);
    disconnect(d->stack, nullptr, this, nullptr);
    // The pages are the private part's members: they leave the stack before it is destroyed.
    delete d;
    d = nullptr;
}

void SystemSettingUI::init(bool fromMeeting) {
    // Declared long so that the last call picks the init(long) overload and not this one.
    long pages = Video | Message;
    IConfDataContainer* container = uimain::container();
    // The meeting page and the general page exclude each other. A dialog asked for from a meeting
    // still gets the general page when no meeting is running.
    if (fromMeeting && container && container->IsInMeeting()) {
        pages |= MeetingInfo;
        // The flag keeps a repeated init() from connecting twice, which would run closeSetting()
        // twice per request.
        if (!d->closeRequestConnected) {
            connect(KVSignaler::instance(), &KVSignaler::sig_meeting_closeRequest, this,
                    &SystemSettingUI::closeSetting);
            d->closeRequestConnected = true;
        }
    } else {
        pages |= Normal;
    }
    init(pages);
}

namespace {

// The page names, in the order of the list.
struct PageName {
    SystemSettingUI::SettingPage bit;
    const char* text;
};
// The macro only marks the texts for translation; tr() looks them up in namePages(), so a language
// change can fetch them again.
const PageName kPageNames[] = {
    {SystemSettingUI::MeetingInfo, QT_TRANSLATE_NOOP("SystemSettingUI", "会议信息")},
    {SystemSettingUI::Normal, QT_TRANSLATE_NOOP("SystemSettingUI", "常用")},
    {SystemSettingUI::Video, QT_TRANSLATE_NOOP("SystemSettingUI", "视频")},
    {SystemSettingUI::Message, QT_TRANSLATE_NOOP("SystemSettingUI", "消息")},
};

}  // namespace

void SystemSettingUI::init(long pages) {
    struct Entry {
        // Widget and page are stored apart because they are different base parts of the same
        // object, and one pointer cannot be reinterpreted as the other.
        SettingPage bit;
        QWidget* widget;
        ISystemSetingPage* page;
    };
    const Entry entries[] = {
        {MeetingInfo, &d->meetingInfo, &d->meetingInfo},
        {Normal, &d->normal, &d->normal},
        {Video, &d->video, &d->video},
        {Message, &d->message, &d->message},
    };
    for (const Entry& e : entries) {
        // Pages already present are skipped, so a second call can add pages but not remove or
        // duplicate any. MeetingInfo, Video and Message together get rows 0, 1 and 2.
        if (!(pages & e.bit) || d->rows.contains(e.bit)) continue;
        // The item starts without text; namePages() names it once its row is in the table.
        d->list->addItem(QString());
        const int index = d->stack->addWidget(e.widget);
        d->rows.insert(e.bit, index);
        d->pages.append(e.page);
        if (e.bit == MeetingInfo)
            connect(&d->meetingInfo, &MeetingInfoWidget::meetingIdChagned, this,
                    &SystemSettingUI::meetingIdChagned);
    }
    namePages();
    d->initialised = true;
    d->list->setCurrentRow(0);
    // The first addWidget() has already made index 0 current, so selecting row 0 sends no
    // currentChanged, and the first page must be activated by hand.
    if (ISystemSetingPage* first = d->getSimplePageByIndex(0)) first->active();
}

// A page that was not added is ignored and the selection stays. Going through the list keeps it
// and the stack on the same row.
void SystemSettingUI::setStackIndex(SettingPage page) {
    auto it = d->rows.constFind(page);
    if (it == d->rows.constEnd()) return;
    d->list->setCurrentRow(it.value());
}

// Ends the dialog as Cancel does when the meeting asks for it: live effects are undone and unsaved
// changes are lost.
void SystemSettingUI::closeSetting() {
    for (ISystemSetingPage* page : d->pages) page->reset();
    d->initialised = false;
    close();
}

// Looks each name up by its bit, so absent pages are skipped. Before init() the table is empty and
// this does nothing, which is why the constructor may already call retranslate().
void SystemSettingUI::namePages() {
    for (const PageName& name : kPageNames) {
        auto row = d->rows.constFind(name.bit);
        if (row == d->rows.constEnd()) continue;
        QListWidgetItem* item = d->list->item(row.value());
        item->setText(tr(name.text));
        item->setToolTip(tr(name.text));
    }
}

void SystemSettingUI::retranslate() {
    d->ok->setText(tr("确定"));
    d->cancel->setText(tr("取消"));
    namePages();
}

// Null for a page that init() did not add, as with pageWidget(); callers have to check.
ISystemSetingPage* SystemSettingUI::page(SettingPage page) const {
    auto it = d->rows.constFind(page);
    return it == d->rows.constEnd() ? nullptr : d->getSimplePageByIndex(it.value());
}

QWidget* SystemSettingUI::pageWidget(SettingPage page) const {
    auto it = d->rows.constFind(page);
    return it == d->rows.constEnd() ? nullptr : d->stack->widget(it.value());
}

QListWidget* SystemSettingUI::pageList() const {
    return d->list;
}
QStackedWidget* SystemSettingUI::pageStack() const {
    return d->stack;
}
QPushButton* SystemSettingUI::okButton() const {
    return d->ok;
}
QPushButton* SystemSettingUI::cancelButton() const {
    return d->cancel;
}
KvTitleBar* SystemSettingUI::titleBar() const {
    return d->title;
}
bool SystemSettingUI::isCloseRequestConnected() const {
    return d->closeRequestConnected;
}

void SystemSettingUI::closeEvent(QCloseEvent* event) {
    // Needed for the title bar's close, which leaves `initialised` set: from here on stack
    // switches no longer activate pages.
    d->closing = true;
    QDialog::closeEvent(event);
}

// The signal carries false on showing and true on hiding; receivers must read it that way round.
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

void SystemSettingUI::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // The title bar has outlined the window with its wider pen already: the sheet's background
    // goes over that, so the frame is this one pixel and no strip shows inside it.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel outline covers one column and row more than the size given: at 660 by 512 the
    // rectangle is 659 by 511 and its far edges fall on the last column and row. Without the - 1
    // they would be clipped.
    painter.drawRect(0, 0, width() - 1, height() - 1);
}
