// The whiteboard tab window with the real multi-whiteboard component logged into
// service/servers/whiteboard_server.py: tabs added, selected and closed, the component's own closes
// (a second component in another process, wb_board_host, closes a shared board), saving read
// back with tiffinfo, geometry against the primary screen and language changes. A screenshot of
// the window with three tabs and the save notice is kept under build/screenshots/panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "keystone/sessionmanager/ISessionManager2.h"
#include "platform/qt/FileManager.h"
#include "support/LoopbackControl.h"
#include "support/TestSupport.h"
#include "uikit/KVPushButton.h"
#include "uikit/KvTitleBar.h"
#include "ui/panels/whiteboard/CMultiWBUI.h"
#include "ui/panels/whiteboard/TabCellForm.h"
#include "ui/panels/whiteboard/TabWhiteBoardForm.h"
#include "ui/meeting/PanelRoom.h"
#include "interfaces/IWMultiWhiteBoard.h"
#include "whiteboard/sync/peer/WBPeerRig.h"
#include "WBServerLogin.h"
#include "support/English.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {

using MeetingWindowState = PanelRoom::WindowState;
using std::chrono::milliseconds;
using std::chrono::seconds;
using wbpaneltest::Framework;
using wbpaneltest::settle;
using wbpaneltest::spinUntil;

// The document wb_board_host logs into; the other tests each take one of their own.
constexpr _GUID kSharedDocument = {0x0A0B0C0D, 0x0102, 0x0304, {1, 2, 3, 4, 5, 6, 7, 8}};

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A catalogue that renames the tab titles, as a translation file may.
class RenamingCatalogue : public QTranslator {
public:
    explicit RenamingCatalogue(QString title) : title_(std::move(title)) {}
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QLatin1String(context) == QLatin1String("TabWhiteBoardForm") &&
            QString::fromUtf8(source) == QStringLiteral("白板%1"))
            return title_;
        return QString();
    }

private:
    QString title_;
};

// wb_board_host and its control connection.
class SecondComponent {
public:
    SecondComponent(const kvtest::TempDir& dir, const std::string& link) : ready_(dir.file("host.ready")) {
        process_ = std::make_unique<kvtest::PeerProcess>(
            std::vector<std::string>{KV_WB_HOST, "--link", link, "--check", "1", "--ready", ready_,
                                     "--window", "0,0,400,300"},
            dir.file("host.out"));
        if (!kvtest::waitFor([&] { return std::ifstream(ready_).good() || !process_->running(); },
                             seconds(20)))
            return;
        uint16_t port = 0;
        std::ifstream(ready_) >> port;
        if (port) fd_ = kvtest::connectLoopback(port);
    }
    ~SecondComponent() {
        if (fd_ < 0) return;
        ask("quit");
        process_->waitExit(seconds(5));
        close(fd_);
    }
    bool ready() const { return fd_ >= 0; }
    std::string ask(const std::string& command) { return kvtest::controlLine(fd_, command); }
    bool askUntil(const std::string& command, const std::string& expected) {
        return kvtest::waitFor([&] { return ask(command) == expected; }, seconds(15), milliseconds(20));
    }

private:
    std::string ready_;
    std::unique_ptr<kvtest::PeerProcess> process_;
    int fd_ = -1;
};

// The meeting as the tab window sees it: the test's component, window state and share stop.
class TabRoom : public PanelRoom {
public:
    std::function<IWMultiWhiteBoard*()> board;
    std::function<IWMultiWhiteBoard*(QWidget*)> create;
    std::function<WindowState()> state;
    std::function<void()> stop;

    IConfDataContainer* container() const override { return nullptr; }
    IWMultiWhiteBoard* whiteBoard() const override { return board(); }
    IScreenPaint* screenPaint() const override { return nullptr; }
    IWMultiWhiteBoard* createWhiteBoard(QWidget* parent) override { return create(parent); }
    QWidget* meetingWindow() const override { return nullptr; }
    WindowState meetingWindowState() const override { return state(); }
    void saveVideoLayout() override {}
    bool stopSharing() override {
        stop();
        return true;
    }
    bool participantsShown() const override { return false; }
    QMetaObject::Connection onMarkToolReset(QObject*, std::function<void()>) override { return {}; }
};

