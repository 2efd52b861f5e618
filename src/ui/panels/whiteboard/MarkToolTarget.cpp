/*
 * Routes pen changes to one of two components, chosen by the target. The four setters each hand
 * send a pair of callables, one per component, and send looks up the component and runs the
 * matching one. Nothing is stored or queued: a change that finds no component is dropped, and the
 * caller has to send it again later.
 */
#include "ui/panels/whiteboard/MarkToolTarget.h"

#include <QDebug>

#include "interfaces/IScreenPaint.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "ui/meeting/PanelRoom.h"

// Outside any namespace, as the resource macro needs.
static void initMarkToolResources() {
    Q_INIT_RESOURCE(marktool);
}

namespace marktool {

void initResources() {
    initMarkToolResources();
}

namespace {

// Set while the last look found the component missing, so that the log says it once.
bool g_boardMissing = false;
// Kept apart from the whiteboard flag, so that one missing component does not silence the message
// about the other.
bool g_paintMissing = false;

// A null room counts as a missing component. Three changes in a row without a board log one line;
// finding the board clears the flag, so a later loss is logged again.
IWMultiWhiteBoard* board(const PanelRoom* room) {
    IWMultiWhiteBoard* wb = room ? room->whiteBoard() : nullptr;
    if (!wb && !g_boardMissing) qWarning() << "MarkToolBar: no whiteboard component, pen change dropped";
    g_boardMissing = !wb;
    return wb;
}

IScreenPaint* screenPaint(const PanelRoom* room) {
    IScreenPaint* paint = room ? room->screenPaint() : nullptr;
    if (!paint && !g_paintMissing)
        qWarning() << "MarkToolBar: no screen annotation component, pen change dropped";
    g_paintMissing = !paint;
    return paint;
}

// The active board is asked for at each call, so a change goes to the board active at that moment.
// kNoTarget matches neither branch and is not logged. The callables run before send returns, so
// they may capture by reference.
template <class OnBoard, class OnScreen>
void send(const PanelRoom* room, KV_TOOL_TYPE target, OnBoard onBoard, OnScreen onScreen) {
    if (target == KV_TOOL_WHITEBOARD) {
        if (IWMultiWhiteBoard* wb = board(room)) onBoard(wb, wb->GetActiveWB());
    } else if (target == KV_TOOL_SCREEN) {
        if (IScreenPaint* paint = screenPaint(room)) onScreen(paint);
    }
}

}  // namespace

// Number 7 yields 0x000001, not 0. As no entry is 0, that result always means a number outside 1
// ... 12.
uint32_t colorWord(int number) {
    static const uint32_t kWords[12] = {0x0000FF, 0xFF8000, 0x009900, 0xFF00FF, 0x0099CC, 0xFFDE00,
                                        0x000001, 0x000066, 0x0066FF, 0x00FF54, 0xFFFFFF, 0x00FFF6};
    return number >= 1 && number <= 12 ? kWords[number - 1] : 0;
}

void setDrawTool(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t code) {
    send(
        room, target, [&](IWMultiWhiteBoard* wb, uint32_t id) { wb->SetDrawTool(id, code); },
        [&](IScreenPaint* paint) { paint->SetDrawTool(code); });
}

void setLineWidth(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t width) {
    send(
        room, target, [&](IWMultiWhiteBoard* wb, uint32_t id) { wb->SetLineWidth(id, width); },
        [&](IScreenPaint* paint) { paint->SetLineWidth(width); });
}

void setLineStyle(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t style) {
    send(
        room, target, [&](IWMultiWhiteBoard* wb, uint32_t id) { wb->SetLineStyle(id, style); },
        [&](IScreenPaint* paint) { paint->SetLineStyle(style); });
}

void setDrawColor(const PanelRoom* room, KV_TOOL_TYPE target, uint32_t colour) {
    send(
        room, target, [&](IWMultiWhiteBoard* wb, uint32_t id) { wb->SetDrawColor(id, colour); },
        [&](IScreenPaint* paint) { paint->SetDrawColor(colour); });
}

}  // namespace marktool
