/*
 * Shows the contact store's records as a sorted, filtered list and runs the actions on a contact.
 * Store signals either rebuild the source model or patch single items, which are found by user id
 * in m_items. Rows reach the view through the proxy, whose count signal decides whether the empty
 * state is up. Searches wait for a timer before execFilter() applies them. Menu actions work on
 * the current row: they load its record into the single details window, or ask before deleting it
 * from the store.
 */
#include "ui/contacts/LinkmanListView.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QPointer>
#include <QRegExp>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "im/ImTblDevice.h"
#include "ui/contacts/ContactsApp.h"
#include "ui/contacts/LinkmanDetails.h"
#include "ui/contacts/LinkmanItemDelegate.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanProxyModel.h"
#include "ui/contacts/LinkmanResources.h"
#include "ui/main/PlainText.h"

namespace {

// The level of the list's boxes: results and confirmations of ordinary operations.
constexpr EN_MESSAGEBOX_LEVEL kBoxLevel = 5;
constexpr int kEmptyTextWidth = 300;
constexpr int kEmptyTextHeight = 40;
// The text's middle lies this far below the picture's lower edge.
constexpr int kEmptyTextGap = 20;

}  // namespace

// The model, proxy, delegate, labels, menus and actions are children of the view, which deletes
// them; the raw pointers here own nothing.
class LinkmanListViewPrivate {
public:
    LinkmanListViewPrivate(LinkmanListView* q, const LinkmanTimes& times)
        : model(new QStandardItemModel(q)),
          proxy(new LinkmanProxyModel(q)),
          delegate(new LinkmanItemDelegate(q)),
          emptyText(new QLabel(q)),
          emptyPicture(new QLabel(q)),
          menu(new QMenu(q)),
          menuKorvani(new QMenu(q)),
          startAction(new QAction(q)),
          inviteAction(new QAction(q)),
          detailAction(new QAction(q)),
          editAction(new QAction(q)),
          deleteAction(new QAction(q)),
          details(std::make_unique<LinkmanDetails>(nullptr, times)) {
        proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy->setSourceModel(model);
        filterTimer.setSingleShot(true);
        filterTimer.setInterval(times.filterDelayMs);
        toolTipTimer.setSingleShot(true);
        toolTipTimer.setInterval(times.toolTipDelayMs);

        emptyText->setObjectName(QStringLiteral("linkmanEmptyText"));
        emptyText->setGeometry(0, 0, kEmptyTextWidth, kEmptyTextHeight);
        emptyText->setAlignment(Qt::AlignCenter);
        emptyText->setText(LinkmanListView::tr("没有联系人"));
        emptyPicture->setObjectName(QStringLiteral("linkmanEmptyPicture"));
        const QPixmap picture(QStringLiteral(":/im/image/skin/im/noContact.png"));
        emptyPicture->setPixmap(picture);
        emptyPicture->resize(picture.size());

        menu->setObjectName(QStringLiteral("linkmanCellMenu"));
        menuKorvani->setObjectName(QStringLiteral("linkmanCellMenuKorvani"));
        menu->addAction(startAction);
        menu->addAction(inviteAction);
        menu->addAction(detailAction);
        menu->addAction(editAction);
        menu->addAction(deleteAction);
        // Both menus hold the same action objects, so a text or enabled state set once applies to
        // both. This one, for registered contacts, leaves out the invitation.
        menuKorvani->addAction(startAction);
        menuKorvani->addAction(detailAction);
        menuKorvani->addAction(editAction);
        menuKorvani->addAction(deleteAction);
    }

    void hideEmptyState() {
        emptyText->hide();
        emptyPicture->hide();
    }

    // Centres the picture in the view and puts the text under it.
    void placeEmptyState(const QSize& view) {
        // With a 400 x 600 view and a 100 x 80 picture, the picture goes to (150, 260) and ends at
        // y = 340. The text goes to (50, 280 + 40 + 20 = 340), so its middle is at 360, 20 below
        // the picture.
        const QSize picture = emptyPicture->size();
        emptyPicture->move((view.width() - picture.width()) / 2, (view.height() - picture.height()) / 2);
        emptyText->move((view.width() - kEmptyTextWidth) / 2,
                        (view.height() - kEmptyTextHeight) / 2 + picture.height() / 2 + kEmptyTextGap);
    }

    void showEmptyState(const QSize& view) {
        placeEmptyState(view);
        emptyPicture->show();
        emptyText->show();
    }

    // The current row's record, loaded into the details window.
    void loadCurrent(const QModelIndex& current) { details->initCtrlData(LinkmanListItem::record(current)); }

