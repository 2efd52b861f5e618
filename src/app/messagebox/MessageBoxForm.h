// What the queued boxes and the blocking box build alike on their shared form: the window
// they make of it, where it goes on the screen and how it answers the keyboard. Main thread
// only.
#pragma once

#include <QPoint>
#include <QSize>

class QDialog;
class QKeyEvent;
class Ui_MessageBox;

namespace msgbox {

// Builds the form on `box` and makes it a frameless tool window that stays on top, with a
// word-wrapped plain text and a title bar showing only logo, caption and close, whose hooks are
// cleared and whose drag ignores the box's buttons. The buttons never answer Return on their
// own: the box's key rule decides.
void setUp(QDialog* box, Ui_MessageBox& ui);

// Gives the Enter-key button the focus: 0 the first button, 1 the second, any other value
// leaves the focus where it is.
void focusEnterKeyButton(const Ui_MessageBox& ui, int enterKey);

// Escape clicks the second button (also when it is hidden); Return and Enter click the
// Enter-key button and do nothing for another value. False for every other key, which the
// caller passes on. Every key is logged first.
bool answerKey(const Ui_MessageBox& ui, int enterKey, QKeyEvent* event);

// The top-left corner that centres a box of `size` on the primary screen's available area.
QPoint screenCentred(QSize size);

}  // namespace msgbox
