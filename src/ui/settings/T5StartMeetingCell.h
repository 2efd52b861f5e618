// One row of the device chooser: this computer (kind 0) or one of the user's free meeting-room
// devices (kind 1), with a picture, the name, the id and a check mark. Main thread only.
#pragma once

#include <QWidget>

#include <cstdint>

#include "t5/T5DeviceInfo.h"
#include "uikit/ITranslator.h"

class QLabel;

class T5StartMeetingCell : public QWidget, public ITranslator {
    Q_OBJECT

public:
    explicit T5StartMeetingCell(QWidget* parent = nullptr);

    void setPCDevice();
    void setT5Device(T5::T5DeviceInfo info);
    void showCheckImage(bool show);
    bool checkImageShown() const;
    // The device's id at full width; 0 for the computer row.
    uint64_t getDeiveID() const { return info_.t5id; }
    int kind() const { return kind_; }
    void retranslate() override;

    // The widest a device name is shown before it is elided, in pixels.
    static constexpr int kNameWidthPx = 100;

protected:
    void changeEvent(QEvent* event) override;

private:
    void renderTexts();

    QLabel* picture_;
    QLabel* name_;
    QLabel* id_;
    QLabel* check_;
    T5::T5DeviceInfo info_;
    int kind_ = 0;
};
