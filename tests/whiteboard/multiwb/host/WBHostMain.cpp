// A program that hosts one whiteboard component the way the client does: the framework with
// the SessionManager and MultiWhiteBoard modules, the session manager and the whiteboard made
// by class id, the whiteboard created in a top-level window and logged into a whiteboard
// server, its session work handed to the Qt main thread. A test drives it over a line-based
// control connection on loopback:
//   status            the server status
//   open              opens a board; its id (0 before the login)
//   close ID          closes the board ID for everyone; "ok"
//   boards            the number of open boards
//   strokes           the strokes on the current page of the active board
//   objects           those strokes as "ID:X,Y" (their first point), in drawing order
//   tool N            the tool of every board, by the interface's id (7 pen, 2 erase, 19 drag)
//   stroke X1 Y1 X2 Y2  the mouse pressed, moved and released on that page's view, for the tool
//   scroll            "H V HMAX VMAX": the shown board's scroll positions and maxima
//   winid             the window's X window id
//   origin            "X Y": where that page's view begins in the window
//   paint             repaints everything and answers once the display has it
//   quit
//
// usage: wb_board_host --link LINK --check CODE --ready FILE --window X,Y,W,H [--user ID]
//                      [--scroll-window-ms MS]   (the scroll window of the views, 800 by default)
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cstdio>

#include "interfaces/IWMultiWhiteBoard.h"
#include "keystone/framework/ComponentEntrys.h"
#include "keystone/framework/FrameWork.h"
#include "keystone/framework/FrameWorkModule.h"
#include "keystone/framework/NetworkService.h"
#include "keystone/sessionmanager/ISessionManager2.h"
#include "keystone/sessionmanager/SessionManagerModule.h"
#include "keystone/wnetwork/FWNetwork.h"
#include "platform/qt/QtMainThreadPost.h"
#include "whiteboard/engine/IContainerView.h"
#include "whiteboard/engine/IDoc.h"
#include "whiteboard/engine/IDrawObject.h"
#include "whiteboard/engine/IPage.h"
#include "whiteboard/module/MultiWhiteBoardModule.h"
#include "whiteboard/multiwb/MultiWhiteBoard.h"
#include "whiteboard/qt/QtWBContainerView.h"
#include "whiteboard/qt/QtWBTimings.h"
#include "whiteboard/qt/QtWBView.h"

namespace {

constexpr _GUID kDocument = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};

// The application's hand-off: the handler runs with the node on the main thread.
void HandOff(MsgHandler* handler, CMsgMpNode* node) {
    platform::mainThreadPost()->post([handler, node] { handler->handleMsg(node); });
}

int Ignore(uint32_t, uint64_t, int64_t, uint32_t, uint64_t) {
    return 1;
}

template <class T>
T* Create(IComponentFactory* factory, const _GUID& clsid, const _GUID& iid) {
    void* out = nullptr;
    if (factory->CreateComponent(clsid, iid, nullptr, &out) != S_OK) return nullptr;
    return static_cast<T*>(static_cast<IUnknown*>(out));
}

class Host {
public:
    Host(IWMultiWhiteBoard* board, QWidget* window) : board_(board), window_(window) {}

    QByteArray Answer(const QByteArray& line) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        const QByteArray& command = words.value(0);
        auto& component = *static_cast<CMultiWhiteBoard*>(board_);
        if (command == "status") return QByteArray::number(board_->GetWBServerStatus());
        if (command == "open") return QByteArray::number(board_->Open(nullptr));
        if (command == "close" && words.size() == 2) {
            board_->Close(words[1].toUInt());
            return "ok";
        }
        if (command == "boards") return QByteArray::number(component.Engine().GetWBCount());
        if (command == "winid") return QByteArray::number(qulonglong(window_->winId()));
        if (command == "origin") {
            CQtWBView* view = CurrentView();
            if (!view) return "no view";
            const QPoint at = view->mapTo(window_, QPoint(0, 0));
            return QByteArray::number(at.x()) + " " + QByteArray::number(at.y());
        }
        if (command == "strokes") {
            korvani::IPage* page = CurrentPage();
            return QByteArray::number(page ? page->GetDrawObjects() : -1);
        }
        if (command == "objects") {
            korvani::IPage* page = CurrentPage();
            if (!page) return "no page";
            QByteArrayList objects;
            for (int i = 0; i < page->GetDrawObjects(); ++i) {
                korvani::IDrawObject* object = page->GetDrawObjectIndex(i);
                const std::deque<korvani::Point_t>* points = object->GetData();
                const korvani::Point_t first =
                    points && !points->empty() ? points->front() : korvani::Point_t{};
                objects << QByteArray::number(object->GetObjectId()) + ":" + QByteArray::number(first.x) +
                               "," + QByteArray::number(first.y);
            }
            return objects.join(' ');
        }
        if (command == "tool" && words.size() == 2) {
            board_->SetDrawTool(0, words[1].toUInt());
            return "ok";
        }
        if (command == "scroll") {
            CQtWBContainerView* container = ShownContainer();
            if (!container) return "no board";
            return QByteArray::number(container->GetHorizontalValue()) + " " +
                   QByteArray::number(container->GetVerticalValue()) + " " +
                   QByteArray::number(container->GetHorizontalMaxValue()) + " " +
                   QByteArray::number(container->GetVerticalMaxValue());
        }
        if (command == "stroke" && words.size() == 5) {
            CQtWBView* view = CurrentView();
            if (!view) return "no view";
            // Through the window, as the display delivers them (QTest's moves on a widget only
            // move the cursor), along a path fixed in the window even when the view scrolls.
            QWindow* window = window_->windowHandle();
            if (!window) return "no window";
            const QPoint origin = view->mapTo(window_, QPoint(0, 0));
            const QPoint from = origin + QPoint(words[1].toInt(), words[2].toInt());
            const QPoint to = origin + QPoint(words[3].toInt(), words[4].toInt());
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
            for (int i = 1; i < 10; ++i) QTest::mouseMove(window, from + (to - from) * i / 10);
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
            return "ok";
        }
        if (command == "paint") {
            for (QWidget* w : window_->findChildren<QWidget*>()) w->repaint();
            window_->repaint();
            QApplication::sync();
            return "ok";
        }
        if (command == "quit") {
            QApplication::quit();
            return "bye";
        }
        return "unknown";
    }

