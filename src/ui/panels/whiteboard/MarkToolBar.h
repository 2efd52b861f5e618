// The annotation tool bar: a small always-on-top window with the drawing tools and the line
// and colour pop-ups. Its choices go to the shared whiteboards (target 0) or to the screen
// annotation (target 1), whichever the meeting window showed it for; before the first
// showWidget it passes nothing on. Main thread only.
#pragma once

#include <QWidget>

#include "app/hub/HubRecords.h"
#include "ui/meeting/PanelInterfaces.h"
#include "uikit/ITranslator.h"

class ColorChooseUI;
class LineChooseUI;
class QPushButton;
class PanelRoom;
class Ui_MarkToolBar;

class MarkToolBar : public QWidget, public ITranslator, public IMarkToolBar {
    Q_OBJECT

public:
    // The pen goes to the components of `room` (not owned; null for none).
    explicit MarkToolBar(PanelRoom* room, QWidget* parent = nullptr);
    ~MarkToolBar() override;

    // IMarkToolBar.
    QWidget* widget() override { return this; }
    void showWidget(KV_TOOL_TYPE target) override;
    void hideWidget() override;
    void init() override;
    void enableDragBtn(bool enable) override;
    // Tool clicks are handed to the tab window's markTool_changed(unsigned int) from now on.
    void setWBForm(ITabWhiteBoardForm* form) override;

    LineChooseUI* getLineChooseUI() const { return m_pLineChoose; }
    ColorChooseUI* getColorChooseUI() const { return m_pColorChoose; }
    KV_TOOL_TYPE markToolType() const { return m_target; }
    // The code of the current tool (7, the pen, at first).
    PN_UINT32 currentTool() const { return m_tool; }
    // A button of the bar by object name ("penBtn", "colorBtn", ...), or null.
    QPushButton* button(const QString& name) const;

    void resetStyle();
    void retranslate() override;

signals:
    void on_markTool_clicked(PN_UINT32 tool);

public slots:
    void on_penTyle_Changed(PN_UINT32 tool);
    void on_penColor_Changed(int number);
    void on_dragBtn_clicked();
    void on_penBtn_clicked();
    void on_highlighterBtn_clicked();
    void on_selectBtn_clicked();
    void on_eraserBtn_clicked();
    void on_lineBtn_clicked();
    void on_colorBtn_clicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void toolClicked(PN_UINT32 code, QPushButton* button);
    void popUnder(QWidget* chooser);

    Ui_MarkToolBar* ui;
    PanelRoom* m_room;
    ITabWhiteBoardForm* m_pWBForm = nullptr;
    QMetaObject::Connection m_wbFormConnection;
    KV_TOOL_TYPE m_target;
    PN_UINT32 m_tool = 7;
    LineChooseUI* m_pLineChoose = nullptr;
    ColorChooseUI* m_pColorChoose = nullptr;
};
