// Applies elements of the whiteboard document to the engine through INetWorkResponse: the
// fetched document, a board, a board's pages and objects, and the small state elements.
// Required attributes that are missing make an element have no effect. Each operation answers
// whether it reached the engine.
#pragma once

#include "whiteboard/sync/WBSyncSettings.h"

class TiXmlElement;
namespace korvani {
class INetWorkResponse;
}

class CWBDocLoader {
public:
    explicit CWBDocLoader(const WBSyncSettings& settings) : m_settings(settings) {}

    // Not owned; null makes every operation do nothing.
    void SetResponse(korvani::INetWorkResponse* response) { m_response = response; }

    // Every `WBItem` child as a board, in order, then the first `WBSel` child. True when
    // there is a `WBSel` child.
    bool LoadDocument(const TiXmlElement& root);
    // Needs `ID`, `Name` and the children `FileList`, `Tool` and `Doc`.
    bool LoadBoard(const TiXmlElement& item);
    // Closes the board's pages, then adds `Count` pages and their objects; true when pages
    // were added. A page count or size beyond the settings adds nothing.
    bool LoadBoardDoc(int board, const TiXmlElement& doc);
    // A stroke on the page of this number (counted from 1), new or changed.
    bool LoadObject(int board, int pageId, const TiXmlElement& object, bool added);

    bool ApplyActive(const TiXmlElement& selection);
    bool ApplyTool(int board, const TiXmlElement& tool);
    bool ApplyRotate(int board, const TiXmlElement& rotate);
    bool ApplyBkColor(int board, const TiXmlElement& color);
    bool ApplyIndicator(int board, const TiXmlElement& indicator);
    bool ApplyScroll(int board, const TiXmlElement& scroll);

private:
    WBSyncSettings m_settings;
    korvani::INetWorkResponse* m_response = nullptr;
};
