/*
 * Answers the meeting window's requests by building settings dialogs and device windows or by
 * forwarding to T5ZoomDemo's static functions. Dialogs opened here share one path,
 * createSettingsDialogAt(), which prepares the pages before it selects one. The create methods
 * hand a new object to the caller, while runSettingsDialog() keeps and destroys its own.
 */
#include "ui/settings/SettingsMeetingHooks.h"

#include <memory>

#include "ui/meeting/PanelInterfaces.h"
#include "ui/settings/CAudioSettingDialog.h"
#include "ui/settings/SystemSettingUI.h"
#include "ui/settings/T5MeetingUI.h"
#include "app/windows/SettingsWindows.h"
#include "ui/settings/T5ZoomDemo.h"

namespace settings {

namespace {

// The device panel as the meeting window sees it; the layout state 0 is the normal layout (1)
// and 1 the tiled one (2).
class T5MeetingPanel final : public T5MeetingUI, public IT5MeetingPanel {
public:
    T5MeetingPanel(T5DeviceSeams& seams, QWidget* parent) : T5MeetingUI(seams, parent) {}
    QWidget* widget() override { return this; }
    // Both bases declare these functions, so the calls name T5MeetingUI; unqualified, they would
    // call themselves without end.
    void setLabelDeviceName(const QString& name) override { T5MeetingUI::setLabelDeviceName(name); }
    void setLabelDeviceIp(const QString& ip) override { T5MeetingUI::setLabelDeviceIp(ip); }
    void videoLayoutChange(int mode) override { T5MeetingUI::videoLayoutChange(mode); }
    void setLayoutState(int state) override { T5MeetingUI::videoLayoutChange(state + 1); }
};

}  // namespace

MadePanel MeetingHooks::createPanel(Panel panel) {
    // Calling an empty std::function throws, hence the check; an empty MadePanel stands for no
    // panel.
    return panels ? panels(panel) : MadePanel();
}

void MeetingHooks::runSettingsDialog(int page) {
    std::unique_ptr<QDialog> dialog(createSettingsDialogAt(page));
    dialog->exec();
}

QDialog* MeetingHooks::createMeetingSettingsDialog() {
    return createSettingsDialogAt(0);
}

// `page` is a SettingPage value, not a row number. init() must come first, because it fills the
// table setStackIndex() looks in; a page missing there leaves the first one selected.
QDialog* MeetingHooks::createSettingsDialogAt(int page) {
    auto* dialog = new SystemSettingUI;
    dialog->init(true);
    if (page != 0) dialog->setStackIndex(SystemSettingUI::SettingPage(page));
    return dialog;
}

IT5MeetingPanel* MeetingHooks::createT5MeetingPanel(QWidget* parent) {
    return new T5MeetingPanel(seams_, parent);
}

void MeetingHooks::deviceVideoParam(int* x, int* y, int* zoom, QString* resolution) {
    T5ZoomDemo::getVideoParam(x, y, zoom, resolution);
}

QWidget* MeetingHooks::createAudioTestDialog() {
    return new CAudioSettingDialog(nullptr);
}

void MeetingHooks::runT5StartMeetingUI(IT5StartMeetingUI* chooser, bool computerOnly) {
    // A null chooser is ignored here and counts as not changed in t5ChooserChangedToPC().
    if (chooser) chooser->runModal(computerOnly);
}

bool MeetingHooks::t5ChooserChangedToPC(IT5StartMeetingUI* chooser) {
    return chooser && chooser->changeToPC();
}

void MeetingHooks::resetDeviceZoom() {
    T5ZoomDemo::reSetZoom();
}

bool MeetingHooks::deviceZoomIsDefault() {
    // The numbers start at -1, which matches no default, so a value that is not filled in makes
    // the result false.
    int x = -1, y = -1, zoom = -1;
    QString resolution;
    T5ZoomDemo::getVideoParam(&x, &y, &zoom, &resolution);
    return x == 0 && y == 0 && zoom == 100 && resolution == QStringLiteral("1280*720");
}

}  // namespace settings