    QStandardItemModel* model;
    LinkmanProxyModel* proxy;
    LinkmanItemDelegate* delegate;
    // The records as last fetched from the store; the rows are built from them, and later changes
    // go to the items only.
    QList<Im::ImContactDetailMsg> contacts;
    bool registeredOnly = false;
    QString searchText;
    QTimer filterTimer;
    QTimer toolTipTimer;
    // Where the mouse last moved over the rows (viewport coordinates).
    QPoint restingAt;
    // Rows that pass the filter, not rows in the model; 0 brings up the empty state.
    int shownRows = 0;
    QLabel* emptyText;
    QLabel* emptyPicture;
    QMenu* menu;
    QMenu* menuKorvani;
    QAction* startAction;
    QAction* inviteAction;
    QAction* detailAction;
    QAction* editAction;
    QAction* deleteAction;
    // Made without a parent, so it is a window of its own and this pointer is what deletes it.
    std::unique_ptr<LinkmanDetails> details;
    // The rows may be out of order (a remark name changed) until the next filter run sorts them.
    bool unsorted = false;
};

LinkmanListView::LinkmanListView(QWidget* parent, const LinkmanTimes& times) : QListView(parent) {
    contacts::initResources();
    setObjectName(QStringLiteral("linkmanListView"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Has to exist before the model, delegate and connections below, which all take their objects
    // from it.
    d = std::make_shared<LinkmanListViewPrivate>(this, times);
    setModel(d->proxy);
    setItemDelegate(d->delegate);
    GuiCommon::loadQss(this, QStringLiteral("linkmanList.qss"));

    ImTblDevice* store = ImTblDevice::instance();
    connect(store, &ImTblDevice::updateContantEnd, this, &LinkmanListView::onUpdateContantEnd);
    connect(store, &ImTblDevice::userStateChange, this, &LinkmanListView::onUserStateChange);
    connect(store, &ImTblDevice::deleteLinkmanFailed, this, &LinkmanListView::onDeleteLinkmanFailed);
    connect(store, &ImTblDevice::modifyRemarkNameByUserId, this,
            &LinkmanListView::onModifyRemarkNameByUserId);
    connect(store, &ImTblDevice::loginImSucess, this, &LinkmanListView::slot_loginImSucess);

    // For a scroll area this signal carries viewport coordinates, which is what indexAt() and
    // mapToGlobal() in rightClicked() expect.
    connect(this, &QWidget::customContextMenuRequested, this, &LinkmanListView::rightClicked);
    connect(d->startAction, &QAction::triggered, this, &LinkmanListView::startMeetingActionTriggered);
    connect(d->inviteAction, &QAction::triggered, this, &LinkmanListView::inviteActionTriggered);
    connect(d->detailAction, &QAction::triggered, this, &LinkmanListView::checkDetailActionTriggered);
    connect(d->editAction, &QAction::triggered, this, &LinkmanListView::editActionTriggered);
    connect(d->deleteAction, &QAction::triggered, this, &LinkmanListView::deleteActionTriggered);
    connect(&d->filterTimer, &QTimer::timeout, this, &LinkmanListView::execFilter);
    connect(this, &QAbstractItemView::doubleClicked, this, &LinkmanListView::onDoubleClicked);
    connect(d->proxy, &LinkmanProxyModel::countChanged, this, &LinkmanListView::onRowCountChange);
    // Runs once the mouse has rested for the whole interval. The view may have shrunk or scrolled
    // meanwhile, so the point is checked and the row looked up only now; a spot without a row
    // yields an empty name and no tip.
    connect(&d->toolTipTimer, &QTimer::timeout, this, [this] {
        const QPoint at = d->restingAt;
        if (!viewport()->rect().contains(at)) return;
        const QPoint global = viewport()->mapToGlobal(at);
        const QString name = indexAt(at).data(LinkmanListItem::RemarkNameRole).toString();
        if (name.isEmpty()) return;
        QToolTip::showText(global, uimain::plainToolTip(name), this);
    });
    // Gives the actions their texts and, as no rows are shown yet, puts up the empty state.
    retranslate();
}

LinkmanListView::~LinkmanListView() = default;

LinkmanDetails* LinkmanListView::detailsWindow() const {
    return d->details.get();
}

LinkmanProxyModel* LinkmanListView::proxyModel() const {
    return d->proxy;
}

QStandardItemModel* LinkmanListView::sourceModel() const {
    return d->model;
}

QLabel* LinkmanListView::emptyPicture() const {
    return d->emptyPicture;
}

QLabel* LinkmanListView::emptyText() const {
    return d->emptyText;
}

// Clearing the model deletes its items, so the map of pointers to them must be emptied along with
// it. The stored search text and switch stay as they are.
void LinkmanListView::clearData() {
    d->model->clear();
    m_items.clear();
    d->shownRows = 0;
    retranslate();
}

// Restarting the timer at each call means a burst of typing leads to one filter run, which uses
// the latest values.
void LinkmanListView::filter(bool registeredOnly, const QString& text) {
    d->registeredOnly = registeredOnly;
    d->searchText = text;
    d->filterTimer.stop();
    d->filterTimer.start();
}

void LinkmanListView::hideDetailWidget() {
    d->details->hideChildWidget();
    // Drops a minimised or maximised state before hiding, so the next show() opens a normal
    // window.
    d->details->showNormal();
    d->details->hide();
}

// Rebuilds all rows from the store instead of merging changes. The new rows first pass the filter
// as it was last set; execFilter() then applies the stored search and switch at once, without
// waiting for the timer.
void LinkmanListView::onUpdateContantEnd() {
    d->contacts = ImTblDevice::instance()->getALLContantsDetailMsg();
    d->hideEmptyState();
    // This deletes the old items and resets the proxy, which reports a count of 0 and so puts the
    // empty state back up until rows arrive.
    d->model->clear();
    m_items.clear();
    if (d->contacts.isEmpty() && d->model->rowCount() == 0) {
        d->shownRows = 0;
        retranslate();
        return;
    }
    // The rows go in already in order: a stable sort keeps contacts of one name in the order
    // the store gave them, as sorting them after appending one by one would.
    QList<QStandardItem*> rows;
    rows.reserve(d->contacts.size());
    for (const Im::ImContactDetailMsg& contact : qAsConst(d->contacts)) {
        auto* item = new LinkmanListItem;
        item->init(contact);
        rows.append(item);
        // The map only points at the item; the model becomes its owner when the rows are appended.
        m_items.insert(contact.userId, item);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const QStandardItem* a, const QStandardItem* b) { return *a < *b; });
    // The rows are already in order, so execFilter() can skip its sort.
    d->unsorted = false;
    // Appending the whole list in one call makes the proxy handle a single insertion rather than
    // one per contact.
    d->model->invisibleRootItem()->appendRows(rows);
    execFilter();
}

// Order matters: the switch and pattern are set first without effect on the rows, then the source
// is sorted if needed, and last the proxy is made to test its rows. Searching for "a.b" gives the
// pattern ".*a\.b.*", which finds "xa.by" but not "aXb"; an empty search matches any name.
void LinkmanListView::execFilter() {
    d->filterTimer.stop();
    d->proxy->setKorvaniState(d->registeredOnly);
    // The text is searched as typed: its pattern characters stand for themselves.
    d->proxy->setFilterRole(LinkmanListItem::RemarkNameRole,
                            QRegExp(QStringLiteral(".*%1.*").arg(QRegExp::escape(d->searchText)),
                                    Qt::CaseInsensitive, QRegExp::RegExp));
    // Sorting re-maps every row in the proxy: done only when the order may have changed.
    if (d->unsorted) {
        // The proxy is not sorted itself and follows the order of the source, so sorting the
        // source is enough.
        d->model->sort(0, Qt::AscendingOrder);
        d->unsorted = false;
    }
    // Here only to make the proxy run its filter again: filterAcceptsRow() does not look at this
    // pattern, only at the role patterns and the switch.
    d->proxy->setFilterRegExp(QString());
    retranslate();
}

// Reached through the proxy's count signal after insertions, removals and resets, so the empty
// state follows the visible rows.
void LinkmanListView::onRowCountChange(int count) {
    d->shownRows = count;
    retranslate();
}

void LinkmanListView::slot_loginImSucess(bool success) {
    if (success) d->shownRows = 0;
}

// Ids that are not in the list are skipped, for the details window too. With the registered-only
// switch on, a change to or from -1 can add or remove the row right away, because the proxy tests
// changed rows again.
void LinkmanListView::onUserStateChange(QMap<long, Im::ImUserStateType> states) {
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        LinkmanListItem* item = m_items.value(qint64(it.key()), nullptr);
        if (!item) continue;
        item->updateState(int(it.value()));
        d->details->updateUserState(it.key(), it.value());
    }
}

