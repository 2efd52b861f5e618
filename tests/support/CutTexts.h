// A check for the screenshot tests: every text a person sees on a window fits its place.
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// Names the labels (QLabel) and buttons (QAbstractButton) of `window` that a person would see
// and whose text is wider than the room their widget gives it, or runs past the edge of a
// parent or of the window (a button with a text must lie whole on its window). The text is
// measured with the widget's own font against its contents (a button's contents as its style
// lays them out, less its icon). A word-wrapped label is cut when its lines need more height
// than it has. Texts the program elided on purpose (ending in "…", with the whole text as
// tooltip) fit. Hidden widgets, those outside the window or on another top-level window are not
// looked at. Returns "" when every text fits, else the window's name (its object name when
// `name` is null) and, for each cut one, its object name, text, and needed against given width.
std::string cutTexts(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
