// Headless page and container views: the engine's abstract views with their platform
// operations as plain fields, so that the engine root and the views run without widgets.
// Also a delegate that makes them (with recording drivers and counted images) from a script
// of board ids, and a recording network.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "WBEngineFakes.h"
#include "whiteboard/engine/INetWork.h"
#include "whiteboard/engine/KVAbsContainerView.h"
#include "whiteboard/engine/KVAbsView.h"

namespace wbtest {

// Counts the images alive, so that tests see which view still owns one.
class CountedImage : public korvani::IImage {
public:
    // The counter is borrowed, not owned: it goes up here and down in the destructor, so it has to
    // outlive the image.
    explicit CountedImage(int* alive) : alive_(alive) { ++*alive_; }
    ~CountedImage() override { --*alive_; }
    void Initialized(int w, int h) override {
        width = w;
        height = h;
    }
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    // There is no pixel storage behind the image: the raw data is null with length 0, so only the
    // size and the lifetime can be tested.
    void* GetDataRaw() override { return nullptr; }
    int GetDataRawLen() override { return 0; }
    void* GetImageObj() override { return nullptr; }

    int width = 0;
    int height = 0;

private:
    int* alive_;
};

class HeadlessView : public CKVAbsView {
public:
    int GetViewHeight() override { return height; }
    int GetViewWidth() override { return width; }
    int GetViewX() override { return 0; }
    int GetViewY() override { return 0; }
    void OnDraw() override { ++draws; }
    void InValidate() override { ++invalidations; }
    // The base runs first and the fields follow, so anything that reads GetViewWidth or
    // GetViewHeight during the base call still gets the old size.
    void SetWidthHeight(int w, int h) override {
        CKVAbsView::SetWidthHeight(w, h);
        width = w;
        height = h;
    }
    korvani::IImage* CurrentImage() const { return Image(); }
    korvani::IDrawDriver* CurrentDriver() const { return Driver(); }
    korvani::IWhiteBoard* CurrentBoard() const { return Board(); }

    int width = 0;
    int height = 0;
    int draws = 0;
    int invalidations = 0;
};

class HeadlessContainerView : public CKVAbsContainerView {
public:
    // A scroll from the network is only noted; horizontal and vertical keep their values, so tests
    // can tell the notification from an actual move.
    void OnNetScroll(int h, int v) override { netScrolls.push_back({h, v}); }
    void OnResize(int, int) override {}
    // Values are stored as given, with no clamping to horizontalMax or verticalMax, which stay 0
    // until a test sets them.
    void SetHorizontalValue(int v) override { horizontal = v; }
    void SetVerticalValue(int v) override { vertical = v; }
    int GetHorizontalValue() override { return horizontal; }
    int GetVerticalValue() override { return vertical; }
    int GetHorizontalMaxValue() override { return horizontalMax; }
    int GetVerticalMaxValue() override { return verticalMax; }
    // The field holds the latest state, while the list keeps each call in order, repeated values
    // included.
    void Active(bool on) override {
        active = on;
        activations.push_back(on);
    }
    // Pages made here are HeadlessViews, which is what the cast in Cur() relies on. The raw
    // pointer goes straight to AddNewPageView; this class neither keeps nor deletes it.
    korvani::IView* CreateView(int w, int h) override { return AddNewPageView(new HeadlessView(), w, h); }
    // Records the zoom that was asked for, after the base has handled it, not a value the base may
    // have derived from it.
    void SetZoom(int zoom) override {
        CKVAbsContainerView::SetZoom(zoom);
        zooms.push_back(zoom);
    }
    // Noted before the base acts on it, so the message is in the list whatever the base does. The
    // result is the base's own, so recording does not change whether the message counts as
    // consumed.
    bool OnNotifyMessageRecv(int wbId, int type, int64_t p1, int64_t p2) override {
        received.push_back({wbId, type, p1, p2});
        return CKVAbsContainerView::OnNotifyMessageRecv(wbId, type, p1, p2);
    }
    korvani::WBAccessMode Access() const { return AccessMode(); }
    korvani::IWhiteBoard* CurrentBoard() const { return Board(); }
    // The cast is unchecked and holds only while the current view came from CreateView above; a
    // null view stays null.
    HeadlessView* Cur() { return static_cast<HeadlessView*>(GetCurView()); }

