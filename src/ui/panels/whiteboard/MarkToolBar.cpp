/*
 * Lays out the bar, paints its buttons through style sheets and turns clicks into pen changes. A
 * click on a tool button runs through toolClicked, which sends the code to the current target and
 * emits on_markTool_clicked; that signal updates m_tool and informs the whiteboard form, if one is
 * set. The line and colour buttons open separate pop-up windows that send their own values. The
 * bar and both pop-ups must hold the same target, which showWidget sees to; init then sends the
 * remembered choices there.
 */
#include "ui/panels/whiteboard/MarkToolBar.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QPushButton>

#include "platform/qt/WindowFlags.h"
#include "ui/panels/whiteboard/ColorChooseUI.h"
#include "ui/panels/whiteboard/LineChooseUI.h"
#include "ui/panels/whiteboard/MarkToolTarget.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvMovable.h"

// Pointers to the bar's child widgets, which Qt's parent chain owns. The object names given here
// are what the slots, the style sheets and button() look for.
class Ui_MarkToolBar {
public:
    QWidget* container;
    KvMovable* toolWidget;
    QPushButton* dragBtn;
    QPushButton* penBtn;
    QPushButton* highlighterBtn;
    QPushButton* selectBtn;
    QPushButton* eraserBtn;
    QPushButton* lineBtn;
    KVPushButton* colorBtn;

    void setupUi(QWidget* bar) {
        bar->setObjectName(QStringLiteral("MarkToolBar"));
        bar->resize(275, 50);
        container = new QWidget(bar);
        container->setObjectName(QStringLiteral("container"));
        container->setGeometry(0, 0, 275, 50);
        toolWidget = new KvMovable(container);
        toolWidget->setObjectName(QStringLiteral("toolWidget"));
        toolWidget->setGeometry(0, 0, 280, 50);
        dragBtn = place(new QPushButton(toolWidget), QStringLiteral("dragBtn"), 0);
        penBtn = place(new QPushButton(toolWidget), QStringLiteral("penBtn"), 35);
        highlighterBtn = place(new QPushButton(toolWidget), QStringLiteral("highlighterBtn"), 75);
        selectBtn = place(new QPushButton(toolWidget), QStringLiteral("selectBtn"), 115);
        eraserBtn = place(new QPushButton(toolWidget), QStringLiteral("eraserBtn"), 155);
        lineBtn = place(new QPushButton(toolWidget), QStringLiteral("lineBtn"), 195);
        colorBtn = place(new KVPushButton(toolWidget), QStringLiteral("colorBtn"), 235);
        retranslateUi(bar);
    }

    void retranslateUi(QWidget* bar) {
        bar->setWindowTitle(QString());
        dragBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "拖动"));
        penBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "手写笔"));
        highlighterBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "荧光笔"));
        selectBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "选择"));
        eraserBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "橡皮擦"));
        lineBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "线条"));
        colorBtn->setToolTip(QCoreApplication::translate("MarkToolBar", "颜色"));
    }

private:
    // Returns the button's own type, so colorBtn stays a KVPushButton and keeps setState. With y =
    // 10 and a height of 30, a button is centred in the bar's 50 pixels.
    template <class B>
    B* place(B* button, const QString& name, int x) {
        button->setObjectName(name);
        button->setGeometry(x, 10, 30, 30);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    }
};

