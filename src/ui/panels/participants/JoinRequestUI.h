// The host's dialog of the users knocking at the locked room: one check-box row each, in id
// order, select all, and admit / refuse of the checked ones. Closing it with knocks pending
// asks whether all of them are refused. Built by PanelHooks for the meeting manager. Main
// thread.
#pragma once

#include <QMap>
#include <QWidget>

#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class PanelRoom;
class QCheckBox;
class QSpacerItem;
class QVBoxLayout;
class Ui_JoinRequestUI;

class JoinRequestUI : public QWidget, public ITranslator, public IJoinRequestUI {
    Q_OBJECT

public:
    // Names are cut to this many UTF-8 bytes.
    static constexpr int kMaxNameBytes = 1023;

    // The answers go to `room` (not owned; null for none).
    explicit JoinRequestUI(PanelRoom* room, QWidget* parent = nullptr);
    ~JoinRequestUI() override;

    void AddUser(unsigned int userId, const wchar_t* name) override;
    void DelUser(unsigned int userId) override;
    // The title bar's close: asks, then refuses every listed user.
    void CloseWidget();
    void retranslate() override;

    QCheckBox* row(unsigned int userId) const;
    QList<unsigned int> knocking() const;
    QCheckBox* selectAllBox() const;

public slots:
    void BtnAgreeClicked();
    void BtnRefuseClicked();
    void BtnSelectAllClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void answer(signed char allow);
    void refuseAll();
    void removeRow(QCheckBox* box);

    Ui_JoinRequestUI* ui;
    PanelRoom* m_room;
    QMap<unsigned int, QCheckBox*> m_users;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QSpacerItem* m_spacer = nullptr;
};
