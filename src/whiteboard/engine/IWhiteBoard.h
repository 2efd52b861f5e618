// The root of the whiteboard engine as tools, pages, documents and views see it, and the
// platform delegate that creates views, drivers and images and saves boards. The engine root
// itself (CKVWhiteBoard) implements the first; the components implement the second.
#pragma once

#include <cstdint>

#include "whiteboard/engine/IPenProperty.h"
#include "whiteboard/engine/WBTypes.h"

namespace korvani {

class IContainerView;
class IDoc;
class IDrawDriver;
class IImage;
class INetWorkRequest;
class INotifyMessageListener;
class IView;
class IWhiteBoardPlatformDelegate;

// Notify message types posted on a board (p1, p2 in brackets).
enum WBNotifyType : int {
    WBNotifyDragStep = 1,       // (horizontal step, vertical step)
    WBNotifyObjectAdded = 2,    // (page index, object address)
    WBNotifyObjectChanged = 3,  // (page index, object address)
    WBNotifyIndicator = 4,      // (x, y) in page units
    WBNotifyScroll = 5,         // (horizontal, vertical) in ten-thousandths of the range
    WBNotifyObjectErased = 6,   // (page index, object id)
};

class IWhiteBoard : public IPenProperty {
public:
    virtual void Initialized(IWhiteBoardPlatformDelegate* delegate, void* parent, int width, int height) = 0;
    // Null disconnects the engine from the network.
    virtual void SetRequestNetWork(INetWorkRequest* request) = 0;
    virtual IWhiteBoardPlatformDelegate* GetPlatformDelegate() = 0;
    virtual void SetBackgroundColor(Color_t color) = 0;
    virtual void SetWBSaveDir(const wchar_t* dir) = 0;
    virtual int OpenLocalWB(const wchar_t* path) = 0;
    virtual int OpenRemoteWB(int wbId) = 0;
    virtual void CloseWB(int wbId) = 0;
    virtual void CloseAllWB() = 0;
    virtual bool SaveWB(int wbId, const wchar_t* path) = 0;
    virtual void SetAccessMode(WBAccessMode mode) = 0;
    virtual void SetZoom(int wbId, int zoom) = 0;
    virtual int GetZoom(int wbId) = 0;
    virtual void SetDrawTool(int toolId) = 0;
    virtual int GetDrawTool() = 0;
    virtual bool SaveActiveWB() = 0;
    virtual void SetActiveWB(int wbId) = 0;
    virtual int GetActiveWB() = 0;
    virtual int GetWBPageCount(int wbId) = 0;
    virtual int GetWBCount() = 0;
    virtual void DispatchNotifyMessage() = 0;
    virtual void RegNotifyMessage(INotifyMessageListener* listener) = 0;
    virtual void UnRegNotifyMessage(INotifyMessageListener* listener) = 0;
    // Queues the message and dispatches it at once, on the caller's thread.
    virtual void PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2) = 0;

protected:
    // The owner destroys the engine root through its own class.
    ~IWhiteBoard() = default;
};

class IWhiteBoardPlatformDelegate {
public:
    virtual IView* CreateWBView() = 0;
    // A new, uninitialised container view for an opened board.
    virtual IContainerView* CreateContainerView() = 0;
    // A new driver; the page view that asked owns it.
    virtual IDrawDriver* CreateDrawDriver() = 0;
    virtual int GenerateWBID() = 0;
    virtual bool SaveWhiteBoard(const wchar_t* path, IImage* image) = 0;
    // Saves the document's pages to the file; true on success.
    virtual bool SaveWhiteBoard(const wchar_t* path, IDoc* doc) = 0;
    // A new, initialised off-screen image; the view that asked owns it.
    virtual IImage* CreateImage(int width, int height) = 0;

protected:
    // Owned by the component that implements it.
    ~IWhiteBoardPlatformDelegate() = default;
};

}  // namespace korvani