namespace {

// The three-image sheet of a tool button; `selected` keeps the pressed image while idle.
QString toolSheet(const QString& button, const QString& image, bool selected) {
    // The first arg call fills %1 and leaves %2 for the state: image "Pen" with "Sel" gives
    // MarkToolBar_PenSel.png.
    const QString base = QStringLiteral(":/mark/image/mark/MarkToolBar_%1%2.png").arg(image);
    // The pressed rule comes after the hover rule because, of rules that weigh the same, the last
    // one wins, and a pressed button is usually hovered too.
    QString sheet = QStringLiteral(
                        "QPushButton#%1 { border: none; border-image: url(%2); }"
                        "QPushButton#%1:hover { border-image: url(%3); }"
                        "QPushButton#%1:pressed { border-image: url(%4); }")
                        .arg(button, base.arg(selected ? QStringLiteral("Sel") : QStringLiteral("Normal")),
                             base.arg(QStringLiteral("Hot")), base.arg(QStringLiteral("Sel")));
    // Only the drag button has an image for the disabled state, which enableDragBtn can put it in.
    if (button == QLatin1String("dragBtn"))
        sheet +=
            QStringLiteral("QPushButton#dragBtn:disabled { border-image: url(%1); }").arg(base.arg("Hot"));
    return sheet;
}

// Ties a button's object name to the part of its image file names that tells the tools apart.
struct ToolButton {
    const char* name;
    const char* image;
};
// The tools that exclude one another. The line and colour buttons are left out, as they open
// pop-ups and are never shown as selected.
constexpr ToolButton kToolButtons[] = {{"dragBtn", "Drag"},
                                       {"penBtn", "Pen"},
                                       {"highlighterBtn", "Highlighter"},
                                       {"selectBtn", "Select"},
                                       {"eraserBtn", "Eraser"}};

// The bar's black ground and the colour button, whose idle image shows the chosen colour.
QString barSheet() {
    const QString image = QStringLiteral(":/mark/image/mark/MarkToolBar_Color%1.png");
    QString sheet = QStringLiteral(
                        "#MarkToolBar, #container, #toolWidget { background: #000000; }"
                        "KVPushButton#colorBtn { border: none; border-image: url(%1); }")
                        .arg(image.arg(QStringLiteral("Normal")));
    sheet += toolSheet(QStringLiteral("lineBtn"), QStringLiteral("Line"), false);
    // State 3, for example, shows MarkToolBar_ColorNormal3.png. State 0 matches none of these
    // rules, so the plain Normal image above stays.
    for (int n = 1; n <= 12; ++n)
        sheet += QStringLiteral("KVPushButton#colorBtn[state=\"%1\"] { border-image: url(%2); }")
                     .arg(n)
                     .arg(image.arg(QStringLiteral("Normal%1").arg(n)));
    // Has to come after the state rules: they weigh the same as these, so in the reverse order a
    // chosen colour would hide the hover and pressed images.
    sheet += QStringLiteral(
                 "KVPushButton#colorBtn:hover { border-image: url(%1); }"
                 "KVPushButton#colorBtn:pressed { border-image: url(%2); }")
                 .arg(image.arg(QStringLiteral("Hot")), image.arg(QStringLiteral("Sel")));
    return sheet;
}

// Marks one button and leaves the others as they are, so resetStyle must run first to clear the
// previous mark. A button that is not in the table is left unchanged.
void select(QPushButton* button) {
    for (const ToolButton& t : kToolButtons)
        if (button->objectName() == QLatin1String(t.name))
            button->setStyleSheet(toolSheet(button->objectName(), QLatin1String(t.image), true));
}

}  // namespace

