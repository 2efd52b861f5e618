// A check for the screenshot tests: nothing a window shows is laid out past the area that its
// parents show (tiles beyond the stage, rows under the tool bar, controls past the window's edge).
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// Names the widgets of `window` laid out, in part or whole, outside what their parents show:
// for each visible widget without visible children of its own that some parent or the window
// cuts, the outermost widget on its way up that lies outside its own parent. Content that
// scrolls (inside a scroll area's viewport) and widgets on other top-level windows are not
// looked at. Also the widgets whose style sheet lays a picture under them that their edges cut
// (repeated copies that do not fit whole, or one larger than the widget). Returns "" when
// nothing is cut so, else the window's name (its object name when `name` is null) and, for
// each, its object name and its rectangle against its parent's size, or the picture's size.
std::string laidOutside(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
