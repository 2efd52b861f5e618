// One row of the my-devices list: picture, editable name, id and state of one registered
// meeting-room device, with "编辑" and "删除" in its context menu; and the state texts.
// Main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

#include "t5/T5BizService.h"
#include "t5/T5DeviceInfo.h"
#include "uikit/FilterListCell.h"
#include "uikit/ITranslator.h"

class EditableLabel;
class KVLabel;
class T5ListCellPrivate;

namespace T5 {
// "在线" for 1 and 2, "忙碌" for 3, "离线" for 0, "异常" for anything else.
QString stateString(T5::Base::T5StateType state);
}  // namespace T5

class T5ListCell : public FilterListCell, public ITranslator {
    Q_OBJECT

public:
    explicit T5ListCell(QWidget* parent = nullptr);
    ~T5ListCell() override;

    void init(const T5::T5DeviceInfo& info);
    void updateState(T5::Base::T5StateType state);
    uint64_t t5id() const;
    KVLabel* getT5ListCell_stateLbl() const { return state_; }
    EditableLabel* nameEditor() const { return name_; }
    QString savedName() const;
    QString getFilterValue() const override { return QString(); }
    // The server's answer to a rename of this row's device.
    void deviceNameSeted(bool success);
    void retranslate() override;

    // The most UTF-8 bytes a device name may take.
    static constexpr int kNameMaxBytes = 24;

public slots:
    void onNameEdited(const QString& text);
    void onEditTriggered();
    void onDeleteTriggered();
    void onMenuShow(QPoint pos);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class T5ListCellPrivate;
    EditableLabel* name_;
    KVLabel* idCaption_;
    KVLabel* id_;
    KVLabel* state_;
    std::shared_ptr<T5ListCellPrivate> d;
};
