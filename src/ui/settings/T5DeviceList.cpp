/*
 * Rebuilds the device rows by joining the user's local device table with the answer to a lookup,
 * and hands later pushes to the row concerned. refresh() only starts a lookup;
 * slot_localT5Device() fills the list when the answer arrives. The private map from full 64-bit id
 * to cell is what rename and state signals are matched against, so it has to change together with
 * the rows.
 */
#include "ui/settings/T5DeviceList.h"

#include "app/hub/KVSignaler.h"
#include "app/hub/KVSignalerGuard.h"
#include "app/shell/GuiCommon.h"
#include "t5/TblT5Device.h"
#include "ui/settings/T5ListCell.h"
#include "uikit/KVToast.h"

class T5DeviceListPrivate {
public:
    KVSignalerGuard guard;
    QMap<uint64_t, T5ListCell*> cells;
};

T5DeviceList::T5DeviceList(QWidget* parent)
    : FilterListWidget(parent), d(std::make_shared<T5DeviceListPrivate>()) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    T5::T5BizService* service = T5::T5BizService::instance();
    KVSignaler* hub = KVSignaler::instance();
    // The leading 2 and 1 are what Qt's SIGNAL and SLOT macros prepend. Signatures are matched as
    // text at run time, so renaming a slot or respelling a parameter type still compiles but loses
    // the connection.
    d->guard.append(service, "2signal_localT5Device(QVector<T5DeviceInfo>)", this,
                    "1slot_localT5Device(QVector<T5DeviceInfo>)");
    d->guard.append(service, "2signal_deviceNameSeted(uint64_t,bool)", this,
                    "1slot_deviceNameSeted(uint64_t,bool)");
    d->guard.append(hub, "2sig_t5StateChanged(uint64_t,T5::Base::T5StateType)", this,
                    "1slot_t5StateChanged(uint64_t,T5::Base::T5StateType)");
    d->guard.append(hub, "2sig_t5DeviceDeleted(uint64_t)", this, "1slot_t5DeviceDeleted(uint64_t)");
}

T5DeviceList::~T5DeviceList() = default;

QMap<uint64_t, T5ListCell*> T5DeviceList::getMapT5Cell() const {
    return d->cells;
}

QVector<T5ListCell*> T5DeviceList::cells() const {
    QVector<T5ListCell*> out;
    for (int i = 0; i < count(); ++i)
        if (auto* cell = qobject_cast<T5ListCell*>(itemWidget(item(i)))) out.push_back(cell);
    return out;
}

QString T5DeviceList::emptyTips() const {
    return tr("暂无设备");
}

void T5DeviceList::removeAll() {
    // The map holds bare pointers to the cells shown in the rows, so both are emptied together.
    clear();
    d->cells.clear();
}

void T5DeviceList::refresh() {
    T5::T5BizService* service = T5::T5BizService::instance();
    // Without a connection the present rows stay; the finish signal is still sent, so a waiting
    // page learns that the refresh is over.
    if (!service->isT5Connected()) {
        emit sig_finishLoad();
        KVToast::instance()->showInWidget(this, tr("连接服务器失败,请稍后重试"), 1500);
        return;
    }
    if (!service->getLocalT5Devices()) {
        emit sig_finishLoad();
        removeAll();
        checkEmptyTips();
    }
}

void T5DeviceList::slot_localT5Device(QVector<T5DeviceInfo> t5DeviceInfos) {
    removeAll();
    QVector<T5::T5DeviceTblInfo> rows;
    T5::TblT5Device::instance()->getDevicesOf(GuiCommon::getCurUserName(), rows, false);
    for (const T5::T5DeviceTblInfo& row : rows) {
        // The table keeps 32 bits of an id; the relay's ids are compared on those bits only
        // here, and at full width everywhere after.
        const uint32_t stored = uint32_t(row.t5id);
        // Rows follow the table's order, and a device missing from either side gets none. A stored
        // id of 5 matches a relay id of 0x100000005, whose low 32 bits are 5; the map key is then
        // the full relay id.
        for (const T5::T5DeviceInfo& info : t5DeviceInfos) {
            if (uint32_t(info.t5id) != stored) continue;
            // A second table row leading to the same device adds no second cell.
            if (d->cells.contains(info.t5id)) break;
            auto* cell = new T5ListCell(this);
            cell->init(info);
            addCell(cell);
            d->cells.insert(info.t5id, cell);
            break;
        }
    }
    checkEmptyTips();
    emit sig_finishLoad();
}

void T5DeviceList::slot_deviceNameSeted(uint64_t t5id, bool success) {
    for (auto it = d->cells.constBegin(); it != d->cells.constEnd(); ++it)
        if (it.key() == t5id) it.value()->deviceNameSeted(success);
}

void T5DeviceList::slot_t5StateChanged(uint64_t t5Id, T5::Base::T5StateType type) {
    for (auto it = d->cells.constBegin(); it != d->cells.constEnd(); ++it)
        if (it.key() == t5Id) it.value()->updateState(type);
}

// Drops only the map entry. T5ListCell emits cellDeleted for the row itself just before the hub
// signal that leads here.
void T5DeviceList::slot_t5DeviceDeleted(uint64_t id) {
    d->cells.remove(id);
}
