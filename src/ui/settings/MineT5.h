// The my-devices page "我的设备", a modal dialog that the main window creates once as its
// child and runs from its device button and the tray: the list of the user's registered
// meeting-room devices, with add and refresh buttons and a banner that opens the product site.
// Main thread only.
#pragma once

#include "ui/main/MainWindowHooks.h"
#include "uikit/ITranslator.h"
#include "uikit/kvWidget.h"

class KvTitleBar;
class KVLabel;
class KVLoadingWidget;
class QPushButton;
class T5DeviceList;
struct T5DeviceSeams;

class MineT5 : public kvWidget, public IMineT5, public ITranslator {
    Q_OBJECT

public:
    // `seams` (not owned) outlives the window.
    explicit MineT5(T5DeviceSeams& seams, QWidget* parent = nullptr);
    ~MineT5() override;

    QWidget* widget() override { return this; }
    // Does nothing.
    void init() override;
    int exec() override { return kvWidget::exec(); }
    void retranslate() override;

    T5DeviceList* deviceList() const { return list_; }
    KVLoadingWidget* loading() const { return loading_; }
    // The product site the banner opens.
    QString siteUrl() const;

public slots:
    void onAddClicked();
    void onRefreshClicked();

protected:
    // KVSignaler::sig_t5DeviceShowed and sig_systemTrayMenuShow while shown; every showing
    // refreshes the list.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    T5DeviceSeams& seams_;
    KvTitleBar* title_;
    KVLabel* banner_;
    T5DeviceList* list_;
    QPushButton* add_;
    QPushButton* refresh_;
    KVLoadingWidget* loading_;
};
