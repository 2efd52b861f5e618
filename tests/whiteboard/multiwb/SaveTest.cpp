// Boards saved by the component, read by other programs: a board of two 800 x 600 pages with
// one red stroke drawn with the mouse as libtiff-tools' tiffinfo and tiffdump and ImageMagick's
// convert read it, an unwritable path, and a PNG of an image as identify reads it.
#include <QPainter>
#include <QPixmap>
#include <QTest>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MultiWBRig.h"
#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/engine/KVDoc.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBImage.h"
#include "whiteboard/qt/QtWBView.h"

namespace {

using wbmultitest::BoardTest;

// Runs a program to its end (bounded) and returns what it wrote to its standard output.
std::string Output(std::vector<std::string> argv, const kvtest::TempDir& dir) {
    const std::string file = dir.file("tool.out");
    kvtest::PeerProcess p(std::move(argv), file);
    if (!p.started() || !p.waitExit(std::chrono::seconds(20))) return "";
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SaveTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        for (const char* tool : {"tiffinfo", "tiffdump", "convert", "identify"})
            if (kvtest::findProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
    // The pixel (x, y) of a picture as ImageMagick's txt: format prints it ("#RRGGBB").
    std::string Pixel(const std::string& picture, int x, int y) {
        const std::string text = Output({kvtest::findProgram("convert"), picture, "-crop",
                                         "1x1+" + std::to_string(x) + "+" + std::to_string(y), "+repage", "txt:-"},
                                        dir);
        const size_t hash = text.find('#', text.find('\n'));
        return hash == std::string::npos ? text : text.substr(hash, 7);
    }

    kvtest::TempDir dir;
};

TEST_F(SaveTest, TwoPagesWithARedStrokeAsAnRgbTiff) {
    LogIn();
    const uint32_t id = board->Open(nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(board->SetAccessMode(0xFFFF), S_OK);
    // The board gets two pages of 800 x 600, as one announced by the server would.
    CKVWhiteBoard& engine = Component().Engine();
    engine.ResponseCloseAllPage(int(id));
    engine.ResponseAddPage(int(id), 800, 600, 1);
    engine.ResponseAddPage(int(id), 800, 600, 1);
    ASSERT_EQ(engine.GetWBPageCount(int(id)), 2);
    ASSERT_EQ(board->SetDrawTool(id, 7), S_OK);
    ASSERT_EQ(board->SetLineWidth(id, 3), S_OK);
    ASSERT_EQ(board->SetDrawColor(id, 255), S_OK);

    // A stroke on the second page, the current one, drawn with the mouse.
    const QList<CQtWBContainerView*> containers = parent.findChildren<CQtWBContainerView*>();
    ASSERT_EQ(containers.size(), 1);
    auto* view = dynamic_cast<CQtWBView*>(containers[0]->GetCurView());
    ASSERT_NE(view, nullptr);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    for (int x = 120; x <= 300; x += 20) QTest::mouseMove(view, QPoint(x, 100));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 100));
    korvani::IPage* page = containers[0]->GetDoc()->GetPage(1);
    ASSERT_EQ(page->GetDrawObjects(), 1);
    ASSERT_EQ(containers[0]->GetDoc()->GetPage(0)->GetDrawObjects(), 0);
    const std::deque<korvani::Point_t>& points = *page->GetDrawObjectIndex(0)->GetData();
    // A point halfway along the stroke, in page units (the TIFF's pixels).
    const korvani::Point_t mid{(points.front().x + points.back().x) / 2, points.front().y};

    const std::string path = dir.file("board.tif");
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(board->Save(id, 0, wide.c_str()), S_OK);

    const std::string info = Output({kvtest::findProgram("tiffinfo"), path}, dir);
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 2u) << info;
    EXPECT_EQ(Count(info, "Image Width: 800 Image Length: 600"), 2u) << info;
    EXPECT_EQ(Count(info, "Bits/Sample: 8"), 2u) << info;
    EXPECT_EQ(Count(info, "Samples/Pixel: 3"), 2u) << info;
    EXPECT_EQ(Count(info, "Photometric Interpretation: RGB color"), 2u) << info;
    EXPECT_EQ(Count(info, "Compression Scheme: None"), 2u) << info;
    EXPECT_EQ(Count(info, "Rows/Strip: 1"), 2u) << info;
    EXPECT_EQ(Count(info, "Planar Configuration: single image plane"), 2u) << info;
    EXPECT_EQ(Count(info, "Reference Black/White:"), 2u) << info;
    EXPECT_EQ(Count(info, "Transfer Function:"), 2u) << info;

