// One row of the meeting list: the meeting's subject (cut to fit, the whole of it as tool
// tip), the local date with the week day, the time span, the room number and the number of
// participants, with a context menu that starts the meeting, deletes it after a question, or
// copies its number and link. Texts from the service are shown as plain text. Main thread
// only.
#pragma once

#include <memory>

#include "core/records/RoomRecords.h"
#include "uikit/FilterListCell.h"
#include "uikit/ITranslator.h"

class Ui_MeetingCell;
class MeetingCellPrivate;

class MeetingCell : public FilterListCell, public ITranslator {
    Q_OBJECT

public:
    explicit MeetingCell(QWidget* parent = nullptr);
    ~MeetingCell() override;

    // Fills the row from `room`, which the cell keeps for a language change.
    void initData(const RoomInfo& room);
    // The subject as shown: the cut form where it was cut.
    QString getFilterValue() const override;
    void retranslate() override;

    uint32_t roomId() const;
    QString attendUrl() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The subject cut to the room the shown row gives it; nothing while the row is not shown.
    void fitSubject();

    friend class MeetingCellPrivate;
    RoomInfo m_room;
    std::unique_ptr<Ui_MeetingCell> ui;
    std::shared_ptr<MeetingCellPrivate> d;
};
