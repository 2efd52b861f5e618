// The my-devices page, a modal dialog that the main window creates once as its child and runs
// from its device button and the tray. So far the page's frame: its title bar, whose close
// button hides it (which ends the modal run), and the signal that tells the main window and
// the tray while it is shown; the device list comes later. Main thread only.
#pragma once

#include "ui/common/ITranslator.h"
#include "ui/common/kvWidget.h"
#include "ui/main/MainWindowHooks.h"

class KvTitleBar;

class MineT5 : public kvWidget, public IMineT5, public ITranslator {
    Q_OBJECT

public:
    explicit MineT5(QWidget* parent = nullptr);
    ~MineT5() override;

    QWidget* widget() override { return this; }
    // Does nothing.
    void init() override;
    int exec() override { return kvWidget::exec(); }
    void retranslate() override;

protected:
    // KVSignaler::sig_t5DeviceShowed(true) while shown, (false) once hidden.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    KvTitleBar* title_;
};
