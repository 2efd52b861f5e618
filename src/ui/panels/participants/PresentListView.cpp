/*
 * Turns the room's user notices into list rows, each an item in the model that carries the sort
 * data and a cell widget laid over it. Two maps keyed by user id, filled on entry and cleared on
 * leave, lead a notice to its item and cell without a search of the model. Notices about audio and
 * the presenter change the item's flags and ask for a deferred sort, while those about video and
 * data only update the cell. A change for a user who is not listed is logged and dropped.
 */
#include "ui/panels/participants/PresentListView.h"

#include <QDebug>
#include <QMap>
#include <QStandardItemModel>
#include <QTimer>

#include "app/shell/GuiCommon.h"
#include "ui/panels/participants/PanelAccess.h"
#include "ui/panels/participants/PresentCell.h"
#include "ui/panels/participants/PresenterItem.h"

// The maps only borrow their pointers: the items belong to the model and the cells to the view, so
// a row and its two map entries have to come and go together.
class PresentListViewPrivate {
public:
    PresentListViewPrivate(PresentListView* view, PanelRoom* meeting) : q(view), room(meeting) {}

    // Requests at 0, 100 and 400 ms lead to one sort at 500 ms, which covers all three because the
    // items are changed at once and only the sort waits. A request at 600 ms starts a new wait.
    void sort() {
        qDebug() << "call sort";
        if (sortPending) {
            qDebug() << "waiting sort";
            return;
        }
        sortPending = true;
        // The view is the timer's context object, so the lambda, which works on this private
        // object, does not run once the view is gone.
        QTimer::singleShot(500, Qt::PreciseTimer, q, [this] {
            qDebug() << "sort!";
            model->sort(0, Qt::AscendingOrder);
            // Cleared before the signal, so that a sort request made in answer to sorted() starts
            // a new timer instead of being dropped as pending.
            sortPending = false;
            emit q->sorted();
        });
    }

    // Goes from the id to the item and asks the model for its index, which gives the current row
    // even after sorts have moved it. An invalid index means the user has no row.
    QModelIndex findIndexByUserId(unsigned int id) const {
        auto it = items.constFind(id);
        if (it == items.constEnd()) {
            qDebug() << "user not in container " << id;
            return QModelIndex();
        }
        if (!it.value()) {
            qDebug() << "QStandardItem is nullptr " << id;
            return QModelIndex();
        }
        return model->indexFromItem(it.value());
    }

    PresenterItem* findItemByUserId(unsigned int id) const {
        auto it = items.constFind(id);
        if (it == items.constEnd()) {
            qDebug() << "fail to find item by " << id;
            return nullptr;
        }
        if (!it.value()) qDebug() << "index element is not a present item! " << id;
        return it.value();
    }

    PresentCell* findCellByUserId(unsigned int id) const {
        auto it = cells.constFind(id);
        if (it == cells.constEnd()) {
            qDebug() << "fail to find cell by " << id;
            return nullptr;
        }
        if (!it.value()) qDebug() << "index element is not a present cell! " << id;
        return it.value();
    }

    uint32_t localUserId() const {
        IUserManager* users = panels::userManager(room);
        return users ? users->GetLocalUserID() : 0;
    }

    PresentListView* q;
    PanelRoom* room;
    bool sortPending = false;
    QStandardItemModel* model = nullptr;
    QMap<unsigned int, PresenterItem*> items;
    QMap<unsigned int, PresentCell*> cells;
};

PresentListView::PresentListView(PanelRoom* room, QWidget* parent)
    : QListView(parent), d(new PresentListViewPrivate(this, room)) {
    // The view owns the model as its parent, and the model owns the items.
    d->model = new QStandardItemModel(this);
    setModel(d->model);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // The list's slots run before the panel's, which is connected later to the same signals.
    if (room) {
        connect(room, &PanelRoom::userEnter, this, &PresentListView::slot_userEnter);
        connect(room, &PanelRoom::userLeave, this, &PresentListView::slot_userLeave);
        connect(room, &PanelRoom::userOnline, this, &PresentListView::slot_userOnline);
        connect(room, &PanelRoom::userAudioState, this, &PresentListView::slot_userAudioState);
        connect(room, &PanelRoom::userVideoState, this, &PresentListView::slot_userVideoState);
        connect(room, &PanelRoom::userDataState, this, &PresentListView::slot_userDataState);
        connect(room, &PanelRoom::hostNotifySignal, this, &PresentListView::slot_hostNotifySignal);
    }
}

PresentListView::~PresentListView() = default;

// Counts the rows, whether or not the participant is presenting.
int PresentListView::presenterCount() const {
    return d->model->rowCount();
}

