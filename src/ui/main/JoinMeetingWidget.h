// The page that joins a meeting by its eight-digit number under a chosen name; used in the
// welcome window and alone in the join dialog. Main thread only.
#pragma once

#include <memory>

#include "app/hub/HubRecords.h"
#include "ui/main/IWelcomeWidget.h"
#include "uikit/ITranslator.h"

namespace Ui {
class JoinMeetingWidget;
}
class JoinMeetingWidgetPrivate;

class JoinMeetingWidget : public IWelcomeWidget, public ITranslator {
    Q_OBJECT

public:
    explicit JoinMeetingWidget(QWidget* parent = nullptr);
    ~JoinMeetingWidget() override;

    bool init() override;
    void active() override;
    void onEnterKey() override;
    QVector<QAbstractButton*> buttonsNotBeTitle() override;
    void retranslate() override;
    void setBackVisible(bool visible);

public slots:
    void slot_meeting_joinResponse(MeetingResponse response);
    void OnUsernameChanged(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    friend class JoinMeetingWidgetPrivate;
    Ui::JoinMeetingWidget* ui;
    std::shared_ptr<JoinMeetingWidgetPrivate> d;
};
