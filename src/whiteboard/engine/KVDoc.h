// The document of one board (see IDoc). Owns its pages, shown and deleted; refers to its
// board. It keeps no pen, tool or access mode of its own: those go to every page. GUI thread
// only.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "whiteboard/engine/IDoc.h"

class CKVDoc : public korvani::IDoc {
public:
    CKVDoc();
    CKVDoc(const CKVDoc&) = delete;
    CKVDoc& operator=(const CKVDoc&) = delete;
    // Destroys the shown and the deleted pages.
    ~CKVDoc() override;

    // The setters go to every page in order; the getters give the fixed defaults of a board
    // (line width 10, font size 12, opaque black, solid, not filled).
    void SetLineWidth(int width) override;
    void SetFontSize(int size) override;
    void SetColorRgba(int r, int g, int b, int a) override;
    void SetFillMode(bool fill) override;
    void SetLineStyle(korvani::LineStyle style) override;
    int GetLineWidth() override;
    int GetFontSize() override;
    uint32_t GetColorRgba() override;
    bool GetFillMode() override;
    int GetLineStyle() override;

    void Initialized(korvani::IWhiteBoard* board) override;
    void SetWBId(int wbId) override;
    int GetWBId() override;
    int GetPageCount() override;
    // The page gets the memory size, the document's board id and its position as own index;
    // neither board, access mode, tool nor pen.
    korvani::IPage* CreatePage(int w, int h) override;
    void DelPage(int index) override;
    int GetPageWidth(int index) override;
    int GetPageHeight(int index) override;
    korvani::IPage* GetPage(int index) override;
    bool Save(const wchar_t* path) override;
    void SetAccessMode(korvani::WBAccessMode mode) override;
    // A null title is taken as empty.
    void SetTitleName(const wchar_t* title) override;
    const wchar_t* GetTitleName() override;
    void SetDrawTool(int id) override;

private:
    template <class F>
    void ForEachPage(F&& f);

    int m_wbId = -1;
    std::deque<std::unique_ptr<korvani::IPage>> m_pages;
    std::deque<std::unique_ptr<korvani::IPage>> m_deletedPages;
    std::wstring m_title;
    korvani::IWhiteBoard* m_board = nullptr;
};
