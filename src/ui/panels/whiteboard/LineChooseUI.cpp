/*
 * Builds the line chooser in code and passes picks on through the marktool functions. Beside each
 * button sits a label that serves as its check mark. A click finds its slot through the button's
 * object name, and the slot hands a fixed number to pickWidth or pickStyle, which sends the value,
 * moves the mark and remembers the choice. When the target changes, setMarkToolType comes first
 * and initLine then sends the remembered values to the new target.
 */
#include "ui/panels/whiteboard/LineChooseUI.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/panels/whiteboard/MarkToolTarget.h"

namespace {
constexpr int kWidths = 6;
constexpr int kStyles = 5;
}  // namespace

// Holds plain pointers to the child widgets. Qt's parent chain owns the widgets, so deleting this
// object frees only the pointers.
class Ui_LineChooseUI {
public:
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    QPushButton* widthBtn[kWidths];
    QLabel* widthLabel[kWidths];
    QPushButton* styleBtn[kStyles];
    QLabel* styleLabel[kStyles];

    void setupUi(QWidget* chooser) {
        chooser->setObjectName(QStringLiteral("LineChooseUI"));
        chooser->resize(206, 141);
        verticalLayout = new QVBoxLayout(chooser);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(chooser);
        widget->setObjectName(QStringLiteral("widget"));
        verticalLayout->addWidget(widget);
        // Rows stand 20 pixels apart: the sixth starts at 10 + 20 * 5 = 110 and ends at 126,
        // within the height of 141. The names count from 1, and both the slots and the style sheet
        // depend on them.
        for (int i = 0; i < kWidths; ++i) {
            const int y = 10 + 20 * i;
            widthLabel[i] = label(QStringLiteral("widthLabel_%1").arg(i + 1), 19, y);
            widthBtn[i] = button(QStringLiteral("widthBtn_%1").arg(i + 1), 42, y);
        }
        for (int i = 0; i < kStyles; ++i) {
            const int y = 10 + 20 * i;
            styleLabel[i] = label(QStringLiteral("styleLabel_%1").arg(i + 1), 111, y);
            styleBtn[i] = button(QStringLiteral("styleBtn_%1").arg(i + 1), 134, y);
        }
        styleLabel[0]->setScaledContents(true);
        retranslateUi(chooser);
    }

    void retranslateUi(QWidget* chooser) {
        chooser->setWindowTitle(QString());
        for (QLabel* l : widthLabel) l->setText(QString());
        for (QLabel* l : styleLabel) l->setText(QString());
        for (QPushButton* b : widthBtn) b->setText(QString());
        for (QPushButton* b : styleBtn) b->setText(QString());
    }

private:
    QLabel* label(const QString& name, int x, int y) {
        QLabel* l = new QLabel(widget);
        l->setObjectName(name);
        l->setGeometry(x, y, 16, 16);
        return l;
    }
    QPushButton* button(const QString& name, int x, int y) {
        QPushButton* b = new QPushButton(widget);
        b->setObjectName(name);
        b->setGeometry(x, y, 55, 16);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    }
};

