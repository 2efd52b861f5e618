// A check for the screenshot tests: no window a person sees keeps the title that a new form
// gets by default.
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// Names the windows among `window`'s own (the top-level window it lies on, and the visible
// top-level windows that are its children) whose title is a form's default: "Form", "Dialog"
// or "MainWindow". Returns "" when none is, else the window's name (its object name when
// `name` is null) and, for each, its object name and title.
std::string defaultTitles(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
