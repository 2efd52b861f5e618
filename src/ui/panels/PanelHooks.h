// The meeting window's hooks for the panels of this library: the participants panel is built
// here, every other panel and call goes to the hooks it is chained to (none: nothing is done).
// The panels reach the meeting manager through the source given here. Main thread only.
#pragma once

#include <functional>

#include "ui/meeting/MeetingWindowHooks.h"

class CMeetingManager;

class PanelHooks : public MeetingWindowHooks {
public:
    // `manager` names the running meeting manager, or null; `next` (not owned) gets what
    // these hooks do not build.
    explicit PanelHooks(std::function<CMeetingManager*()> manager, MeetingWindowHooks* next = nullptr);
    ~PanelHooks() override;

    QWidget* createPanel(Panel panel) override;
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

    // The meeting manager of the installed panel hooks, or null.
    static CMeetingManager* meetingManager();

private:
    std::function<CMeetingManager*()> manager_;
    MeetingWindowHooks* next_;
};
