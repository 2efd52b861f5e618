/*
 * Keeps a bare size until GetImageObj needs pixels; from then on the pixmap gives the size.
 */
#include "whiteboard/qt/QtWBImage.h"

#include <QPixmap>

CQtWBImage::CQtWBImage() = default;
CQtWBImage::~CQtWBImage() = default;

void CQtWBImage::Initialized(int width, int height) {
    m_width = width;
    m_height = height;
    // The next GetImageObj builds a pixmap of the new size; pointers it returned earlier are no
    // longer valid.
    m_pixmap.reset();
}

int CQtWBImage::GetWidth() {
    if (m_pixmap) m_width = m_pixmap->width();
    return m_width;
}

int CQtWBImage::GetHeight() {
    if (m_pixmap) m_height = m_pixmap->height();
    return m_height;
}

void* CQtWBImage::GetDataRaw() {
    return nullptr;
}

int CQtWBImage::GetDataRawLen() {
    return 0;
}

void* CQtWBImage::GetImageObj() {
    if (!m_pixmap && m_width > 0 && m_height > 0) m_pixmap = std::make_unique<QPixmap>(m_width, m_height);
    return m_pixmap.get();
}
