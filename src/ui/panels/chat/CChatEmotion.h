// The emoticon pop-up of the chat panel: a window of its own holding the grid; pressing a
// cell tells which emoticon was chosen, losing focus hides it. Main thread only.
#pragma once

#include <QWidget>

#include "uikit/ITranslator.h"

class KVEmotionGrid;

class CChatEmotion : public QWidget, public ITranslator {
    Q_OBJECT

public:
    explicit CChatEmotion(QWidget* parent = nullptr);

    bool loadEmotion();
    void showIt();
    KVEmotionGrid* getEmotionTable() const { return grid_; }
    void retranslate() override;

signals:
    void selected(int id, const QString& group);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    KVEmotionGrid* grid_;
};
