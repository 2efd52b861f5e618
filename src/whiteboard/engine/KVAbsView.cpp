/*
 * Forwards mouse input to the page and manages the life of the image and the driver. The board
 * must be set before the first size, or no image is made. An image can be released at any time;
 * its size is remembered, so EnsureImage can rebuild it at the next paint.
 */
#include "whiteboard/engine/KVAbsView.h"

#include "whiteboard/engine/IDrawDriver.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/IWhiteBoard.h"

CKVAbsView::CKVAbsView() = default;

CKVAbsView::~CKVAbsView() {
    delete m_image;
    delete m_driver;
}

void CKVAbsView::OnMouseDown(int x, int y) {
    if (!m_page) return;
    m_page->OnMouseDown(x, y);
    InValidate();
}

void CKVAbsView::OnMouseUp(int x, int y) {
    if (!m_page) return;
    m_page->OnMouseUp(x, y);
    InValidate();
}

void CKVAbsView::OnMouseMove(int x, int y) {
    if (!m_page) return;
    m_page->OnMouseMove(x, y);
    InValidate();
}

void CKVAbsView::OnMouseZoom(int delta) {
    if (m_page) m_page->OnMouseZoom(delta);
}

void CKVAbsView::Initialized(korvani::IWhiteBoard* board) {
    m_board = board;
    // The driver is made once and kept: neither detaching nor a later board replaces it.
    if (!m_board || m_driver) return;
    if (korvani::IWhiteBoardPlatformDelegate* delegate = m_board->GetPlatformDelegate())
        m_driver = delegate->CreateDrawDriver();
}

void CKVAbsView::RenewImage(int w, int h) {
    if (!m_board) return;
    // The size is noted before the image is made, so EnsureImage can try again if there was no
    // delegate. Without a board the old image and size stay.
    m_imageWidth = w;
    m_imageHeight = h;
    ReleaseImage();
    if (korvani::IWhiteBoardPlatformDelegate* delegate = m_board->GetPlatformDelegate())
        m_image = delegate->CreateImage(w, h);
}

void CKVAbsView::ReleaseImage() {
    // The driver draws into the image it was last given: it must not keep a freed one.
    if (m_driver && m_image) m_driver->SetContext(nullptr, nullptr);
    delete m_image;
    m_image = nullptr;
}

korvani::IImage* CKVAbsView::EnsureImage() {
    if (!m_image && m_board && m_imageWidth > 0 && m_imageHeight > 0) RenewImage(m_imageWidth, m_imageHeight);
    return m_image;
}

void CKVAbsView::SetWidthHeight(int w, int h) {
    RenewImage(w, h);
    if (m_page) m_page->SetUiViewWidthHeight(w, h);
}

void CKVAbsView::OnResize(int w, int h) {
    if (m_page) m_page->SetUiViewWidthHeight(w, h);
    RenewImage(w, h);
    InValidate();
}

void CKVAbsView::SetPage(korvani::IPage* page) {
    m_page = page;
}

korvani::IPage* CKVAbsView::GetPage() {
    return m_page;
}
