// The participant list of the participants panel: one row per participant the meeting manager
// announced, a PresenterItem in the model with a PresentCell over it, kept in the items' order.
// Changes that can move a row coalesce into one sort 500 ms after the first. Main thread only.
#pragma once

#include <QListView>
#include <QSharedPointer>

#include "app/hub/HubRecords.h"
#include "core/records/RoomRecords.h"

class PanelRoom;
class PresentCell;
class PresentListViewPrivate;
class QStandardItemModel;

class PresentListView : public QListView {
    Q_OBJECT

public:
    // The rows follow the notices of `room` (not owned; null for none).
    explicit PresentListView(PanelRoom* room, QWidget* parent = nullptr);
    ~PresentListView() override;

    // The number of listed participants.
    int presenterCount() const;
    // The row widgets in the model's order.
    QList<PresentCell*> cells() const;
    PresentCell* cellOf(unsigned int userId) const;
    QStandardItemModel* listModel() const;

signals:
    // After each deferred sort.
    void sorted();

public slots:
    void slot_userEnter(RoomUserInfo& user);
    void slot_userLeave(DWORD userId);
    void slot_userOnline(RoomUserInfo& user);
    void slot_userAudioState(DWORD userId, BYTE state);
    void slot_userVideoState(DWORD userId, BYTE state, BYTE channel);
    void slot_userDataState(DWORD userId, BYTE state);
    void slot_hostNotifySignal(DWORD userId);

private:
    friend class PresentListViewPrivate;
    QSharedPointer<PresentListViewPrivate> d;
};