MarkToolBar::MarkToolBar(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_MarkToolBar), m_room(room), m_target(marktool::kNoTarget) {
    marktool::initResources();
    ui->setupUi(this);
    // Needs the children made by setupUi, since it ties the on_..._clicked slots to them by object
    // name.
    QMetaObject::connectSlotsByName(this);
    // Presses on the buttons click them; a press between them drags the bar.
    ui->toolWidget->dontMoveButtons();
    for (QPushButton* b : {ui->dragBtn, ui->penBtn, ui->highlighterBtn, ui->selectBtn, ui->eraserBtn,
                           ui->lineBtn, static_cast<QPushButton*>(ui->colorBtn)})
        ui->toolWidget->dontMove(b);
    ui->toolWidget->setMoveBy(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(platform::windowFlags(Qt::Window | Qt::X11BypassWindowManagerHint |
                                         Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));
    setWindowOpacity(0.8);
    // Both choosers are made without a parent, as windows of their own. The destructor therefore
    // deletes them itself, and hiding the bar does not hide them.
    m_pLineChoose = new LineChooseUI(room, nullptr);
    m_pColorChoose = new ColorChooseUI(room, nullptr);
    connect(m_pColorChoose, &ColorChooseUI::colorChange_signal, this, &MarkToolBar::on_penColor_Changed);
    // Connected before setWBForm can add the form. Qt calls slots in the order of connection, so
    // m_tool already holds the new tool when the form hears of it.
    connect(this, &MarkToolBar::on_markTool_clicked, this, &MarkToolBar::on_penTyle_Changed);
    setStyleSheet(barSheet());
    resetStyle();
    // Matches the initial m_tool of 7, the pen, so that the mark and the remembered tool agree
    // before the first click.
    select(ui->penBtn);
    ui->colorBtn->setState(0);
}

MarkToolBar::~MarkToolBar() {
    delete m_pLineChoose;
    delete m_pColorChoose;
    delete ui;
}

// Switches the bar and both choosers together, so that a tool, a width and a colour cannot go to
// different targets. Nothing is sent here; that takes a call of init afterwards.
void MarkToolBar::showWidget(KV_TOOL_TYPE target) {
    m_target = target;
    m_pLineChoose->setMarkToolType(target);
    m_pColorChoose->setMarkToolType(target);
    show();
}

void MarkToolBar::hideWidget() {
    m_pLineChoose->hide();
    m_pColorChoose->hide();
    hide();
}

// Call it after showWidget, as under the starting target nothing would be passed on. The tool is
// sent even if none was clicked, because m_tool starts as the pen; widths, styles and colours go
// out only once chosen.
void MarkToolBar::init() {
    m_pColorChoose->initColor();
    m_pLineChoose->initLine();
    if (m_tool != 0) marktool::setDrawTool(m_room, m_target, m_tool);
}

void MarkToolBar::enableDragBtn(bool enable) {
    ui->dragBtn->setEnabled(enable);
}

// Replaces the form that hears of tool clicks; null leaves none connected. A connection whose
// receiver was destroyed tests false, so the early return does not block a new connection in that
// case.
void MarkToolBar::setWBForm(ITabWhiteBoardForm* form) {
    // The floating share window hands the same tab window over at every share: one
    // connection is enough.
    if (form == m_pWBForm && m_wbFormConnection) return;
    // Without this the former form would go on receiving tool clicks. Disconnecting an empty
    // connection, as on the first call, does nothing.
    disconnect(m_wbFormConnection);
    m_wbFormConnection = {};
    m_pWBForm = form;
    QObject* target = form ? form->widget() : nullptr;
    if (!target) return;
    // The tab window's widget bounds the connection: it ends with the window.
    m_wbFormConnection = connect(this, &MarkToolBar::on_markTool_clicked, target,
                                 [form](PN_UINT32 tool) { form->markTool_changed(tool); });
}

// The search goes through all levels, as the buttons lie below toolWidget. The choosers' buttons
// are not found, since the choosers are not children of the bar.
QPushButton* MarkToolBar::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

void MarkToolBar::resetStyle() {
    for (const ToolButton& t : kToolButtons)
        if (QPushButton* b = button(QLatin1String(t.name)))
            b->setStyleSheet(toolSheet(QLatin1String(t.name), QLatin1String(t.image), false));
}

void MarkToolBar::retranslate() {
    ui->retranslateUi(this);
}

void MarkToolBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Runs within the emit in toolClicked and keeps the tool for init, whether or not a target took
// it.
void MarkToolBar::on_penTyle_Changed(PN_UINT32 tool) {
    m_tool = tool;
}

// Closes the colour pop-up after a pick. The hover rule outranks the state images, so the
// under-mouse mark is cleared to let the chosen colour show at once.
void MarkToolBar::on_penColor_Changed(int number) {
    m_pColorChoose->hide();
    ui->colorBtn->setState(number);
    ui->colorBtn->setAttribute(Qt::WA_UnderMouse, false);
}

// Clicking the eraser while the pen is current sends code 2, sets m_tool to 2 through the signal,
// returns all five tool buttons to their idle images and then marks the eraser. Reversing the last
// two steps would wipe out the new mark.
void MarkToolBar::toolClicked(PN_UINT32 code, QPushButton* button) {
    marktool::setDrawTool(m_room, m_target, code);
    emit on_markTool_clicked(code);
    resetStyle();
    select(button);
}

void MarkToolBar::on_dragBtn_clicked() {
    toolClicked(marktool::kToolDrag, ui->dragBtn);
}

void MarkToolBar::on_penBtn_clicked() {
    toolClicked(marktool::kToolPen, ui->penBtn);
}

void MarkToolBar::on_highlighterBtn_clicked() {
    toolClicked(marktool::kToolHighlighter, ui->highlighterBtn);
}

void MarkToolBar::on_selectBtn_clicked() {
    toolClicked(marktool::kToolSelect, ui->selectBtn);
}

void MarkToolBar::on_eraserBtn_clicked() {
    toolClicked(marktool::kToolEraser, ui->eraserBtn);
}

// Lines up the right edges, one pixel below the bar. With the bar at (100, 200), 275 by 50, a
// chooser 206 wide goes to x = 100 + 275 - 206 = 169 and y = 200 + 50 + 1 = 251.
void MarkToolBar::popUnder(QWidget* chooser) {
    chooser->show();
    chooser->move(x() + width() - chooser->width(), y() + height() + 1);
}

void MarkToolBar::on_lineBtn_clicked() {
    popUnder(m_pLineChoose);
}

// Works as a toggle, unlike the line button, which only ever opens its pop-up.
void MarkToolBar::on_colorBtn_clicked() {
    if (m_pColorChoose->isVisible())
        m_pColorChoose->hide();
    else
        popUnder(m_pColorChoose);
}
