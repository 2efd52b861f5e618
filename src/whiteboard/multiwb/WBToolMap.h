// The tool numbers of the whiteboard components' interfaces and the engine's tools: 1 select,
// 2 erase, 7 pen, 8 marker, 19 drag; any other number is no tool, and back.
#pragma once

#include <cstdint>

#include "whiteboard/engine/KVTools.h"

namespace wbmulti {

inline int EngineTool(uint32_t tool) {
    switch (tool) {
        case 1:
            return KVToolSelect;
        case 2:
            return KVToolErase;
        case 7:
            return KVToolPen;
        case 8:
            return KVToolMarker;
        case 19:
            return KVToolDrag;
        default:
            return KVToolNormal;
    }
}

inline uint32_t InterfaceTool(int engineTool) {
    switch (engineTool) {
        case KVToolPen:
            return 7;
        case KVToolMarker:
            return 8;
        case KVToolSelect:
            return 1;
        case KVToolDrag:
            return 19;
        case KVToolErase:
            return 2;
        default:
            return 0;
    }
}

}  // namespace wbmulti
