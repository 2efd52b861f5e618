// What the meeting window asks of this library: the settings dialog opened from a meeting and
// the device camera's stored zoom state. The panels belong to other libraries, which the
// program reaches through `panels`; without it no panel is made. Main thread only.
#pragma once

#include <functional>

#include "ui/meeting/MeetingWindowHooks.h"

struct T5DeviceSeams;

namespace settings {

class MeetingHooks : public MeetingWindowHooks {
public:
    // The device panel gets `seams` (not owned, outlives the hooks).
    explicit MeetingHooks(T5DeviceSeams& seams) : seams_(seams) {}

    MadePanel createPanel(Panel panel) override;
    // A fresh dialog for use from a meeting, at `page` when it holds it (0 for its first page),
    // run modally and destroyed when it closes.
    void runSettingsDialog(int page) override;
    void resetDeviceZoom() override;
    bool deviceZoomIsDefault() override;
    QDialog* createMeetingSettingsDialog() override;
    QDialog* createSettingsDialogAt(int page) override;
    IT5MeetingPanel* createT5MeetingPanel(QWidget* parent) override;
    void deviceVideoParam(int* x, int* y, int* zoom, QString* resolution) override;
    // The device chooser run from the meeting window's device button.
    void runT5StartMeetingUI(IT5StartMeetingUI* chooser, bool computerOnly) override;
    bool t5ChooserChangedToPC(IT5StartMeetingUI* chooser) override;
    // The meeting window's audio test dialog, hidden, without parent, owned by the caller.
    QWidget* createAudioTestDialog() override;

    std::function<MadePanel(Panel)> panels;

private:
    T5DeviceSeams& seams_;
};

}  // namespace settings
