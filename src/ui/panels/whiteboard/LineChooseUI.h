// The annotation bar's pop-up of six line widths and five line styles. A pick passes the
// width N, or the style N - 1, to the current target and moves the check mark; the pop-up
// stays open. Main thread only.
#pragma once

#include <QWidget>

#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class QLabel;
class QPushButton;
class PanelRoom;
class Ui_LineChooseUI;

class LineChooseUI : public QWidget, public ITranslator {
    Q_OBJECT

public:
    // The pen goes to the components of `room` (not owned; null for none).
    explicit LineChooseUI(PanelRoom* room, QWidget* parent = nullptr);
    ~LineChooseUI() override;

    void setMarkToolType(KV_TOOL_TYPE target);
    KV_TOOL_TYPE markToolType() const { return m_target; }
    // Passes the chosen width, then the chosen style, to the target again; a value never
    // chosen is left out.
    void initLine();
    // The chosen width, 0 while none was chosen.
    int chosenWidth() const { return m_width; }
    // The chosen style value, 255 while none was chosen.
    int chosenStyle() const { return m_style; }
    // Width buttons and markers 1 ... 6, style buttons and markers 1 ... 5; null outside.
    QPushButton* widthButton(int n) const;
    QPushButton* styleButton(int n) const;
    QLabel* widthMarker(int n) const;
    QLabel* styleMarker(int n) const;
    void retranslate() override;

public slots:
    void on_widthBtn_1_clicked();
    void on_widthBtn_2_clicked();
    void on_widthBtn_3_clicked();
    void on_widthBtn_4_clicked();
    void on_widthBtn_5_clicked();
    void on_widthBtn_6_clicked();
    void on_styleBtn_1_clicked();
    void on_styleBtn_2_clicked();
    void on_styleBtn_3_clicked();
    void on_styleBtn_4_clicked();
    void on_styleBtn_5_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void pickWidth(int n);
    void pickStyle(int n);

    Ui_LineChooseUI* ui;
    PanelRoom* m_room;
    KV_TOOL_TYPE m_target;
    int m_width = 0;
    int m_style = 255;
};
