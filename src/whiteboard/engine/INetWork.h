// The engine and the network: the engine announces local changes through INetWorkRequest
// (implemented by the session client) and applies the server's changes through
// INetWorkResponse (implemented by CKVWhiteBoard, called on the GUI thread). Page indexes are
// positions in the document counted from 0; scroll positions are ten-thousandths of the
// scroll range; colours are packed RGBA words.
#pragma once

#include <deque>

#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IContainerView;
class IDrawObject;

class INetWorkRequest {
public:
    // The implementer reads id, title and zoom through the view and its document.
    virtual int RequestAddWB(IContainerView* view) = 0;
    // A finished stroke; the object belongs to the page and is read during the call.
    virtual int RequestAddDrawObject(int wbId, int pageIndex, IDrawObject* object) = 0;
    virtual int RequestActiveWB(int wbId) = 0;
    virtual int RequestModifyDrawObject(int wbId, int pageIndex, IDrawObject* object) = 0;
    virtual int RequestModifyZoom(int wbId, int viewIndex, int zoom) = 0;
    // The pen or marker position in page units.
    virtual int RequestModifyIndicator(int wbId, int x, int y) = 0;
    virtual int RequestModifyScroll(int wbId, int horizontal, int vertical) = 0;
    virtual int RequestRotate(int wbId, int angle) = 0;
    virtual int RequestBkColor(int wbId, int color) = 0;
    virtual int RequestCloseWB(int wbId) = 0;
    virtual int RequestCloseAllWB() = 0;
    virtual int RequestDelDrawObject(int wbId, int pageIndex, int objectId) = 0;

protected:
    // Owned by the session client.
    ~INetWorkRequest() = default;
};

class INetWorkResponse {
public:
    virtual void ResponseActiveWB(int wbId) = 0;
    virtual void ResponseClearAllWB() = 0;
    virtual void ResponseCloseWB(int wbId) = 0;
    virtual void ResponseDelDrawObj(int wbId, int pageIndex, int objectId) = 0;
    virtual void ResponseAddWB(int wbId, int reserved, const char* name) = 0;
    virtual void ResponseZoomWB(int wbId, int viewIndex, int zoom) = 0;
    virtual void ResponseAngleWB(int wbId, int angle) = 0;
    virtual void ResponseWBBackgroundColor(int wbId, int, int, int) = 0;
    virtual void ResponseScroll(int wbId, int horizontal, int vertical) = 0;
    virtual void ResponseIndicatorPos(int wbId, int x, int y) = 0;
    // The points are page units; the engine copies them.
    virtual void ResponseAddDrawObject(int wbId, int pageIndex, int objectId, int objectType, int lineStyle,
                                       int lineWidth, int colorRgba, std::deque<Point_t>& points) = 0;
    // The object type is not used.
    virtual void ResponseModifyDrawObject(int wbId, int pageIndex, int objectId, int objectType,
                                          int lineStyle, int lineWidth, int colorRgba,
                                          std::deque<Point_t>& points) = 0;
    virtual void ResponseCloseAllPage(int wbId) = 0;
    virtual void ResponseAddPage(int wbId, int width, int height, int type) = 0;

protected:
    // Owned by whoever embeds the engine.
    ~INetWorkResponse() = default;
};

}  // namespace korvani
