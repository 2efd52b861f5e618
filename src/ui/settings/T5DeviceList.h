// The list of the user's registered meeting-room devices on the my-devices page: one
// T5ListCell per device, in the order of the local device table (newest first), rebuilt from
// every device lookup answer and updated by state pushes and renames. Main thread only.
#pragma once

#include <QMap>
#include <QVector>

#include <cstdint>
#include <memory>

#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "uikit/FilterListWidget.h"

// The device client's signals name the record unqualified.
using T5::T5DeviceInfo;

class T5ListCell;
class T5DeviceListPrivate;

class T5DeviceList : public FilterListWidget {
    Q_OBJECT

public:
    explicit T5DeviceList(QWidget* parent = nullptr);
    ~T5DeviceList() override;

    QMap<uint64_t, T5ListCell*> getMapT5Cell() const;
    // The rows in list order.
    QVector<T5ListCell*> cells() const;
    QString emptyTips() const override;

signals:
    // A refresh ended: rows filled, or the refresh did not run.
    void sig_finishLoad();

public slots:
    void refresh();
    void slot_localT5Device(QVector<T5DeviceInfo> t5DeviceInfos);
    void slot_deviceNameSeted(uint64_t t5id, bool success);
    void slot_t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type);
    void slot_t5DeviceDeleted(uint64_t id);

private:
    void removeAll();
    std::shared_ptr<T5DeviceListPrivate> d;
};