    int horizontal = 0;
    int vertical = 0;
    int horizontalMax = 0;
    int verticalMax = 0;
    bool active = false;
    std::vector<bool> activations;
    std::vector<std::pair<int, int>> netScrolls;
    std::vector<int> zooms;
    std::vector<Notify> received;
};

// Hands out board ids from a script (then counting up from 1000) and headless views, which
// it owns unless a test takes them back.
class ScriptedDelegate : public RecordingDelegate {
public:
    // The caller gets a plain pointer and the delegate keeps ownership. Growth of the vector moves
    // the unique_ptrs, not the views, so pointers handed out earlier stay valid.
    korvani::IContainerView* CreateContainerView() override {
        views.push_back(std::make_unique<HeadlessContainerView>());
        return views.back().get();
    }
    // Counts drivers made, not drivers alive: the number never goes down, and the delegate keeps
    // no pointer to them.
    korvani::IDrawDriver* CreateDrawDriver() override {
        ++drivers;
        return new RecordingDriver();
    }
    // With ids {5, 7}, four calls give 5, 7, 1000 and 1001, and idRequests ends at 4.
    int GenerateWBID() override {
        ++idRequests;
        if (!ids.empty()) {
            const int id = ids.front();
            ids.erase(ids.begin());
            return id;
        }
        return nextId++;
    }
    // Each image points at this delegate's counter and writes to it when destroyed, so images must
    // go before the delegate does.
    korvani::IImage* CreateImage(int w, int h) override {
        auto* image = new CountedImage(&imagesAlive);
        image->Initialized(w, h);
        return image;
    }

    // Indexes follow the order of creation, and at() throws for one never created. A slot whose
    // view was moved out gives null.
    HeadlessContainerView* View(size_t i) { return views.at(i).get(); }

    std::vector<int> ids;
    int nextId = 1000;
    int idRequests = 0;
    int drivers = 0;
    int imagesAlive = 0;
    // Declared after imagesAlive on purpose of order: members are destroyed last to first, so the
    // counter still exists while the views go.
    std::vector<std::unique_ptr<HeadlessContainerView>> views;
};

// Records every request as one line of text, in call order.
class RecordingNetwork : public korvani::INetWorkRequest {
public:
    // The line of text has no arguments, so the view itself is kept in addedViews.
    int RequestAddWB(korvani::IContainerView* view) override {
        addedViews.push_back(view);
        return Log("AddWB");
    }
    // Added and modified objects share one list, so its entries match the AddDrawObject and
    // ModifyDrawObject lines taken together, in call order. The pointers are not owned.
    int RequestAddDrawObject(int wbId, int page, korvani::IDrawObject* o) override {
        objects.push_back(o);
        return Log("AddDrawObject " + Args({wbId, page}));
    }
    int RequestActiveWB(int wbId) override { return Log("ActiveWB " + Args({wbId})); }
    int RequestModifyDrawObject(int wbId, int page, korvani::IDrawObject* o) override {
        objects.push_back(o);
        return Log("ModifyDrawObject " + Args({wbId, page}));
    }
    int RequestModifyZoom(int wbId, int view, int zoom) override {
        return Log("ModifyZoom " + Args({wbId, view, zoom}));
    }
    int RequestModifyIndicator(int wbId, int x, int y) override {
        return Log("ModifyIndicator " + Args({wbId, x, y}));
    }
    int RequestModifyScroll(int wbId, int h, int v) override {
        return Log("ModifyScroll " + Args({wbId, h, v}));
    }
    int RequestRotate(int wbId, int angle) override { return Log("Rotate " + Args({wbId, angle})); }
    int RequestBkColor(int wbId, int color) override { return Log("BkColor " + Args({wbId, color})); }
    int RequestCloseWB(int wbId) override { return Log("CloseWB " + Args({wbId})); }
    int RequestCloseAllWB() override { return Log("CloseAllWB"); }
    int RequestDelDrawObject(int wbId, int page, int id) override {
        return Log("DelDrawObject " + Args({wbId, page, id}));
    }

    std::vector<std::string> calls;
    std::vector<korvani::IContainerView*> addedViews;
    std::vector<korvani::IDrawObject*> objects;

private:
    // Every request ends here and returns 0, so a caller cannot tell one request from another by
    // its result.
    int Log(const std::string& line) {
        calls.push_back(line);
        return 0;
    }
    // Joins with single spaces and none at the ends: {3, 1, 100} becomes "3 1 100", so a zoom
    // request reads "ModifyZoom 3 1 100".
    static std::string Args(std::initializer_list<int> values) {
        std::string s;
        for (int v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
        return s;
    }
};

}  // namespace wbtest
