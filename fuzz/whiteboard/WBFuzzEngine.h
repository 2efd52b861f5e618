// The engine on headless views with the document side as its network, made fresh for each
// input, and the checks every input must pass: no board holds more pages than the limit, a
// page outside the allowed size, or pages whose images would pass the budget.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "whiteboard/engine/HeadlessViews.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/KVWhiteBoard.h"
#include "whiteboard/engine/WBImageBudget.h"
#include "whiteboard/sync/WBDocSync.h"

namespace wbfuzz {

struct Engine {
    explicit Engine(CWBDocSync& sync) : sync(sync) {
        board.Initialized(&delegate, nullptr, 800, 1024);
        board.SetRequestNetWork(&sync);
        sync.SetNetWorkResponse(&board);
    }
    ~Engine() {
        sync.SetNetWorkResponse(nullptr);
        board.SetRequestNetWork(nullptr);
    }

    void Check() {
        const WBSyncSettings limits;
        for (auto& view : delegate.views) {
            korvani::IDoc* doc = view->GetDoc();
            if (!doc) continue;
            if (doc->GetPageCount() > limits.maxPagesPerBoard) std::abort();
            uint64_t imageBytes = 0;
            for (int i = 0; i < doc->GetPageCount(); ++i) {
                const int w = doc->GetPageWidth(i), h = doc->GetPageHeight(i);
                if (w < 1 || h < 1 || w > limits.maxPageSide || h > limits.maxPageSide) std::abort();
                imageBytes += korvani::ImageBytes(w, h);
            }
            if (imageBytes > limits.maxBoardImageBytes) std::abort();
        }
    }

    CWBDocSync& sync;
    wbtest::ScriptedDelegate delegate;
    CKVWhiteBoard board;
};

}  // namespace wbfuzz
