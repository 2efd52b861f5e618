// The video page of the settings dialog, in one of two modes chosen at each showing. On this
// computer: camera, capture resolution and video input with a live preview of capture channel
// 0; OK writes the camera's settings and applies them. In a meeting run on a meeting-room
// device: the device camera's resolutions and the zoom window picker; OK sends the changed
// ones to the device. Main thread only; preview frames arrive on the render thread into the
// frame store and are painted from a copy.
#pragma once

#include <QWidget>

#include <cstdint>

#include "ui/settings/ISystemSetingPage.h"
#include "uikit/ITranslator.h"

class CVideoSettingWidgetPrivate;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class T5ZoomDemo;

class CVideoSettingWidget : public QWidget, public ISystemSetingPage, public ITranslator {
    Q_OBJECT

public:
    enum VideoType { Normal = 0 };
    // The frame store key of the preview; never a user id.
    static const uint32_t g_videoSettingRenderId;

    explicit CVideoSettingWidget(VideoType type, QWidget* parent = nullptr);
    ~CVideoSettingWidget() override;

    void retranslate() override;
    void active() override;
    void change() override {}
    void reset() override {}
    bool init() override;
    bool isSmipleSave() const override;
    bool simpleSave() override;
    bool isNeedSaveChangeDatas() const override { return true; }
    bool saveChangedData(int controlId) override;
    void doBeforeSaveChangeDatas() override;

    QComboBox* cameraBox() const;
    QComboBox* sizeBox() const;
    QComboBox* inputBox() const;
    QLabel* displayLabel() const;
    QWidget* zoomContainer() const;
    T5ZoomDemo* zoomPicker() const;
    QSlider* zoomSlider() const;
    QPushButton* zoomOutButton() const;
    QPushButton* zoomInButton() const;
    int zoomStep() const;
    uint32_t renderId() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class CVideoSettingWidgetPrivate;
    CVideoSettingWidgetPrivate* d;
};