    // TransferFunction (tag 301): 256 SHORTs; libtiff writes the curve once when red, green
    // and blue share it.
    const std::string dump = Output({kvtest::findProgram("tiffdump"), "-m", "800", path}, dir);
    const size_t tag = dump.find("TransferFunction (301) SHORT (3) 256<");
    ASSERT_NE(tag, std::string::npos) << dump.substr(0, 2000);
    EXPECT_EQ(Count(dump, "TransferFunction (301) SHORT (3) 256<"), 2u);
    std::istringstream values(dump.substr(dump.find('<', tag) + 1));
    std::vector<long> curve;
    for (long v; curve.size() < 256 && values >> v;) curve.push_back(v);
    ASSERT_EQ(curve.size(), 256u);
    EXPECT_EQ(curve[0], 0);
    EXPECT_EQ(curve[128], long(std::trunc(std::pow(128.0 / 255.0, 1.0 / 2.2) * 65535.0 + 0.5)));
    EXPECT_EQ(curve[255], 65535);

    EXPECT_EQ(Pixel(path + "[1]", mid.x, mid.y), "#FF0000");
    EXPECT_EQ(Pixel(path + "[1]", 600, 400), "#FFFFFF");
    EXPECT_EQ(Pixel(path + "[0]", mid.x, mid.y), "#FFFFFF");
    // The page keeps drawing on its own view after the save.
    view->repaint();
    EXPECT_EQ(view->grab().toImage().pixelColor(mid.x, mid.y), QColor(255, 0, 0));
}

TEST_F(SaveTest, AnUnwritablePathIsAFailure) {
    LogIn();
    const uint32_t id = board->Open(nullptr);
    ASSERT_NE(id, 0u);
    const std::string path = dir.file("missing/board.tif");
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(board->Save(id, 0, wide.c_str()), E_FAIL);
    EXPECT_EQ(board->SaveActiveWB(id, wide.c_str()), 0);
    EXPECT_EQ(board->Save(id + 1, 0, wide.c_str()), E_FAIL);
    // A document without pages writes nothing.
    CKVDoc empty;
    const std::string none = dir.file("none.tif");
    EXPECT_FALSE(Component().SaveWhiteBoard(std::wstring(none.begin(), none.end()).c_str(), &empty));
    EXPECT_FALSE(std::ifstream(none).good());
}

TEST_F(SaveTest, APngOfAnImageAtItsSize) {
    korvani::IWhiteBoardPlatformDelegate& delegate = Component();
    std::unique_ptr<korvani::IImage> image(delegate.CreateImage(320, 200));
    {
        QPainter painter(static_cast<QPixmap*>(image->GetImageObj()));
        painter.fillRect(0, 0, 320, 200, Qt::white);
        painter.fillRect(10, 10, 50, 50, QColor(0, 0, 255));
    }
    const std::string path = dir.file("image.png");
    ASSERT_TRUE(delegate.SaveWhiteBoard(std::wstring(path.begin(), path.end()).c_str(), image.get()));
    EXPECT_EQ(Output({kvtest::findProgram("identify"), "-format", "%m %w %h", path}, dir), "PNG 320 200");
    EXPECT_EQ(Pixel(path, 20, 20), "#0000FF");
    // An image without a pixmap is not saved.
    CQtWBImage bare;
    EXPECT_FALSE(delegate.SaveWhiteBoard(std::wstring(path.begin(), path.end()).c_str(), &bare));
}

}  // namespace
