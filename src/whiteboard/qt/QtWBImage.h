// An off-screen image of the whiteboard on a QPixmap, which it owns. GUI thread only.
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

    // A new pixmap of w x h; its content is undefined until painted.
    void Initialized(int width, int height) override;
    // The pixmap's size, or the stored one before there is a pixmap.
    int GetWidth() override;
    int GetHeight() override;
    // No raw data: null and 0.
    void* GetDataRaw() override;
    int GetDataRawLen() override;
    // The QPixmap, or null before Initialized.
    void* GetImageObj() override;

private:
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<QPixmap> m_pixmap;
};
