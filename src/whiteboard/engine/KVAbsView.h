// The platform-independent part of a page view: it refers to its page and board, owns the
// off-screen image (the view's size) and the draw driver, both made by the board's delegate,
// and passes the mouse to the page. GUI thread only.
#pragma once

#include "whiteboard/engine/IView.h"

namespace korvani {
class IDrawDriver;
class IImage;
}  // namespace korvani

class CKVAbsView : public korvani::IView {
public:
    CKVAbsView();
    CKVAbsView(const CKVAbsView&) = delete;
    CKVAbsView& operator=(const CKVAbsView&) = delete;
    ~CKVAbsView() override;

    // With a page: the page's same operation, then InValidate; nothing without one.
    void OnMouseDown(int x, int y) override;
    void OnMouseUp(int x, int y) override;
    void OnMouseMove(int x, int y) override;
    // The page's OnMouseZoom; no repaint.
    void OnMouseZoom(int delta) override;

    void Initialized(korvani::IWhiteBoard* board) override;
    void SetWidthHeight(int w, int h) override;
    void OnResize(int w, int h) override;
    void SetPage(korvani::IPage* page) override;
    korvani::IPage* GetPage() override;

    // Frees the off-screen image of a view that is not shown (hidden, or replaced by a new
    // page of its board); EnsureImage makes it again when the view is painted.
    void ReleaseImage();

protected:
    korvani::IWhiteBoard* Board() const { return m_board; }
    korvani::IImage* Image() const { return m_image; }
    // The image, made anew of the last size given when it was released.
    korvani::IImage* EnsureImage();
    korvani::IDrawDriver* Driver() const { return m_driver; }

private:
    // Replaces the image by a new one of w x h from the board's delegate.
    void RenewImage(int w, int h);

    korvani::IPage* m_page = nullptr;
    korvani::IWhiteBoard* m_board = nullptr;
    korvani::IImage* m_image = nullptr;  // owned
    int m_imageWidth = 0;                // the size of the last image made
    int m_imageHeight = 0;
    korvani::IDrawDriver* m_driver = nullptr;  // owned
};
