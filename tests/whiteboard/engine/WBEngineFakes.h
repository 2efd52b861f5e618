// Fakes for the engine's outside parties: a driver that records every drawing call, a board
// that records every posted notify message, and a delegate that records saves.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IWhiteBoard.h"

namespace wbtest {

struct DrawCall {
    enum Kind { Line, Rect, Path, Other } kind = Other;
    korvani::Pen_t pen;
    std::vector<int> args;                 // coordinates as passed
    std::vector<korvani::Point_t> points;  // DrawPath only
};

class RecordingDriver : public korvani::IDrawDriver {
public:
    void SetContext(void*, korvani::IImage*) override {}
    // Scales are kept apart from the drawing calls, so their order relative to those calls is not
    // recorded.
    void SetScaleXY(float sx, float sy) override { scales.push_back({sx, sy}); }
    void DrawLine(korvani::Pen_t& pen, int x1, int y1, int x2, int y2) override {
        calls.push_back({DrawCall::Line, pen, {x1, y1, x2, y2}, {}});
    }
    void DrawRect(korvani::Pen_t& pen, int x, int y, int w, int h) override {
        calls.push_back({DrawCall::Rect, pen, {x, y, w, h}, {}});
    }
    // Shapes that end up in Other keep only the pen; their coordinates are dropped, so tests can
    // count them but not place them.
    void DrawRoundRect(korvani::Pen_t& pen, int, int, int, int, int) override { Other(pen); }
    // An image comes without a pen, so a default one fills the field.
    void DrawImage(korvani::IImage*, int, int, int, int) override { Other(korvani::Pen_t{}); }
    void DrawArc(korvani::Pen_t& pen, int, int, int, int, int, int) override { Other(pen); }
    void DrawCircle(korvani::Pen_t& pen, int, int, int, int) override { Other(pen); }
    void DrawPath(korvani::Pen_t& pen, std::deque<korvani::Point_t>& pts) override {
        // The points are copied, so the record stays as drawn even if the object's own deque
        // changes later.
        calls.push_back({DrawCall::Path, pen, {}, {pts.begin(), pts.end()}});
    }
    void DrawText(korvani::Pen_t& pen, const char*, int, int) override { Other(pen); }

    int Count(DrawCall::Kind kind) const {
        int n = 0;
        // The comparison yields 0 or 1, which is added up; an empty list gives 0.
        for (const DrawCall& c : calls) n += c.kind == kind;
        return n;
    }

    struct Scale {
        float x, y;
    };
    std::vector<DrawCall> calls;
    std::vector<Scale> scales;

private:
    // Takes the pen by const reference, unlike the interface, because DrawImage passes a temporary
    // and a temporary cannot bind to a plain reference.
    void Other(const korvani::Pen_t& pen) { calls.push_back({DrawCall::Other, pen, {}, {}}); }
};

struct Notify {
    int wbId;
    int type;
    int64_t p1;
    int64_t p2;
    // Lets gtest compare whole vectors of messages. A new field has to be added here too, or
    // differences in it would go unseen.
    bool operator==(const Notify& o) const {
        return wbId == o.wbId && type == o.type && p1 == o.p1 && p2 == o.p2;
    }
};

inline int64_t AsParam(const void* object) {
    // Casts the pointer to an integer of its own size first and then widens it to 64 bits, which
    // also compiles where pointers are 32 bits wide.
    return int64_t(reinterpret_cast<intptr_t>(object));
}

class RecordingDelegate : public korvani::IWhiteBoardPlatformDelegate {
public:
    korvani::IView* CreateWBView() override { return nullptr; }
    korvani::IContainerView* CreateContainerView() override { return nullptr; }
    korvani::IDrawDriver* CreateDrawDriver() override { return nullptr; }
    int GenerateWBID() override { return 0; }
    // Image saves fail and are not recorded; only the document overload below leaves a trace.
    bool SaveWhiteBoard(const wchar_t*, korvani::IImage*) override { return false; }
    bool SaveWhiteBoard(const wchar_t* path, korvani::IDoc* doc) override {
        // A null path is stored as a marker text, since a std::wstring must not be built from a
        // null pointer.
        savedPaths.push_back(path ? path : L"<null>");
        savedDocs.push_back(doc);
        // The call is recorded before the result is chosen, so refused saves appear in the lists
        // as well.
        return saveResult;
    }
    korvani::IImage* CreateImage(int, int) override { return nullptr; }

    bool saveResult = true;
    std::vector<std::wstring> savedPaths;
    std::vector<korvani::IDoc*> savedDocs;
};

// The pen operations of an interface, doing nothing.
template <class Interface>
class InertPen : public Interface {
public:
    // Each method is marked override, so Interface must declare the whole set as virtual; a
    // changed signature there fails to compile here.
    void SetLineWidth(int) override {}
    void SetFontSize(int) override {}
    void SetColorRgba(int, int, int, int) override {}
    void SetFillMode(bool) override {}
    void SetLineStyle(korvani::LineStyle) override {}
    int GetLineWidth() override { return 0; }
    int GetFontSize() override { return 0; }
    uint32_t GetColorRgba() override { return 0; }
    bool GetFillMode() override { return false; }
    int GetLineStyle() override { return 0; }
};

// Records PostNotifyMessage; every other operation is inert.
class RecordingBoard : public InertPen<korvani::IWhiteBoard> {
public:
    void PostNotifyMessage(int wbId, int type, int64_t p1, int64_t p2) override {
        posted.push_back({wbId, type, p1, p2});
    }
    // Null unless a test sets the field below, so code under test can meet a board that has no
    // delegate.
    korvani::IWhiteBoardPlatformDelegate* GetPlatformDelegate() override { return delegate; }

    void Initialized(korvani::IWhiteBoardPlatformDelegate*, void*, int, int) override {}
    void SetRequestNetWork(korvani::INetWorkRequest*) override {}
    void SetBackgroundColor(korvani::Color_t) override {}
    void SetWBSaveDir(const wchar_t*) override {}
    // The failure values match a board that holds nothing: -1 for ids and zoom, 0 for counts.
    int OpenLocalWB(const wchar_t*) override { return -1; }
    int OpenRemoteWB(int) override { return -1; }
    void CloseWB(int) override {}
    void CloseAllWB() override {}
    bool SaveWB(int, const wchar_t*) override { return false; }
    void SetAccessMode(korvani::WBAccessMode) override {}
    void SetZoom(int, int) override {}
    int GetZoom(int) override { return -1; }
    void SetDrawTool(int) override {}
    int GetDrawTool() override { return 0; }
    bool SaveActiveWB() override { return false; }
    void SetActiveWB(int) override {}
    int GetActiveWB() override { return -1; }
    int GetWBPageCount(int) override { return 0; }
    int GetWBCount() override { return 0; }
    void DispatchNotifyMessage() override {}
    void RegNotifyMessage(korvani::INotifyMessageListener*) override {}
    void UnRegNotifyMessage(korvani::INotifyMessageListener*) override {}

    korvani::IWhiteBoardPlatformDelegate* delegate = nullptr;
    std::vector<Notify> posted;
};

}  // namespace wbtest