void LinkmanListView::onModifyRemarkNameByUserId(QString name, long userID) {
    LinkmanListItem* item = m_items.value(qint64(userID), nullptr);
    if (!item) return;
    item->updateRemarkName(name);
    // The row keeps its place for now; sorting here would re-map the whole proxy for one name.
    d->unsorted = true;
}

void LinkmanListView::rightClicked(QPoint pos) {
    const QModelIndex under = indexAt(pos);
    // The actions read currentIndex(), so the clicked row must become current before the menu
    // opens. A click beside the rows keeps the current one, and the menu then applies to that.
    if (under.isValid()) setCurrentIndex(under);
    d->startAction->setEnabled(!contacts::isInMeeting());
    const int state = currentIndex().data(LinkmanListItem::UserStateRole).toInt();
    QMenu* menu = state == -1 ? d->menu : d->menuKorvani;
    menu->exec(viewport()->mapToGlobal(pos));
}

// Loads the record first, as the other actions do, so that the details window works on the row
// chosen now; the window is not shown from here.
void LinkmanListView::startMeetingActionTriggered(bool) {
    d->loadCurrent(currentIndex());
    d->details->startMeeting();
}

void LinkmanListView::inviteActionTriggered(bool) {
    d->loadCurrent(currentIndex());
    d->details->show();
}

