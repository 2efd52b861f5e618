// Where the annotation bar and its choosers send the pen: the active board of the whiteboard
// component (target 0) or the screen-annotation layer (target 1); any other target sends
// nothing. A missing component makes a call do nothing; that is logged once until the
// component is there again. Main thread only.
#pragma once

#include <cstdint>

#include "ui/meeting/PanelInterfaces.h"

class PanelRoom;

namespace marktool {

// The target the bar and both choosers start with, under which nothing is passed on.
constexpr KV_TOOL_TYPE kNoTarget = static_cast<KV_TOOL_TYPE>(2);

// Draw-tool codes the components know; any other code means no tool.
enum ToolCode : uint32_t {
    kToolSelect = 1,
    kToolEraser = 2,
    kToolPen = 7,
    kToolHighlighter = 8,
    kToolDrag = 19,
};

// The colour word (red in the low byte) of colour number 1 ... 12; 0 for any other number.
uint32_t colorWord(int number);

// Registers the bar's and the choosers' images; safe to call more than once.
void initResources();

// Each sends to the components of `room` (null: nothing is sent).
void setDrawTool(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t code);
void setLineWidth(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t width);
void setLineStyle(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t style);
void setDrawColor(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t colour);

}  // namespace marktool
