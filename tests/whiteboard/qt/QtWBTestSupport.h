// Shared by the Qt front-end tests: a platform delegate that makes the Qt views, drivers and
// images, a recording network, the Qt debug lines of the run, and where grabs are kept.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "whiteboard/engine/INetWork.h"
#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/qt/QtWBPlatformDelegate.h"

namespace wbqttest {

class QtDelegate : public CQtWBPlatformDelegate {
public:
    explicit QtDelegate(uint64_t maxPageImageBytes = korvani::kDefaultPageImageBudgetBytes)
        : CQtWBPlatformDelegate(maxPageImageBytes) {}
    int GenerateWBID() override { return nextId++; }
    bool SaveWhiteBoard(const wchar_t*, korvani::IImage*) override { return false; }
    bool SaveWhiteBoard(const wchar_t*, korvani::IDoc*) override { return false; }

    int nextId = 1;
};

// Keeps the scroll and zoom requests; the rest only counted.
class Network : public korvani::INetWorkRequest {
public:
    struct Scroll {
        int wbId, horizontal, vertical;
        long long atMs;  // monotonic
    };
    int RequestAddWB(korvani::IContainerView*) override { return ++others; }
    int RequestAddDrawObject(int, int, korvani::IDrawObject*) override { return ++others; }
    int RequestActiveWB(int) override { return ++others; }
    int RequestModifyDrawObject(int, int, korvani::IDrawObject*) override { return ++others; }
    int RequestModifyZoom(int, int, int) override { return ++others; }
    int RequestModifyIndicator(int, int, int) override { return ++others; }
    int RequestModifyScroll(int wbId, int h, int v) override;
    int RequestRotate(int, int) override { return ++others; }
    int RequestBkColor(int, int) override { return ++others; }
    int RequestCloseWB(int) override { return ++others; }
    int RequestCloseAllWB() override { return ++others; }
    int RequestDelDrawObject(int, int, int) override { return ++others; }

    std::vector<Scroll> scrolls;
    int others = 0;
};

long long MonotonicMs();

// Every Qt debug line of the process since the test main started.
QStringList& DebugLines();
void InstallDebugRecorder();

// build/screenshots/whiteboard in the source tree, made when missing; "" on failure.
QString GrabDir();
// Saves GrabDir()/<name>.png; the path, or "" on failure.
QString KeepGrab(const QImage& image, const QString& name);

}  // namespace wbqttest