private:
    CQtWBContainerView* ShownContainer() {
        for (CQtWBContainerView* c : window_->findChildren<CQtWBContainerView*>())
            if (c->isVisible()) return c;
        return nullptr;
    }
    // The shown board's view of its current page.
    CQtWBView* CurrentView() {
        CQtWBContainerView* c = ShownContainer();
        return c ? dynamic_cast<CQtWBView*>(c->GetCurView()) : nullptr;
    }
    korvani::IPage* CurrentPage() {
        CQtWBView* view = CurrentView();
        return view ? view->GetPage() : nullptr;
    }

    IWMultiWhiteBoard* board_;
    QWidget* window_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"link", "address link", "link"},
                       {"check", "check code", "code"},
                       {"ready", "file for the control port", "file"},
                       {"window", "x,y,w,h of the window", "geometry"},
                       {"user", "the local user's id in the meeting", "id", "1001"},
                       {"scroll-window-ms", "the views' scroll window", "ms",
                        QString::number(WBQtTimings::kScrollPostDelayMs)}});
    parser.process(app);
    WBQtTimings::current().scrollPostDelayMs = parser.value("scroll-window-ms").toInt();
    const QList<QByteArray> geometry = parser.value("window").toLatin1().split(',');
    if (geometry.size() != 4) return 2;

    platform::QtMainThreadPost post;
    platform::setMainThreadPost(&post);
    const ComponentEntry entries[] = {PMDll_FrameWork, PMDll_SessionManager, PMDll_MultiWhiteBoard};
    FWSetComponentEntrys(entries, 3);
    FWSetNetworkService(&CFWNetwork::CreateService);
    IComponentFactory* factory = nullptr;
    if (FWInitFrameWorkFromPath(0, L"/opt/korvani/framework", L"", &factory) != S_OK || !factory) return 3;
    auto* sessions = Create<ISessionManager2>(factory, CLSID_SessionManager2, IID_ISessionManager2);
    auto* board = Create<IWMultiWhiteBoard>(factory, CLSID_WMultiWhiteBoard, IID_IWMultiWhiteBoard);
    if (!sessions || !board || sessions->Start() != S_OK) return 4;

    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
    window.show();
    WBASE_NOTIFY notify = WBASELIB::MakeFunctionNotify(&Ignore, 204, 0);
    const QByteArray link = parser.value("link").toLatin1();
    if (board->Initialize(sessions, nullptr, &notify, &HandOff) != S_OK ||
        board->Create(&window, 2, &kDocument, parser.value("user").toUInt(), parser.value("check").toUInt(),
                      30, link.constData()) != S_OK)
        return 5;
    board->SetAccessMode(0xFFFF);
    board->SetDrawTool(0, 7);
    board->SetLineWidth(0, 3);
    board->SetDrawColor(0, 0x000000FF);

    Host host(board, &window);
    QTcpServer control;
    if (!control.listen(QHostAddress::LocalHost, 0)) return 6;
    QObject::connect(&control, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = control.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&host, socket] {
            while (socket->canReadLine()) socket->write(host.Answer(socket->readLine()) + "\n");
            socket->flush();
        });
    });
    {
        const QString ready = parser.value("ready");
        QFile file(ready + ".tmp");
        if (!file.open(QIODevice::WriteOnly)) return 7;
        file.write(QByteArray::number(control.serverPort()) + "\n");
        file.close();
        if (!QFile::rename(ready + ".tmp", ready)) return 7;
    }
    const int result = app.exec();
    board->Release();
    sessions->Stop();
    sessions->Release();
    factory->Release();
    FWReleaseFrameWork();
    platform::setMainThreadPost(nullptr);
    return result;
}
