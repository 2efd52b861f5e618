/*
 * Hosts a borrowed video widget in a column whose height follows three title bar buttons.
 * SlotClickBtnOne and SlotClickBtnMore go through showPanel, which sizes the panel and moves the
 * video into it, while SlotClickBtnMin just hides the panel. m_nMode remembers the last choice so
 * that a repeated click does nothing. setMultiVideo has to come first, because without a video the
 * two panel buttons are ignored.
 */
#include "ui/meeting/ShareListForm.h"

#include <QDebug>
#include <QEvent>
#include <QVBoxLayout>

#include "t5/MeetingStator.h"
#include "ui/meeting/CMultiVideoUI.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"

namespace {
constexpr int kWidth = 200;
constexpr int kOneHeight = 163;
// Four times the short panel: 4 * 163 = 652.
constexpr int kMoreHeight = 652;
constexpr int kOneLayout = 3;   // vertical 1
constexpr int kMoreLayout = 4;  // vertical 2
// Only the three extra buttons of the title bar.
constexpr long kTitleFlags = 0x1C0;
}  // namespace

// Stacks the title bar above videoWidget with no spacing or margins, so the column is exactly as
// high as its visible parts.
void Ui_ShareListForm::setupUi(QWidget* form) {
    if (form->objectName().isEmpty()) form->setObjectName(QStringLiteral("ShareListForm"));
    form->resize(kWidth, 704);
    form->setMinimumSize(kWidth, 704);
    form->setMaximumSize(kWidth, 704);
    form->setStyleSheet(QString());
    verticalLayout_2 = new QVBoxLayout(form);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    titleWidget = new KvTitleBar(form);
    titleWidget->setObjectName(QStringLiteral("titleWidget"));
    titleWidget->setFixedSize(kWidth, 24);
    verticalLayout->addWidget(titleWidget);
    videoWidget = new QWidget(form);
    videoWidget->setObjectName(QStringLiteral("videoWidget"));
    verticalLayout->addWidget(videoWidget);
    verticalLayout_2->addLayout(verticalLayout);
    retranslateUi(form);
}

void Ui_ShareListForm::retranslateUi(QWidget* form) {
    form->setWindowTitle(QString());
}

ShareListForm::ShareListForm(QWidget* parent) : QWidget(parent), ui(new Ui_ShareListForm) {
    ui->setupUi(this);
    // The fixed form size only seeds the layout: the window follows its visible parts.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_nMode = None;
    KvTitleBar* title = ui->titleWidget;
    title->dontMoveButtons();
    title->setFlags(kTitleFlags);
    title->resetBack1Func([this] { SlotClickBtnMin(); });
    title->resetBack2Func([this] { SlotClickBtnOne(); });
    title->resetBack3Func([this] { SlotClickBtnMore(); });
    m_pMinBtn = title->back1Button();
    m_pOneBtn = title->back2Button();
    m_pMoreBtn = title->back3Button();
    m_pMinBtn->setObjectName(QStringLiteral("minBtn"));
    m_pOneBtn->setObjectName(QStringLiteral("oneBtn"));
    m_pMoreBtn->setObjectName(QStringLiteral("moreBtn"));

    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Makes the window take its layout's size hint: 24 pixels with the panel hidden, 24 + 163 =
    // 187 in "one" mode and 24 + 652 = 676 in "more" mode.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    m_pVideoLayout = new QVBoxLayout;
    m_pVideoLayout->setSpacing(0);
    m_pVideoLayout->setContentsMargins(0, 0, 0, 0);
    // The video is parented to this holder and not to videoWidget itself, which lets the
    // destructor tell whether the video is still in the bar.
    m_pVideoHolder = new QWidget(ui->videoWidget);
    m_pVideoHolder->setLayout(m_pVideoLayout);
    m_pVideoHolder->show();
    m_pPanelLayout = new QVBoxLayout;
    m_pPanelLayout->setSpacing(0);
    m_pPanelLayout->setContentsMargins(0, 0, 0, 0);
    m_pPanelLayout->addWidget(m_pVideoHolder);
    ui->videoWidget->setLayout(m_pPanelLayout);

    m_pMinBtn->setState(0);
    m_pOneBtn->setState(0);
    m_pMoreBtn->setState(0);
}

ShareListForm::~ShareListForm() {
    // The video area belongs to the meeting manager: it must not go with the bar.
    if (m_pMultiVideo && m_pMultiVideo->parentWidget() == m_pVideoHolder) {
        // Qt deletes a widget's children with it, so the video is detached first. A video that has
        // since been given another parent is left where it is.
        m_pVideoLayout->removeWidget(m_pMultiVideo);
        m_pMultiVideo->setParent(nullptr);
    }
    delete ui;
}

QWidget* ShareListForm::videoPanel() const {
    return ui->videoWidget;
}

KvTitleBar* ShareListForm::titleBar() const {
    return ui->titleWidget;
}

// Only stores the pointer. It must be set to null before the video is destroyed, since the buttons
// and the destructor use it.
void ShareListForm::setMultiVideo(CMultiVideoUI* video) {
    m_pMultiVideo = video;
}

void ShareListForm::markPressed(KVPushButton* pressed) {
    for (KVPushButton* button : {m_pMinBtn, m_pOneBtn, m_pMoreBtn})
        button->setState(button == pressed ? 1 : 0);
}

// Needs no video and leaves it in the hidden panel. Mode Min differs from One and More, so either
// button opens the panel again.
void ShareListForm::SlotClickBtnMin() {
    ui->videoWidget->hide();
    m_nMode = Min;
    markPressed(m_pMinBtn);
}

// The callers have checked that m_pMultiVideo is not null.
void ShareListForm::showPanel(int height, int layout, BtnClick mode) {
    ui->videoWidget->setFixedSize(kWidth, height);
    ui->videoWidget->show();
    m_pVideoHolder->show();
    if (mode == One) qDebug() << "ShareListForm::SlotClickBtnOne holder" << m_pVideoHolder->size();
    // Taking the video out and adding it again works wherever it was before, including under
    // another parent. setParent hides a widget, hence the show() afterwards.
    m_pVideoLayout->removeWidget(m_pMultiVideo);
    m_pMultiVideo->setParent(nullptr);
    m_pVideoLayout->addWidget(m_pMultiVideo);
    m_pMultiVideo->show();
    if (mode == One) qDebug() << "ShareListForm::SlotClickBtnOne video" << m_pMultiVideo->size();
    m_pMultiVideo->setCurLayoutMode(layout);
    m_pMultiVideo->RelayWindow();
    m_nMode = mode;
}

void ShareListForm::SlotClickBtnOne() {
    // Returns before markPressed, so the button states keep matching the mode really in force.
    if (!m_pMultiVideo || m_nMode == One) return;
    showPanel(kOneHeight, kOneLayout, One);
    markPressed(m_pOneBtn);
}

void ShareListForm::SlotClickBtnMore() {
    if (!m_pMultiVideo || m_nMode == More) return;
    showPanel(kMoreHeight, kMoreLayout, More);
    markPressed(m_pMoreBtn);
}

void ShareListForm::showWidget() {
    if (MeetingStator::instance()->isT5Meeting()) {
        if (!isHidden()) hide();
        return;
    }
    show();
    if (m_pMultiVideo) {
        // Clearing the mode gets past the early return in SlotClickBtnOne: a bar already in "one"
        // mode must still fetch the video, which may be new or have been moved elsewhere.
        m_nMode = None;
        SlotClickBtnOne();
    }
}

void ShareListForm::retranslate() {
    ui->retranslateUi(this);
}

void ShareListForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