QList<PresentCell*> PresentListView::cells() const {
    QList<PresentCell*> out;
    // Walks the model and not the map, because the map runs in id order and the rows in sort
    // order.
    for (int row = 0; row < d->model->rowCount(); ++row)
        out << qobject_cast<PresentCell*>(indexWidget(d->model->index(row, 0)));
    return out;
}

PresentCell* PresentListView::cellOf(unsigned int userId) const {
    return d->cells.value(userId, nullptr);
}

QStandardItemModel* PresentListView::listModel() const {
    return d->model;
}

void PresentListView::slot_userEnter(RoomUserInfo& user) {
    qDebug() << "slot_userEnter "
             << "," << user.UserID;
    // A second entry notice for the same id would add another row and overwrite the map entries,
    // leaving the first row out of reach of later notices.
    if (d->items.contains(user.UserID)) return;
    auto* item = new PresenterItem;
    item->setData(qlonglong(item->calcUserType(d->localUserId(), user.UserID, user.Right, user.DataState)),
                  PresenterItem::kUserTypeRole);
    item->setData(GuiCommon::convert2QString(user.DisplayName), PresenterItem::kNameRole);
    item->appendUserType(PresenterItem::AudioOn);
    d->model->appendRow(item);
    auto* cell = new PresentCell(d->room, user, this);
    cell->setAudioState(user.UserID, user.Audio.State);
    // The item has a valid index only after appendRow, so the cell can't be attached earlier. The
    // view owns the cell from here on.
    setIndexWidget(item->index(), cell);
    // The view sizes a row by the item's hint and not by the widget over it, so the cell's size is
    // handed to the item.
    item->setData(QSize(cell->width(), cell->height()), Qt::SizeHintRole);
    d->items.insert(user.UserID, item);
    d->cells.insert(user.UserID, cell);
    d->sort();
}

void PresentListView::slot_userLeave(DWORD userId) {
    qDebug() << "slot_userLeave "
             << "," << userId;
    const QModelIndex index = d->findIndexByUserId(userId);
    if (!index.isValid()) {
        qDebug() << "QModelIndex is unvalid " << userId;
        return;
    }
    // Deletes the item along with the row, so both map entries must go before the user is looked
    // up again. The remaining rows keep their order and need no sort.
    d->model->removeRows(index.row(), 1);
    d->items.remove(userId);
    d->cells.remove(userId);
}

void PresentListView::slot_userOnline(RoomUserInfo& user) {
    qDebug() << "slot_userOnline"
             << "," << user.UserID;
}

void PresentListView::slot_userAudioState(DWORD userId, BYTE state) {
    PresentCell* cell = d->findCellByUserId(userId);
    if (!cell) {
        qDebug() << "slot_userAudioState, cell not found of " << userId;
        return;
    }
    cell->setAudioState(userId, state);
    PresenterItem* item = d->findItemByUserId(userId);
    if (!item) return;
    // The flag follows the state the cell reports after the update, not the raw byte, so the cell
    // has to be updated first.
    if (cell->getAudioState() != 0)
        item->appendUserType(PresenterItem::AudioOn);
    else
        item->removeUserType(PresenterItem::AudioOn);
    d->sort();
}

void PresentListView::slot_userVideoState(DWORD userId, BYTE state, BYTE) {
    PresentCell* cell = d->findCellByUserId(userId);
    if (!cell) {
        qDebug() << "slot_userVideoState, cell not found of " << userId;
        return;
    }
    // The camera state is no part of the sort order, so the row stays where it is.
    cell->setCameraState(userId, state);
}

void PresentListView::slot_userDataState(DWORD userId, BYTE state) {
    PresentCell* cell = d->findCellByUserId(userId);
    if (!cell) {
        qDebug() << "slot_userDataState, cell not found of " << userId;
        return;
    }
    cell->setDisplayName(userId);
    cell->setApplyState(userId, state);
}

// The notice carries only an id, so the state is read from the user's record. For a Right of 2,
// data state 2 sets Presenter and 0 clears it: flags 3 (Right2 and AudioOn) become 7 and go back
// to 3. A data state of 1 changes neither flags nor order.
void PresentListView::slot_hostNotifySignal(DWORD userId) {
    PresenterItem* item = d->findItemByUserId(userId);
    if (!item) {
        qDebug() << "slot_hostNotifySignal, item not found of " << userId;
        return;
    }
    IUserManager* users = panels::userManager(d->room);
    RoomUserInfo user;
    if (users) users->GetUser(userId, user);
    if (user.Right != 2) return;
    if (user.DataState == 0) {
        item->removeUserType(PresenterItem::Presenter);
        d->sort();
    } else if (user.DataState == 2) {
        item->appendUserType(PresenterItem::Presenter);
        d->sort();
    }
}
