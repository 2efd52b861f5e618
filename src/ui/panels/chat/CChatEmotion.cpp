/*
 * Wraps the emoticon grid in a frameless widget and turns a press on a cell into the selected
 * signal, with the id the grid keeps for that cell. The constructor leaves the grid empty, so
 * loadEmotion() has to succeed before there is anything to press.
 */
#include "ui/panels/chat/CChatEmotion.h"

#include <QEvent>
#include <QHeaderView>

#include "ui/panels/chat/KVEmotionGrid.h"

CChatEmotion::CChatEmotion(QWidget* parent) : QWidget(parent), grid_(new KVEmotionGrid(this)) {
    setObjectName("CChatEmotion");
    resize(344, 200);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QString());
    grid_->setObjectName("emotionTable");
    grid_->setGeometry(10, 10, 324, 180);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    grid_->setAutoScroll(true);
    grid_->setGridStyle(Qt::SolidLine);
    grid_->horizontalHeader()->setVisible(false);
    grid_->verticalHeader()->setVisible(false);
    connect(grid_, &QAbstractItemView::pressed, this, [this](const QModelIndex& index) {
        // A cell without an emoticon is reported too, with id -1, so the receiver must look the id
        // up before using it.
        emit selected(grid_->getEmotionId(index), QStringLiteral("default"));
    });
}

bool CChatEmotion::loadEmotion() {
    return grid_->load();
}

void CChatEmotion::showIt() {
    show();
}

void CChatEmotion::retranslate() {
    grid_->retranslate();
}

void CChatEmotion::focusOutEvent(QFocusEvent* event) {
    // Only a widget that holds the focus can lose it, so whoever calls showIt() also has to call
    // setFocus().
    if (isVisible()) hide();
    QWidget::focusOutEvent(event);
}

void CChatEmotion::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}