class WhiteBoardTab : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        std::filesystem::create_directories(home.file("Pictures"));
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        platform::setFileManager(&reveals);

        room.board = [this] { return wb; };
        room.create = [this](QWidget* parent) { return createIn(parent) ? wb : nullptr; };
        room.state = [this] { return meetingState; };
        room.stop = [this] {
            ++stops;
            // As the floating share window does when sharing ends.
            form->widget()->showNormal();
            form->widget()->hide();
        };
        start(server.link());
    }
    // A new component in a new container view, logged in at `link`, and a new tab window.
    void start(const std::string& link, bool waitForLogin = true) {
        stop();
        component = Framework::get().newWhiteBoard();
        ASSERT_NE(component, nullptr) << "the whiteboard component could not be made";
        wb = component;
        link_ = link;
        view = new CMultiWBUI(&room, nullptr);
        view->init();
        ASSERT_TRUE(created) << "Create failed";
        if (waitForLogin) {
            ASSERT_TRUE(spinUntil([&] { return wb->GetWBServerStatus() == 5; })) << "not logged in";
        }
        form = std::make_unique<TabWhiteBoardForm>(&room, nullptr);
        form->setMultiWBUI(view);
    }
    void stop() {
        form.reset();
        wbpaneltest::destroy(component);
        component = wb = nullptr;
        delete view;
        view = nullptr;
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        stop();
        platform::setFileManager(nullptr);
    }
    // Logs the component into the server with a document of this test (or `document`).
    bool createIn(QWidget* parent) {
        created =
            wbpaneltest::createAt(wb, parent, link_, document ? *document : wbpaneltest::freshDocument());
        return created;
    }
    void showForm() {
        form->showWidget();
        ASSERT_TRUE(spinUntil([&] { return form->isVisible(); }));
    }
    std::vector<int> tabNumbers() {
        std::vector<int> out;
        for (TabCellForm* t : form->tabs()) out.push_back(t->getID());
        return out;
    }
    uint32_t boardOfNumber(int number) {
        for (TabCellForm* t : form->tabs())
            if (t->getID() == number) return boardOf(t);
        return 0;
    }
    uint32_t boardOf(TabCellForm* tab) { return form->boardOf(tab); }
    TabCellForm* tabNumbered(int number) {
        for (TabCellForm* t : form->tabs())
            if (t->getID() == number) return t;
        return nullptr;
    }
    std::string pictures() const { return home.file("Pictures"); }

    wbpeer::WBServer server;
    kvtest::TempDir home;
    platform::SyntheticFileManager reveals;
    IWMultiWhiteBoard* component = nullptr;
    IWMultiWhiteBoard* wb = nullptr;  // what the window is given
    std::string link_;
    const _GUID* document = nullptr;
    bool created = false;
    CMultiWBUI* view = nullptr;
    std::unique_ptr<TabWhiteBoardForm> form;
    TabRoom room;
    MeetingWindowState meetingState = MeetingWindowState::None;
    int stops = 0;
};

// --- tabs ------------------------------------------------------------------------------------------

TEST_F(WhiteBoardTab, TheFirstShowAddsOneBoardAndFiveHideTheAddButton) {
    showForm();
    ASSERT_EQ(form->tabs().size(), 1);
    EXPECT_EQ(form->tabs()[0]->titleButton()->text(), QStringLiteral("白板1"));
    EXPECT_EQ(form->tabs()[0]->getTabName(), QStringLiteral("白板1"));
    EXPECT_EQ(form->currentBoard(), wb->GetActiveWB());
    EXPECT_EQ(form->tabOf(form->currentBoard()), form->tabs()[0]);

    for (int n = 2; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(form->addButton()->isVisible());
        form->addButton()->click();
        ASSERT_EQ(form->tabs().size(), n);
        EXPECT_EQ(form->tabOf(form->currentBoard())->getID(), n);
        EXPECT_EQ(wb->GetActiveWB(), form->currentBoard());
    }
    EXPECT_FALSE(form->addButton()->isVisible());
    // A second show re-activates the current board and adds nothing.
    form->showWidget();
    EXPECT_EQ(form->tabs().size(), 5);

    tabNumbered(3)->closeButton()->click();
    EXPECT_EQ(form->tabs().size(), 4);
    EXPECT_TRUE(form->addButton()->isVisible());
    EXPECT_EQ(stops, 0);
}

