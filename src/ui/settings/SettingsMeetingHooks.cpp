#include "ui/settings/SettingsMeetingHooks.h"

#include "ui/settings/CAudioSettingDialog.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/T5ZoomDemo.h"

namespace settings {

QWidget* MeetingHooks::createPanel(Panel panel) {
    return panels ? panels(panel) : nullptr;
}

void MeetingHooks::runSettingsDialog(int page) {
    SystemSettingUI dialog;
    dialog.init(true);
    if (page != 0) dialog.setStackIndex(SystemSettingUI::SettingPage(page));
    dialog.exec();
}

QWidget* MeetingHooks::createAudioTestDialog() {
    return new CAudioSettingDialog(nullptr);
}

void MeetingHooks::resetDeviceZoom() {
    T5ZoomDemo::reSetZoom();
}

bool MeetingHooks::deviceZoomIsDefault() {
    int x = -1, y = -1, zoom = -1;
    QString resolution;
    T5ZoomDemo::getVideoParam(&x, &y, &zoom, &resolution);
    return x == 0 && y == 0 && zoom == 100 && resolution == QStringLiteral("1280*720");
}

}  // namespace settings
