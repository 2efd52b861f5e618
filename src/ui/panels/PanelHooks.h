// The meeting window's hooks for the panels of this library: the panels are built here, each
// handed the room it shows; every other call goes to the hooks these are chained to (none:
// nothing is done). Main thread only.
#pragma once

#include <QPointer>

#include "ui/meeting/MeetingWindowHooks.h"

class CMultiWBUI;
class PanelRoom;

class PanelHooks : public MeetingWindowHooks {
public:
    // `room` (not owned) is what every panel built here is handed; `next` (not owned) gets what
    // these hooks do not build.
    explicit PanelHooks(PanelRoom& room, MeetingWindowHooks* next = nullptr);
    ~PanelHooks() override;

    MadePanel createPanel(Panel panel) override;
    void runSettingsDialog(int page) override;
    void resetDeviceZoom() override;
    bool deviceZoomIsDefault() override;
    IChatPushButton* createChatButton(QWidget* parent) override;
    QDialog* createMeetingSettingsDialog() override;
    QDialog* createSettingsDialogAt(int page) override;
    QWidget* createAudioTestDialog() override;
    IT5MeetingPanel* createT5MeetingPanel(QWidget* parent) override;
    IMarkToolBar* createMarkToolBar() override;
    void initWhiteBoardView(QWidget* view) override;

    ITabWhiteBoardForm* createTabWhiteBoardForm() override;
    void runT5StartMeetingUI(IT5StartMeetingUI* chooser, bool computerOnly) override;
    bool t5ChooserChangedToPC(IT5StartMeetingUI* chooser) override;
    void deviceVideoParam(int* x, int* y, int* zoom, QString* resolution) override;

private:
    PanelRoom& room_;
    MeetingWindowHooks* next_;
    // The whiteboard's container view made last, which the meeting window holds.
    QPointer<CMultiWBUI> board_;
};
