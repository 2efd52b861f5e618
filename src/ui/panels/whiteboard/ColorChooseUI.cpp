/*
 * Offers twelve colours in a popup and sets the chosen one for a mark tool. A click runs through
 * its slot to pick(), which sets the colour for the current target and emits colorChange_signal;
 * the popup's own connection to that signal stores the number, which initColor() can apply again.
 * setMarkToolType has to name the target first, as it starts as kNoTarget. Colours are numbered 1
 * to 12, while the button array starts at 0.
 */
#include "ui/panels/whiteboard/ColorChooseUI.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panels/whiteboard/MarkToolTarget.h"

class Ui_ColorChooseUI {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    // Index 0 is colour 1.
    QPushButton* colorBtn[12];

    void setupUi(QWidget* chooser) {
        chooser->setObjectName(QStringLiteral("ColorChooseUI"));
        chooser->resize(200, 80);
        verticalLayout = new QVBoxLayout(chooser);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(chooser);
        widget->setObjectName(QStringLiteral("widget"));
        verticalLayout->addWidget(widget);
        // Left to right in each row; the lower row is not in number order.
        static const int kUpper[6] = {1, 2, 3, 4, 5, 6};
        static const int kLower[6] = {11, 10, 7, 8, 12, 9};
        for (int column = 0; column < 6; ++column) {
            // Buttons of 20 px stand 30 px apart: the last column starts at 14 + 150 = 164 and
            // ends at 184, within the width of 200.
            const int x = 14 + 30 * column;
            place(widget, kUpper[column], x, 14);
            place(widget, kLower[column], x, 44);
        }
        retranslateUi(chooser);
    }

    void retranslateUi(QWidget* chooser) { chooser->setWindowTitle(QString()); }

private:
    void place(QWidget* parent, int number, int x, int y) {
        QPushButton* button = new QPushButton(parent);
        // The constructor's style sheet finds the buttons by these names, so both have to change
        // together.
        button->setObjectName(QStringLiteral("colorBtn_%1").arg(number));
        button->setGeometry(x, y, 20, 20);
        button->setFocusPolicy(Qt::NoFocus);
        // Stored by colour number and not by place: the first button of the lower row, number 11,
        // goes to index 10.
        colorBtn[number - 1] = button;
    }
};

ColorChooseUI::ColorChooseUI(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_ColorChooseUI), m_room(room), m_target(marktool::kNoTarget) {
    marktool::initResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setWindowOpacity(0.7);
    QString sheet = QStringLiteral("#ColorChooseUI, #widget { background: #000000; }");
    // One arg() call fills both places marked %1, so button n gets image n.
    for (int n = 1; n <= 12; ++n)
        sheet += QStringLiteral(
                     "QPushButton#colorBtn_%1 { border: none; border-image: "
                     "url(:/mark/image/mark/SelColor%1.png); }")
                     .arg(n);
    setStyleSheet(sheet);
    using Slot = void (ColorChooseUI::*)();
    // Entry i serves colorBtn[i], which is colour i + 1, so the table must stay in number order
    // and not follow the layout.
    static const Slot kSlots[12] = {
        &ColorChooseUI::onColorBtn_1_clicked,  &ColorChooseUI::onColorBtn_2_clicked,
        &ColorChooseUI::onColorBtn_3_clicked,  &ColorChooseUI::onColorBtn_4_clicked,
        &ColorChooseUI::onColorBtn_5_clicked,  &ColorChooseUI::onColorBtn_6_clicked,
        &ColorChooseUI::onColorBtn_7_clicked,  &ColorChooseUI::onColorBtn_8_clicked,
        &ColorChooseUI::onColorBtn_9_clicked,  &ColorChooseUI::onColorBtn_10_clicked,
        &ColorChooseUI::onColorBtn_11_clicked, &ColorChooseUI::onColorBtn_12_clicked};
    for (int i = 0; i < 12; ++i) connect(ui->colorBtn[i], &QPushButton::clicked, this, kSlots[i]);
    // Connected first, so the stored number is already new when slots connected later from outside
    // run.
    connect(this, &ColorChooseUI::colorChange_signal, this, &ColorChooseUI::onColorChanged);
}

ColorChooseUI::~ColorChooseUI() {
    delete ui;
}

void ColorChooseUI::setMarkToolType(KV_TOOL_TYPE target) {
    // Affects later calls only; the new target gets a colour with the next pick or initColor().
    m_target = target;
}

void ColorChooseUI::initColor() {
    // A stored number outside 1 to 12 sets nothing. No signal is sent, as the choice itself has
    // not changed.
    if (m_color >= 1 && m_color <= 12) marktool::setDrawColor(m_room, m_target, marktool::colorWord(m_color));
}

QPushButton* ColorChooseUI::colorButton(int number) const {
    return number >= 1 && number <= 12 ? ui->colorBtn[number - 1] : nullptr;
}

void ColorChooseUI::retranslate() {
    ui->retranslateUi(this);
}

void ColorChooseUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void ColorChooseUI::pick(int number) {
    // Set before the signal, so that listeners run after the new colour has been applied.
    marktool::setDrawColor(m_room, m_target, marktool::colorWord(number));
    emit colorChange_signal(number);
}

void ColorChooseUI::onColorChanged(int number) {
    m_color = number;
}

void ColorChooseUI::onColorBtn_1_clicked() {
    // The number is fixed here and not read from the sender, so it has to match this slot's place
    // in kSlots.
    pick(1);
}
void ColorChooseUI::onColorBtn_2_clicked() {
    pick(2);
}
void ColorChooseUI::onColorBtn_3_clicked() {
    pick(3);
}
void ColorChooseUI::onColorBtn_4_clicked() {
    pick(4);
}
void ColorChooseUI::onColorBtn_5_clicked() {
    pick(5);
}
void ColorChooseUI::onColorBtn_6_clicked() {
    pick(6);
}
void ColorChooseUI::onColorBtn_7_clicked() {
    pick(7);
}
void ColorChooseUI::onColorBtn_8_clicked() {
    pick(8);
}
void ColorChooseUI::onColorBtn_9_clicked() {
    pick(9);
}
void ColorChooseUI::onColorBtn_10_clicked() {
    pick(10);
}
void ColorChooseUI::onColorBtn_11_clicked() {
    pick(11);
}
void ColorChooseUI::onColorBtn_12_clicked() {
    pick(12);
}
