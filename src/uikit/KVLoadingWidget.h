// The loading screen of a window: a spinner that covers its parent with a dark translucent
// layer and can show a text and one button below the spinner.
#pragma once

#include <functional>

#include "uikit/WaitingSpinnerWidget.h"

class QLabel;
class QPushButton;

class KVLoadingWidget : public WaitingSpinnerWidget {
public:
    explicit KVLoadingWidget(QWidget* parent = nullptr, bool centreOnParent = true,
                             bool disableParentWhenSpinning = true);

    void setLabelText(const QString& text);
    void showLabel();
    // Clears the text and hides the label.
    void clearLabelText();
    // Moves the label there and shows it.
    void setLabelPos(const QPoint& pos);

    void setButtonText(const QString& text);
    void showButton(bool show);
    // Empties the text and hides the button.
    void clearButtonText();
    // Moves the button there and shows it.
    void setButtonPos(const QPoint& pos);
    // Appends the colour to the button's style sheet.
    void setButtonColor(const QColor& colour);

    // Runs after a click on the button, which hides itself first.
    void doWhenBtnClick(std::function<void()> fn);

    // Places the label and the button below the spinner and shows both.
    void updatePos();

protected:
    // Places whichever of the label and the button is visible.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The label as tall as its text's lines.
    void fitLabel();
    // Places whichever of the label and the button is visible.
    void placeShown();
    QPoint labelPos() const;
    QPoint buttonPos() const;

    QLabel* label_;
    QPushButton* button_;
    std::function<void()> onClick_;
};