LineChooseUI::LineChooseUI(PanelRoom* room, QWidget* parent)
    : QWidget(parent), ui(new Ui_LineChooseUI), m_room(room), m_target(marktool::kNoTarget) {
    marktool::initResources();
    ui->setupUi(this);
    // Must follow setupUi, because it searches the existing children by object name: widthBtn_3 is
    // tied to on_widthBtn_3_clicked. Renaming only one of the two leaves the button without
    // effect.
    QMetaObject::connectSlotsByName(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setWindowOpacity(0.7);
    QString sheet = QStringLiteral(
        "#LineChooseUI, #widget { background: #000000; }"
        "QLabel { border-image: url(:/mark/image/mark/MarkLineSelect.png); }");
    // A single arg call fills both %1 marks, so n = 3 ties widthBtn_3 to MarkLineWidth3.png.
    for (int n = 1; n <= kWidths; ++n)
        sheet += QStringLiteral(
                     "QPushButton#widthBtn_%1 { border: none; border-image: "
                     "url(:/mark/image/mark/MarkLineWidth%1.png); }")
                     .arg(n);
    for (int n = 1; n <= kStyles; ++n)
        sheet += QStringLiteral(
                     "QPushButton#styleBtn_%1 { border: none; border-image: "
                     "url(:/mark/image/mark/MarkLineStyle%1.png); }")
                     .arg(n);
    setStyleSheet(sheet);
    // Width 1 and style 1 are marked although nothing is chosen yet.
    for (int i = 1; i < kWidths; ++i) ui->widthLabel[i]->hide();
    for (int i = 1; i < kStyles; ++i) ui->styleLabel[i]->hide();
}

LineChooseUI::~LineChooseUI() {
    delete ui;
}

// Only stores the target; earlier choices reach it when initLine is called afterwards.
void LineChooseUI::setMarkToolType(KV_TOOL_TYPE target) {
    m_target = target;
}

// Style 0 is a real choice, that of the first style button, so 255 rather than 0 has to stand for
// none.
void LineChooseUI::initLine() {
    if (m_width != 0) marktool::setLineWidth(m_room, m_target, uint32_t(m_width));
    if (m_style != 255) marktool::setLineStyle(m_room, m_target, uint32_t(m_style));
}

// n counts from 1 like the object names, while the arrays count from 0.
QPushButton* LineChooseUI::widthButton(int n) const {
    return n >= 1 && n <= kWidths ? ui->widthBtn[n - 1] : nullptr;
}

QPushButton* LineChooseUI::styleButton(int n) const {
    return n >= 1 && n <= kStyles ? ui->styleBtn[n - 1] : nullptr;
}

QLabel* LineChooseUI::widthMarker(int n) const {
    return n >= 1 && n <= kWidths ? ui->widthLabel[n - 1] : nullptr;
}

QLabel* LineChooseUI::styleMarker(int n) const {
    return n >= 1 && n <= kStyles ? ui->styleLabel[n - 1] : nullptr;
}

void LineChooseUI::retranslate() {
    ui->retranslateUi(this);
}

void LineChooseUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Needs n in 1 ... 6, as the index n - 1 is not checked here. The width is remembered even if no
// target takes it, so a later initLine can still deliver it.
void LineChooseUI::pickWidth(int n) {
    marktool::setLineWidth(m_room, m_target, uint32_t(n));
    for (QLabel* l : ui->widthLabel) l->hide();
    ui->widthLabel[n - 1]->show();
    m_width = n;
}

// Needs n in 1 ... 5. Button 5 sends style 4, shows styleLabel[4] and stores 4, so initLine can
// resend the stored value without subtracting again.
void LineChooseUI::pickStyle(int n) {
    marktool::setLineStyle(m_room, m_target, uint32_t(n - 1));
    for (QLabel* l : ui->styleLabel) l->hide();
    ui->styleLabel[n - 1]->show();
    m_style = n - 1;
}

// These slots are bound by name in the constructor. The number passed on must match the one in the
// name, or the mark appears beside another button.
void LineChooseUI::on_widthBtn_1_clicked() {
    pickWidth(1);
}
void LineChooseUI::on_widthBtn_2_clicked() {
    pickWidth(2);
}
void LineChooseUI::on_widthBtn_3_clicked() {
    pickWidth(3);
}
void LineChooseUI::on_widthBtn_4_clicked() {
    pickWidth(4);
}
void LineChooseUI::on_widthBtn_5_clicked() {
    pickWidth(5);
}
void LineChooseUI::on_widthBtn_6_clicked() {
    pickWidth(6);
}
void LineChooseUI::on_styleBtn_1_clicked() {
    pickStyle(1);
}
void LineChooseUI::on_styleBtn_2_clicked() {
    pickStyle(2);
}
void LineChooseUI::on_styleBtn_3_clicked() {
    pickStyle(3);
}
void LineChooseUI::on_styleBtn_4_clicked() {
    pickStyle(4);
}
void LineChooseUI::on_styleBtn_5_clicked() {
    pickStyle(5);
}
