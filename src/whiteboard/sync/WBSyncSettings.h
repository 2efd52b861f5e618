// Bounds on what the whiteboard server may make this client allocate.
#pragma once

#include <cstdint>

#include "whiteboard/engine/WBImageBudget.h"

struct WBSyncSettings {
    // A fetched document announced as longer than this is dropped: its length sizes the
    // buffer it is assembled in.
    uint32_t maxDocumentBytes = 16u << 20;
    // A board document with more pages, or with a page side outside 1..maxPageSide page units,
    // is skipped: every page becomes a page view with an image of its own.
    int maxPagesPerBoard = 256;
    int maxPageSide = 8192;
    // A board document whose pages would need more image memory than this together is
    // refused too: each number within its bound still lets 256 pages of 8192 x 8192 ask for
    // 64 GiB.
    uint64_t maxBoardImageBytes = korvani::kDefaultPageImageBudgetBytes;
    // XML nested deeper than this is not parsed: the parser recurses once per level. The
    // document itself nests six levels deep.
    int maxXmlDepth = 32;
};
