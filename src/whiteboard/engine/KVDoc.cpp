/*
 * Keeps the pages of one board in order and spreads every setting over them. Settings are not
 * stored here, so a page created later does not receive earlier ones and the caller has to set
 * them again. Deleted pages move to a second list, which keeps their addresses valid until the
 * document is destroyed. Saving is left to the platform delegate, reached through the board.
 */
#include "whiteboard/engine/KVDoc.h"

#include <cstddef>

#include "whiteboard/engine/IWhiteBoard.h"
#include "whiteboard/engine/KVPage.h"

namespace {

constexpr int kDefaultLineWidth = 10;
constexpr int kDefaultFontSize = 12;
constexpr uint32_t kDefaultColorRgba = 0x000000FFu;

}  // namespace

CKVDoc::CKVDoc() = default;
CKVDoc::~CKVDoc() = default;

template <class F>
void CKVDoc::ForEachPage(F&& f) {
    // Deleted pages are not visited, so they keep the settings they had when they were removed.
    for (auto& page : m_pages) f(*page);
}

void CKVDoc::SetLineWidth(int width) {
    ForEachPage([&](korvani::IPage& p) { p.SetLineWidth(width); });
}
void CKVDoc::SetFontSize(int size) {
    ForEachPage([&](korvani::IPage& p) { p.SetFontSize(size); });
}
void CKVDoc::SetColorRgba(int r, int g, int b, int a) {
    ForEachPage([&](korvani::IPage& p) { p.SetColorRgba(r, g, b, a); });
}
void CKVDoc::SetFillMode(bool fill) {
    ForEachPage([&](korvani::IPage& p) { p.SetFillMode(fill); });
}
void CKVDoc::SetLineStyle(korvani::LineStyle style) {
    ForEachPage([&](korvani::IPage& p) { p.SetLineStyle(style); });
}
int CKVDoc::GetLineWidth() {
    return kDefaultLineWidth;
}
int CKVDoc::GetFontSize() {
    return kDefaultFontSize;
}
uint32_t CKVDoc::GetColorRgba() {
    // Fixed, whatever SetColorRgba passed to the pages; the low byte FF is the alpha.
    return kDefaultColorRgba;
}
bool CKVDoc::GetFillMode() {
    return false;
}
int CKVDoc::GetLineStyle() {
    return korvani::LineStyleSolid;
}

void CKVDoc::Initialized(korvani::IWhiteBoard* board) {
    m_board = board;
}
void CKVDoc::SetWBId(int wbId) {
    // Pages copy the id in CreatePage, so set it first: existing pages keep the old one.
    m_wbId = wbId;
}
int CKVDoc::GetWBId() {
    return m_wbId;
}
int CKVDoc::GetPageCount() {
    return int(m_pages.size());
}

korvani::IPage* CKVDoc::CreatePage(int w, int h) {
    auto page = std::make_unique<CKVPage>();
    page->SetMemWidthHeight(w, h);
    page->SetWBId(m_wbId);
    // Read before the push, so the count equals the new page's position: the first page gets 0.
    page->SetSelfIdx(GetPageCount());
    m_pages.push_back(std::move(page));
    return m_pages.back().get();
}

void CKVDoc::DelPage(int index) {
    if (index < 0 || size_t(index) >= m_pages.size()) return;
    auto it = m_pages.begin() + index;
    // Later pages shift down but keep their own index: after page 1 of 0, 1, 2 is deleted,
    // GetPage(1) gives the page whose own index is 2.
    m_deletedPages.push_back(std::move(*it));
    m_pages.erase(it);
}

korvani::IPage* CKVDoc::GetPage(int index) {
    if (index < 0 || size_t(index) >= m_pages.size()) return nullptr;
    return m_pages[size_t(index)].get();
}

int CKVDoc::GetPageWidth(int index) {
    korvani::IPage* page = GetPage(index);
    return page ? page->GetWidth() : 0;
}

int CKVDoc::GetPageHeight(int index) {
    korvani::IPage* page = GetPage(index);
    return page ? page->GetHeight() : 0;
}

bool CKVDoc::Save(const wchar_t* path) {
    if (!m_board) return false;
    korvani::IWhiteBoardPlatformDelegate* delegate = m_board->GetPlatformDelegate();
    if (!delegate) return false;
    return delegate->SaveWhiteBoard(path, this);
}

void CKVDoc::SetAccessMode(korvani::WBAccessMode mode) {
    ForEachPage([&](korvani::IPage& p) { p.SetAccessMode(mode); });
}

void CKVDoc::SetTitleName(const wchar_t* title) {
    m_title = title ? title : L"";
}
const wchar_t* CKVDoc::GetTitleName() {
    // The pointer refers to m_title's own buffer, so it must not be used after the next
    // SetTitleName.
    return m_title.c_str();
}

void CKVDoc::SetDrawTool(int id) {
    ForEachPage([&](korvani::IPage& p) { p.SetDrawTool(id); });
}