void LinkmanListView::checkDetailActionTriggered(bool) {
    d->loadCurrent(currentIndex());
    d->details->show();
}

void LinkmanListView::editActionTriggered(bool) {
    d->loadCurrent(currentIndex());
    d->details->show();
    d->details->editLinkMan();
}

void LinkmanListView::onDoubleClicked(QModelIndex index) {
    d->loadCurrent(index.isValid() ? index : currentIndex());
    d->details->show();
    emit itemDoubleClicked();
}

void LinkmanListView::deleteActionTriggered(bool) {
    const QModelIndex current = currentIndex();
    // Id and name are copied now because the index may no longer be valid when the answer comes.
    const qint64 userId = current.data(LinkmanListItem::UserIdRole).toLongLong();
    const QString name = current.data(LinkmanListItem::RemarkNameRole).toString();
    // The view may be gone by the time the box is answered; the guarded pointer then turns null
    // and the reply is dropped.
    QPointer<LinkmanListView> self(this);
    MessageboxManage::instance()->question(
        kBoxLevel,
        [self, userId](MessageBoxReply reply) {
            // Only reply 0 goes on to delete.
            if (reply != 0 || !self) return;
            // The store goes first: if it refuses, the row, the map entry and the details window
            // stay untouched.
            if (!ImTblDevice::instance()->deleterLinkmanUserId(long(userId))) {
                self->onDeleteLinkmanFailed();
                return;
            }
            // Closes the details only if they show the deleted contact; those of another one stay
            // open.
            if (self->d->details->getCurContactMsg().userId == userId) self->d->details->close();
            // The row is found by its contact: the list may have been rebuilt while the box was up.
            if (LinkmanListItem* item = self->m_items.take(userId)) self->d->model->removeRow(item->row());
            if (self->d->model->rowCount() == 0) {
                self->d->shownRows = 0;
                self->retranslate();
            }
        },
        QStringLiteral("Korvani"), tr("确定将该%1从联系人中删除？").arg(name), MeessageBoxCell::OkButton,
        parentWidget());
}

void LinkmanListView::onDeleteLinkmanFailed() {
    MessageboxManage::instance()->infomation(kBoxLevel, nullptr, QStringLiteral("Korvani"),
                                             tr("删除失败，请重试"), MeessageBoxCell::OkButton,
                                             parentWidget());
}

// Runs on count changes as well as on language changes, as it also decides whether the empty state
// is visible and which text it has.
void LinkmanListView::retranslate() {
    d->hideEmptyState();
    if (d->shownRows == 0) {
        QString text = tr("暂无联系人，请添加");
        if (!d->searchText.isEmpty()) text = tr("没有找到相应的联系人");
        // Tested last so that it wins over the search text: with the switch on, the proxy ignores
        // the search.
        if (d->registeredOnly) text = tr("暂无Korvani联系人，请邀请朋友");
        d->emptyText->setText(text);
        d->showEmptyState(size());
    }
    d->startAction->setText(tr("开始会议"));
    d->inviteAction->setText(tr("邀请加入Korvani"));
    d->detailAction->setText(tr("查看详情"));
    d->editAction->setText(tr("编辑"));
    d->deleteAction->setText(tr("删除"));
}

void LinkmanListView::mouseMoveEvent(QMouseEvent* event) {
    d->restingAt = event->pos();
    // Each move restarts the countdown, so a tip comes only after the mouse has stopped.
    d->toolTipTimer.start();
    QListView::mouseMoveEvent(event);
}

bool LinkmanListView::viewportEvent(QEvent* event) {
    // The mouse left the rows: no tip comes for where it was.
    if (event->type() == QEvent::Leave) d->toolTipTimer.stop();
    return QListView::viewportEvent(event);
}

void LinkmanListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QListView::changeEvent(event);
}

void LinkmanListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    // The labels are children of the view, not of its viewport, so they are placed by the view's
    // own size. This also runs while they are hidden.
    d->placeEmptyState(size());
}
