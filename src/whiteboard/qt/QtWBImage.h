// An off-screen image of the whiteboard on a QPixmap, which it owns. The pixels are made when
// the pixmap is first asked for, that is when something is drawn into it: a page view that is
// never shown costs no pixels. GUI thread only.
#pragma once

#include <memory>

#include "whiteboard/engine/IDrawDriver.h"

class QPixmap;

class CQtWBImage : public korvani::IImage {
public:
    CQtWBImage();
    CQtWBImage(const CQtWBImage&) = delete;
    CQtWBImage& operator=(const CQtWBImage&) = delete;
    ~CQtWBImage() override;

    // Takes the size of the pixmap to come (a pixmap made before goes); its content is
    // undefined until painted.
    void Initialized(int width, int height) override;
    // The pixmap's size, or the stored one before there is a pixmap.
    int GetWidth() override;
    int GetHeight() override;
    // No raw data: null and 0.
    void* GetDataRaw() override;
    int GetDataRawLen() override;
    // The QPixmap, made at the first call; null before Initialized or for an empty size.
    void* GetImageObj() override;

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<QPixmap> m_pixmap;
};
