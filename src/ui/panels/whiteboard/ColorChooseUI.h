// The annotation bar's pop-up of twelve pen colours. A pick passes the colour's word to the
// current target and emits colorChange_signal with its number. Main thread only.
#pragma once

#include <QWidget>

#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class QPushButton;
class PanelRoom;
class Ui_ColorChooseUI;

class ColorChooseUI : public QWidget, public ITranslator {
    Q_OBJECT

public:
    // The pen goes to the components of `room` (not owned; null for none).
    explicit ColorChooseUI(PanelRoom* room, QWidget* parent = nullptr);
    ~ColorChooseUI() override;

    void setMarkToolType(KV_TOOL_TYPE target);
    KV_TOOL_TYPE markToolType() const { return m_target; }
    // Passes the chosen colour to the target again; nothing while none was chosen.
    void initColor();
    // The chosen colour number, -1 while none was chosen.
    int chosenColor() const { return m_color; }
    // The button of colour `number` (1 ... 12), or null.
    QPushButton* colorButton(int number) const;
    void retranslate() override;

signals:
    void colorChange_signal(int number);

public slots:
    void onColorBtn_1_clicked();
    void onColorBtn_2_clicked();
    void onColorBtn_3_clicked();
    void onColorBtn_4_clicked();
    void onColorBtn_5_clicked();
    void onColorBtn_6_clicked();
    void onColorBtn_7_clicked();
    void onColorBtn_8_clicked();
    void onColorBtn_9_clicked();
    void onColorBtn_10_clicked();
    void onColorBtn_11_clicked();
    void onColorBtn_12_clicked();
    void onColorChanged(int number);

protected:
    void changeEvent(QEvent* event) override;

private:
    void pick(int number);

    Ui_ColorChooseUI* ui;
    PanelRoom* m_room;
    KV_TOOL_TYPE m_target;
    int m_color = -1;
};
