/*
 * Builds a tab of fixed size from a title button and a close button and reports clicks on them as
 * signals that carry the tab itself. The tab neither closes itself nor changes the current board;
 * that is left to whoever receives the signals. Its look depends on which style sheet was set
 * last, and its id and name are merely kept for the owner.
 */
#include "ui/panels/whiteboard/TabCellForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

class Ui_TabCellForm {
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* widget = nullptr;
    QPushButton* titleBtn = nullptr;
    QPushButton* closeBtn = nullptr;

    // The title's 120 pixels and the close button's 30 fill the fixed width of 150 exactly.
    void setupUi(QWidget* form) {
        form->setObjectName(QStringLiteral("TabCellForm"));
        form->setFixedSize(150, 30);
        horizontalLayout = new QHBoxLayout(form);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        widget = new QWidget(form);
        widget->setObjectName(QStringLiteral("widget"));
        titleBtn = new QPushButton(widget);
        titleBtn->setObjectName(QStringLiteral("titleBtn"));
        titleBtn->setGeometry(0, 0, 120, 30);
        titleBtn->setMinimumWidth(120);
        titleBtn->setMaximumSize(120, 30);
        closeBtn = new QPushButton(widget);
        closeBtn->setObjectName(QStringLiteral("closeBtn"));
        closeBtn->setGeometry(120, 0, 30, 30);
        closeBtn->setMaximumSize(30, 30);
        horizontalLayout->addWidget(widget);
        retranslateUi(form);
    }

    void retranslateUi(QWidget*) {
        titleBtn->setText(QCoreApplication::translate("TabCellForm", "白板"));
        closeBtn->setText(QString());
    }
};

namespace {

// Setting either sheet replaces the other entirely, so both repeat the border rules. The title
// colour is matched by the object name titleBtn.
const char* const kNormalStyle =
    "QWidget{border-style:solid; border-width:0px; border-radius:0px; background-color:#3F434D;}"
    "QPushButton#titleBtn{color:#9a9a9a;}";
const char* const kSelectedStyle =
    "QWidget{border-style:solid; border-width:0px; border-radius:0px; background-color:white;}"
    "QPushButton#titleBtn{color:black;}";

}  // namespace

// The title goes into m_tabName only. The button shows the translated default from setupUi until
// setTitleText is called.
TabCellForm::TabCellForm(QString& title, QWidget* parent)
    : QWidget(parent), ui(new Ui_TabCellForm), m_tabName(title) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // From here on a selector or lookup must use the new name. The clicks are connected by pointer
    // below, so they do not depend on it.
    ui->closeBtn->setObjectName(QStringLiteral("mac_closeBtn"));
    // The filter watches the tab itself, so clicks that the two buttons handle do not pass through
    // it.
    installEventFilter(this);
    connect(ui->closeBtn, &QPushButton::clicked, this, &TabCellForm::SlotClickCloseBtn);
    connect(ui->titleBtn, &QPushButton::clicked, this, &TabCellForm::SlotClickThis);
    // Polished now, a style sheet replaced before the first show still takes.
    ensurePolished();
}

TabCellForm::~TabCellForm() {
    delete ui;
}

void TabCellForm::setTitleText(QString text) {
    ui->titleBtn->setText(text);
}

void TabCellForm::setID(int id) {
    m_id = id;
}

int TabCellForm::getID() const {
    return m_id;
}

QString TabCellForm::getTabName() const {
    return m_tabName;
}

void TabCellForm::setNormalStyle() {
    setStyleSheet(QString::fromLatin1(kNormalStyle));
}

void TabCellForm::setSelectedSyle() {
    setStyleSheet(QString::fromLatin1(kSelectedStyle));
}

// retranslateUi puts the default text on the title button, so the current title is saved first and
// restored afterwards.
void TabCellForm::retranslate() {
    const QString title = ui->titleBtn->text();
    ui->retranslateUi(this);
    // The title is the window's to set, not the form's.
    ui->titleBtn->setText(title);
}

QPushButton* TabCellForm::titleButton() const {
    return ui->titleBtn;
}

QPushButton* TabCellForm::closeButton() const {
    return ui->closeBtn;
}

void TabCellForm::SlotClickCloseBtn() {
    emit S_CloseTab(this);
}

// The tab is still used after the signal, so a directly connected slot must not delete it. The
// sheet set here also replaces any that such a slot has just set.
void TabCellForm::SlotClickThis() {
    emit S_SelectedTab(this);
    setStyleSheet(QStringLiteral("background-color:white"));
}

// Both steps are needed: returning true keeps the event from the tab's own handlers, and accepting
// it stops Qt from offering it to the parent widget. Event types not listed, double clicks among
// them, take the normal path.
bool TabCellForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == this) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
                event->accept();
                return true;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TabCellForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
