// A check for the screenshot tests: every button a person sees on a window shows something.
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// Names the buttons (every QAbstractButton) of `window` that a person would see and that show
// nothing: no text, no icon, no picture from a style sheet. The window is grabbed; a button
// whose place in the picture has, inside its frame, one colour per row changing smoothly down
// the rows (flat colours or a style's plain shading) is drawn once more without its text, icon
// and style-sheet pictures, and it is blank when that looks the same. Buttons hidden, outside
// the window or on another top-level window are not looked at. Returns "" when none is blank,
// else the window's name (its object name when `name` is null) and each blank button's object
// name, class and size.
std::string blankButtons(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
