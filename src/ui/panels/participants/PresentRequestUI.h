// The host's dialog of presenter requests: one radio row per participant who applies, in id
// order, and agree / refuse, which answer the selected applicant with data state 2 or 0. Fed
// by the meeting window while the local user is the host. Main thread.
#pragma once

#include <QMap>
#include <QWidget>

#include "app/hub/HubRecords.h"
#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class PanelRoom;
class QRadioButton;
class QSpacerItem;
class QVBoxLayout;
class Ui_PresentRequestUI;

class PresentRequestUI : public QWidget, public ITranslator, public IPresentRequestUI {
    Q_OBJECT

public:
    // `room` (not owned) is the meeting answered in; null for none.
    explicit PresentRequestUI(PanelRoom* room, QWidget* parent = nullptr);
    ~PresentRequestUI() override;

    void OnUserDataState(unsigned int userId, unsigned char state) override;
    void AddUser(unsigned int userId);
    void DelUser(unsigned int userId);
    void retranslate() override;

    // The row of an applicant, or null.
    QRadioButton* row(unsigned int userId) const;
    QList<unsigned int> applicants() const;
    // The row text for `name`: whole below 160 px in 12-point Arial, else cut to 146 px + "...".
    static QString rowText(const QString& name);

public slots:
    void BtnAgreeClicked();
    void BtnRefuseClicked();
    void onUserLeave(DWORD userId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answer(unsigned char state);

    Ui_PresentRequestUI* ui;
    PanelRoom* m_room;
    QMap<unsigned int, QRadioButton*> m_users;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QSpacerItem* m_spacer = nullptr;
};
