// A check for the screenshot tests: a text cut short with "…" or "..." uses the room it has.
#pragma once

#include <string>

class QWidget;

namespace kvtest {

// Names the labels and buttons of `window` that a person would see and whose text was elided
// (a beginning, "…" or "...", an end, the whole text as tool tip) although their widget, with
// the free room its row leaves beside it (up to the next widget right of it in its parent), has
// room for the whole text or for three more of its characters. Hidden widgets, those outside the
// window or on another top-level window are not looked at. Returns "" when none is, else the
// window's name (its object name when `name` is null) and, for each, its object name, text,
// and the width it takes against the width it has.
std::string elidedWithRoom(QWidget* window, const char* name = nullptr);

}  // namespace kvtest