TEST_F(WhiteBoardTab, NumbersKeepCountingAndClosingActivatesTheHighestRemainingBoard) {
    showForm();
    form->addButton()->click();
    EXPECT_EQ(tabNumbers(), (std::vector<int>{1, 2}));
    tabNumbered(2)->closeButton()->click();
    form->addButton()->click();
    EXPECT_EQ(tabNumbers(), (std::vector<int>{1, 3}));
    EXPECT_EQ(tabNumbered(3)->titleButton()->text(), QStringLiteral("白板3"));

    // Three tabs: whichever is closed, and whichever was selected, the highest id left wins.
    struct Case {
        const char* what;
        int select;
        int close;
    };
    for (const Case& c : {Case{"close the lowest, the highest selected", 0, 0},
                          Case{"close the middle, the lowest selected", 0, 1},
                          Case{"close the highest, the lowest selected", 0, 2},
                          Case{"close the lowest, the middle selected", 1, 0}}) {
        SCOPED_TRACE(c.what);
        while (form->tabs().size() < 3) form->addButton()->click();
        ASSERT_EQ(form->tabs().size(), 3);
        QList<TabCellForm*> tabs = form->tabs();  // ascending board id
        tabs[c.select]->titleButton()->click();
        EXPECT_EQ(wb->GetActiveWB(), boardOf(tabs[c.select]));
        const uint32_t closed = boardOf(tabs[c.close]);
        tabs[c.close]->closeButton()->click();
        settle(milliseconds(50));
        ASSERT_EQ(form->tabs().size(), 2);
        EXPECT_EQ(form->tabOf(closed), nullptr);
        const uint32_t highest = boardOf(form->tabs().last());
        EXPECT_EQ(form->currentBoard(), highest);
        EXPECT_EQ(wb->GetActiveWB(), highest);
        EXPECT_NE(form->tabs().last()->styleSheet().indexOf(QStringLiteral("background-color:white")), -1);
        EXPECT_NE(form->tabs().first()->styleSheet().indexOf(QStringLiteral("#3F434D")), -1);
    }

    // Down to the last: its close ends the sharing, which hides the window.
    while (form->tabs().size() > 1) form->tabs().first()->closeButton()->click();
    EXPECT_EQ(stops, 0);
    form->tabs().first()->closeButton()->click();
    EXPECT_TRUE(form->tabs().isEmpty());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(WhiteBoardTab, TheSameToolTwiceReachesTheBoardsOnce) {
    showForm();
    form->addButton()->click();
    ASSERT_EQ(form->tabs().size(), 2);

    // The same tool twice is handed to the boards once: a tool set in between on the component
    // shows whether the second call reached it.
    form->markTool_changed(2);
    for (TabCellForm* t : form->tabs()) EXPECT_EQ(wb->GetCurDrawTool(boardOf(t)), 2u);
    const uint32_t first = boardOf(form->tabs().first());
    wb->SetDrawTool(first, 7);
    form->markTool_changed(2);
    EXPECT_EQ(wb->GetCurDrawTool(first), 7u);
    form->markTool_changed(19);
    for (TabCellForm* t : form->tabs()) EXPECT_EQ(wb->GetCurDrawTool(boardOf(t)), 19u);
}

TEST_F(WhiteBoardTab, WithoutTheLoginOpenGivesZeroAndNoTabIsAdded) {
    // A port nobody listens on: the component never logs in.
    start("TCP:127.0.0.1:" + std::to_string(kvtest::freeLoopbackPort()) + ";", false);
    ASSERT_EQ(wb->Open(static_cast<const wchar_t*>(nullptr)), 0u);
    showForm();
    form->addButton()->click();
    EXPECT_TRUE(form->tabs().isEmpty());
    EXPECT_EQ(form->currentBoard(), 0u);
    EXPECT_TRUE(form->addButton()->isVisible());
}

TEST_F(WhiteBoardTab, WithoutTheComponentEveryActionDoesNothing) {
    showForm();
    ASSERT_EQ(form->tabs().size(), 1);
    IWMultiWhiteBoard* kept = wb;
    wb = nullptr;
    form->addButton()->click();
    form->saveButton()->click();
    form->tabs().first()->titleButton()->click();
    form->tabs().first()->closeButton()->click();
    form->markTool_changed(8);
    EXPECT_EQ(form->tabs().size(), 1);
    EXPECT_TRUE(form->savedPath().isEmpty());
    EXPECT_EQ(stops, 0);
    wb = kept;
}

// --- the component's own closes ------------------------------------------------------------------

TEST_F(WhiteBoardTab, ABoardClosedByAnotherParticipantLosesItsTabLaterAndSavesAsWhiteboard) {
    // Log in again with the document wb_board_host shares.
    document = &kSharedDocument;
    start(server.link());

    SecondComponent other(home, server.link());
    ASSERT_TRUE(other.ready()) << readAll(home.file("host.out"));
    ASSERT_TRUE(other.askUntil("status", "5"));

    showForm();
    while (form->tabs().size() < 5) form->addButton()->click();
    ASSERT_FALSE(form->addButton()->isVisible());
    ASSERT_TRUE(other.askUntil("boards", "5"));
    const uint32_t shared = boardOfNumber(2);
    const uint32_t current = form->currentBoard();
    wb->Active(shared);

    // The removal may not happen inside the component's callback: the tab is still there until
    // the event loop runs again.
    bool duringCallback = true;
    QObject::connect(form.get(), &TabWhiteBoardForm::sign_CloseWbSink, form.get(), [&](unsigned int board) {
        if (board == shared) duringCallback = form->tabOf(shared) != nullptr;
    });
    ASSERT_EQ(other.ask("close " + std::to_string(shared)), "ok");
    ASSERT_TRUE(spinUntil([&] { return form->tabOf(shared) == nullptr; }));
    EXPECT_TRUE(duringCallback);
    EXPECT_EQ(form->tabs().size(), 4);
    EXPECT_TRUE(form->addButton()->isVisible());
    EXPECT_EQ(form->currentBoard(), current);

    // The active board (the closed one) has no tab: the save names it as the plain whiteboard.
    const uint32_t active = wb->GetActiveWB();
    if (form->tabOf(active) == nullptr) {
        form->saveButton()->click();
        EXPECT_TRUE(QFileInfo(form->savedPath()).fileName().startsWith(QStringLiteral("白板_")))
            << form->savedPath().toStdString();
    } else {
        // The component moved on to another board; make it one without a tab through its own
        // close of the tab's board instead.
        ADD_FAILURE() << "the component kept board " << active << " active";
    }
    // An unknown id, or another event, does nothing.
    onWbSink(1, 999);
    onWbSink(2, boardOfNumber(1));
    settle(milliseconds(50));
    EXPECT_EQ(form->tabs().size(), 4);
}

// --- saving -------------------------------------------------------------------------------------------

TEST_F(WhiteBoardTab, SavingWritesATiffUnderThePicturesFolderAndRevealsIt) {
    const std::string tiffinfo = kvtest::findProgram("tiffinfo");
    if (tiffinfo.empty()) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    showForm();
    struct Case {
        const char* what;
        std::function<void()> before;  // what the pictures folder holds first
    };
    const std::vector<Case> cases = {
        {"no Korvani folder yet", [] {}},
        {"Korvani without WB",
         [&] {
             std::filesystem::remove_all(pictures() + "/Korvani");
             std::filesystem::create_directories(pictures() + "/Korvani");
         }},
        {"both there", [&] { std::filesystem::create_directories(pictures() + "/Korvani/WB"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        form->saveButton()->click();
        const QString after = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        const QString path = form->savedPath();
        const QString prefix = QString::fromStdString(pictures()) + QStringLiteral("/Korvani/WB/白板1_");
        ASSERT_TRUE(path.startsWith(prefix)) << path.toStdString();
        const QString stamp = path.mid(prefix.size(), 14);
        EXPECT_TRUE(stamp >= before && stamp <= after) << stamp.toStdString();
        EXPECT_TRUE(path.endsWith(QStringLiteral(".tiff")));
        ASSERT_TRUE(QFileInfo::exists(path));
        kvtest::PeerProcess info({tiffinfo, path.toStdString()}, home.file("tiffinfo.out"));
        ASSERT_TRUE(info.waitExit(seconds(30)));
        EXPECT_EQ(info.status(), 0);
        EXPECT_NE(readAll(home.file("tiffinfo.out")).find("Image Width"), std::string::npos)
            << readAll(home.file("tiffinfo.out"));
        EXPECT_TRUE(form->notice()->isVisible());
        EXPECT_TRUE(form->notice()->text().contains(stamp));
        EXPECT_TRUE(form->notice()->text().contains(QStringLiteral("已保存")));
        EXPECT_TRUE(form->notice()->text().contains(QStringLiteral("<a ")));
    }

    // The link reveals the last saved file, whatever its target.
    emit form->notice()->linkActivated(QStringLiteral("anything"));
    ASSERT_EQ(reveals.paths.size(), 1u);
    EXPECT_EQ(reveals.paths[0], form->savedPath());
    // The notice closes by itself.
    EXPECT_TRUE(spinUntil([&] { return !form->notice()->isVisible(); }, seconds(10)));
}

TEST_F(WhiteBoardTab, AFolderThatCannotBeWrittenShowsTheFailureNotice) {
    showForm();
    // A file where the WB folder belongs cannot be written into, even by root, which a mode of
    // 0555 would not stop.
    std::filesystem::create_directories(pictures() + "/Korvani");
    std::ofstream(pictures() + "/Korvani/WB") << "in the way";
    form->saveButton()->click();
    EXPECT_FALSE(QFileInfo::exists(form->savedPath()));
    EXPECT_TRUE(form->notice()->isVisible());
    EXPECT_EQ(form->notice()->text(), QStringLiteral("电子白板保存失败"));
    if (geteuid() != 0) {
        std::filesystem::remove(pictures() + "/Korvani/WB");
        std::filesystem::create_directories(pictures() + "/Korvani/WB");
        chmod((pictures() + "/Korvani/WB").c_str(), 0555);
        form->saveButton()->click();
        EXPECT_EQ(form->notice()->text(), QStringLiteral("电子白板保存失败"));
        chmod((pictures() + "/Korvani/WB").c_str(), 0755);
    }
}

TEST_F(WhiteBoardTab, ATabNameWithASlashStaysOneFileNameAndALanguageChangeRenamesOnlyTitles) {
    RenamingCatalogue catalogue(QStringLiteral("a/b\\c%1"));
    QCoreApplication::installTranslator(&catalogue);
    showForm();
    ASSERT_EQ(form->tabs().size(), 1);
    EXPECT_EQ(form->tabs().first()->titleButton()->text(), QStringLiteral("a/b\\c1"));
    QCoreApplication::removeTranslator(&catalogue);
    settle(milliseconds(50));
    ASSERT_EQ(form->tabs().size(), 1);
    TabCellForm* tab = form->tabs().first();
    EXPECT_EQ(tab->getTabName(), QStringLiteral("a/b\\c1"));
    // Back in the source language the title follows, the name does not.
    EXPECT_EQ(tab->titleButton()->text(), QStringLiteral("白板1"));

    form->saveButton()->click();
    const QFileInfo saved(form->savedPath());
    EXPECT_EQ(saved.absolutePath(), QString::fromStdString(pictures()) + QStringLiteral("/Korvani/WB"));
    EXPECT_TRUE(saved.fileName().startsWith(QStringLiteral("a_b_c1_"))) << saved.fileName().toStdString();
    EXPECT_TRUE(saved.exists());

    struct Case {
        QString in, out;
    };
    for (const Case& c : {Case{"plain", "plain"}, Case{"a/b", "a_b"}, Case{"..\\x", ".._x"},
                          Case{QString::fromUtf8("t\0n\x01", 4), "t_n_"}, Case{"白板2", "白板2"}})
        EXPECT_EQ(wbSafeFileComponent(c.in), c.out) << c.in.toStdString();
}

// --- geometry, language and the screenshot -------------------------------------------------------

TEST_F(WhiteBoardTab, GeometryFollowsTheMeetingWindowOnThePrimaryScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    WhiteBoardTitlebar* bar = form->findChild<WhiteBoardTitlebar*>(QStringLiteral("macTitleWidget"));
    ASSERT_NE(bar, nullptr);
    const QRect restored(int(available.width() * 0.5 - 480), int(available.height() * 0.5 - 320), 960, 640);
    struct Case {
        const char* what;
        MeetingWindowState state;
        QRect expected;
    };
    for (const Case& c : {Case{"full screen", MeetingWindowState::FullScreen, full},
                          Case{"maximised", MeetingWindowState::Maximised, available},
                          Case{"normal", MeetingWindowState::Normal, restored}}) {
        SCOPED_TRACE(c.what);
        meetingState = c.state;
        form->hide();
        form->showWidget();
        EXPECT_EQ(form->geometry(), c.expected);
        // The title bar offers the other of maximise and restore.
        const bool maximised = c.state != MeetingWindowState::Normal;
        EXPECT_EQ(bar->restoreButton()->isVisible(), maximised);
        EXPECT_EQ(bar->maxButton()->isVisible(), !maximised);
    }
    // The bar's own buttons run the same steps.
    bar->maxButton()->click();
    EXPECT_EQ(form->geometry(), available);
    bar->restoreButton()->click();
    EXPECT_EQ(form->geometry(), restored);
    bar->minButton()->click();
    EXPECT_TRUE(spinUntil([&] { return form->isMinimized(); }));
    form->showNormal();
    // Without a meeting window the geometry is left alone.
    form->setGeometry(10, 20, 500, 400);
    meetingState = MeetingWindowState::None;
    form->showWidget();
    EXPECT_EQ(form->geometry(), QRect(10, 20, 500, 400));
}

TEST_F(WhiteBoardTab, TheWindowWithThreeTabsAndTheNotice) {
    // The application's style sheet draws the strip in English, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    const kvtest::English english;
    ASSERT_TRUE(english.loaded());
    meetingState = MeetingWindowState::Normal;
    showForm();
    form->addButton()->click();
    form->addButton()->click();
    ASSERT_EQ(form->tabs().size(), 3);
    form->saveButton()->click();
    ASSERT_TRUE(form->notice()->isVisible());
    // The container view's board views follow its size.
    settle(milliseconds(100));
    for (QWidget* v : view->findChildren<QWidget*>(QStringLiteral("WBContainerView"))) {
        if (v->isVisible()) {
            EXPECT_EQ(v->size(), view->size());
        }
    }
    const std::string shots = kvtest::binaryDir() + "/screenshots/panels";
    std::filesystem::create_directories(shots);
    const QString file = QString::fromStdString(shots + "/whiteboard-tabs.png");
    const QPixmap shot = form->grab();
    ASSERT_TRUE(shot.save(file));
    EXPECT_EQ(kvtest::screenshotFaults(form.get(), "whiteboard-tabs"), "");
    // Only the newest tab is drawn selected, though all three got their styles before a show.
    const QImage image = shot.toImage();
    for (TabCellForm* t : form->tabs()) {
        SCOPED_TRACE(t->getID());
        const QColor expected =
            t == form->tabOf(form->currentBoard()) ? QColor(Qt::white) : QColor(0x3F, 0x43, 0x4D);
        EXPECT_EQ(image.pixelColor(t->mapTo(form.get(), QPoint(3, 3))), expected);
    }
    EXPECT_TRUE(QFileInfo(file).size() > 0);
}

}  // namespace

int main(int argc, char** argv) {
    // The pictures folder follows $HOME, which each test sets.
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
