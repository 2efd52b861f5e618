// The join dialog used after sign-in: the welcome frame with the join page alone, without back
// and minimise buttons. It closes when a meeting begins. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/windows/MainWindows.h"
#include "ui/main/WelcomeBaseDlg.h"

class JoinMeetingDialogPrivate;
class JoinMeetingWidget;

class JoinMeetingDialog : public WelcomeBaseDlg, public IJoinMeetingDialog {
    Q_OBJECT

public:
    explicit JoinMeetingDialog(QWidget* parent = nullptr);
    ~JoinMeetingDialog() override;

    JoinMeetingWidget* page() const;

    // IJoinMeetingDialog
    QWidget* widget() override { return this; }
    void init() override;
    void activeShow() override { WelcomeBaseDlg::activeShow(); }
    void close() override { WelcomeBaseDlg::close(); }
    void setCloseFunc(std::function<void()> func) override { WelcomeBaseDlg::setCloseFunc(std::move(func)); }

    void uninit() override;
    void onEnterKey() override;

public slots:
    void slot_meeting_begin();

private:
    std::shared_ptr<JoinMeetingDialogPrivate> d;
};
