// The annotation tool bar and its choosers against the real whiteboard and screen-annotation
// components, made by class id through the framework, the whiteboard logged into
// service/servers/whiteboard_server.py, and reached as the bar reaches them: the data container of
// the meeting manager behind the installed panel hooks. Offscreen Qt.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <mutex>

#include "core/NullConfDataContainer.h"
#include "support/TestSupport.h"
#include "uikit/KVPushButton.h"
#include "ui/meeting/CMeetingManager.h"
#include "ui/meeting/MeetingUI.h"
#include "ui/meeting/MeetingPanelRoom.h"
#include "ui/panels/PanelHooks.h"
#include "ui/panels/whiteboard/ColorChooseUI.h"
#include "ui/panels/whiteboard/LineChooseUI.h"
#include "ui/panels/whiteboard/MarkToolBar.h"
#include "interfaces/IScreenPaint.h"
#include "whiteboard/sync/peer/WBPeerRig.h"
#include "WBServerLogin.h"
#include "support/ProgramStyle.h"
#include "support/ScreenshotChecks.h"

namespace {

// The container the bar reads its components from; either may be taken away.
class ComponentContainer : public kvtest::NullConfDataContainer {
public:
    // Hands out the pointer as it stands at the moment of the call, so a test can take a component
    // away or bring it back while the bar exists.
    IWMultiWhiteBoard* GetWhiteBoard() override { return board; }
    IScreenPaint* GetScreenPaint() override { return paint; }
    // Null means the component is missing. The container owns neither; the fixture destroys both.
    IWMultiWhiteBoard* board = nullptr;
    IScreenPaint* paint = nullptr;
};

// Counts the warnings that name the bar, passing every message on.
class WarningCount {
public:
    // Qt takes a plain function as message handler, so the state sits in statics and one instance
    // at a time can count. The count restarts here because the static keeps the value of an
    // earlier use.
    WarningCount() {
        count() = 0;
        previous() = qInstallMessageHandler(&WarningCount::handle);
    }
    // Puts back the handler found at construction, so messages after the test go where they went
    // before.
    ~WarningCount() { qInstallMessageHandler(previous()); }
    int value() const { return count(); }

private:
    static int& count() {
        static int n = 0;
        return n;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // Counts by the text of the message, so a warning that does not name the bar leaves the
        // number alone.
        if (type == QtWarningMsg && text.contains(QLatin1String("MarkToolBar"))) ++count();
        if (previous()) previous()(type, context, text);
    }
};

// A tab window that records the tools it is handed.
class RecordingTabForm : public QWidget, public ITabWhiteBoardForm {
    Q_OBJECT
public:
    QWidget* widget() override { return this; }
    void showWidget() override {}
    void setMultiWBUI(QWidget*) override {}
    // Kept in order of arrival, so a tool handed over twice shows as two entries.
    void markTool_changed(unsigned int tool) override { tools.push_back(tool); }
    std::vector<unsigned int> tools;
};

// Fixture that logs a real whiteboard into its server, adds a real screen annotation and has the
// hooks make the bar over both. The clicks go to the bar, and the checks read the values back from
// the components.
class MarkToolBarTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        wbpaneltest::Framework& framework = wbpaneltest::Framework::get();
        ASSERT_TRUE(framework.ready()) << "the framework did not start";
        parent.resize(1024, 768);
        parent.show();
        board = framework.newWhiteBoard();
        ASSERT_NE(board, nullptr);
        ASSERT_TRUE(wbpaneltest::createAt(board, &parent, server.link(), wbpaneltest::freshDocument()));
        // The board can be opened only after the login, and this wait takes status 5 as logged in.
        ASSERT_TRUE(wbpaneltest::spinUntil([&] { return board->GetWBServerStatus() == 5; }))
            << "not logged in";
        // The id names the opened board in the later calls; 0 means that opening failed.
        boardId = board->Open(nullptr);
        ASSERT_NE(boardId, 0u);
        paint = framework.newScreenPaint();
        ASSERT_NE(paint, nullptr);
        ASSERT_EQ(paint->Create(wbpaneltest::quietNotify()), S_OK);
        // Filled before the bar is made, so the bar finds both components from its first call.
        container.board = board;
        container.paint = paint;
        manager.setContainer(&container);
        hooks = std::make_unique<PanelHooks>(room);
        // The hooks return a more general pointer; the fixture takes ownership of the bar through
        // it.
        bar.reset(static_cast<MarkToolBar*>(hooks->createMarkToolBar()));
        ASSERT_NE(bar, nullptr);
        // Both components start away from every value the bar may send.
        board->SetDrawTool(boardId, 6);
        // Widths read back doubled: the 5 set here shows as 10 in the tests below.
        board->SetLineWidth(boardId, 5);
        board->SetLineStyle(boardId, 3);
        board->SetDrawColor(boardId, 0x123456);
        paint->SetDrawTool(6);
        paint->SetLineWidth(5);
        paint->SetLineStyle(3);
        paint->SetDrawColor(0x123456);
    }
    // Takes things down against the order of use: the bar reaches the components through the
    // hooks, so it goes first and the components last.
    void TearDown() override {
        bar.reset();
        hooks.reset();
        wbpaneltest::destroy(paint);
        wbpaneltest::destroy(board);
        paint = nullptr;
        board = nullptr;
        // Delivers what the teardown has posted before the fixture's own members are destroyed.
        QCoreApplication::processEvents();
    }
    // Clicks a button by its object name, and a wrong name fails with that name in the message.
    // The click runs at once, so the result can be read on the next line.
    void Click(const char* name) {
        QPushButton* b = bar->button(QLatin1String(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    // True when `name` wears its selected sheet: the pressed image also when idle.
    bool Selected(const char* name) {
        // Keeps the text before the first closing brace, that is the first rule. Later rules may
        // name the Sel.png image for an unselected button as well, so searching the whole sheet
        // would not do.
        const QString sheet = bar->button(QLatin1String(name))->styleSheet();
        return sheet.section(QLatin1Char('}'), 0, 0).contains(QLatin1String("Sel.png"));
    }
    // isVisibleTo asks whether a marker would show if the chooser did. With isVisible the count
    // would be 0 while the chooser is closed.
    int VisibleWidthMarkers() {
        int n = 0;
        for (int i = 1; i <= 6; ++i)
            n += bar->getLineChooseUI()->widthMarker(i)->isVisibleTo(bar->getLineChooseUI());
        return n;
    }

    wbpeer::WBServer server;
    QWidget parent;
    IWMultiWhiteBoard* board = nullptr;
    uint32_t boardId = 0;
    IScreenPaint* paint = nullptr;
    ComponentContainer container;
    CMeetingManager manager;
    // Takes the address of manager, so it is declared after it and destroyed before it.
    MeetingPanelRoom room{&manager};
    std::unique_ptr<PanelHooks> hooks;
    std::unique_ptr<MarkToolBar> bar;
};

TEST_F(MarkToolBarTest, ToolClickReachesOnlyTheShownTarget) {
    // Target 0 is the whiteboard, 1 the screen annotation, and 2 means that showWidget has not
    // been called. The row with 2 must stay first, since a target once shown stays in force for
    // the rows after it.
    const struct {
        int target;
        const char* button;
        uint32_t code;
    } cases[] = {
        {2, "eraserBtn", 2}, {0, "dragBtn", 19},       {0, "penBtn", 7},    {0, "highlighterBtn", 8},
        {0, "selectBtn", 1}, {0, "eraserBtn", 2},      {1, "dragBtn", 19},  {1, "penBtn", 7},
        {1, "selectBtn", 1}, {1, "highlighterBtn", 8}, {1, "eraserBtn", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " " << c.button);
        board->SetDrawTool(boardId, 6);
        paint->SetDrawTool(6);
        // Read back rather than taken as 6, so the check holds whatever the board reports for the
        // tool just set.
        const uint32_t boardBefore = board->GetCurDrawTool(boardId);
        if (c.target != 2) bar->showWidget(KV_TOOL_TYPE(c.target));
        Click(c.button);
        // For the row {0, "penBtn", 7} the board must read 7 and the screen stay at 6; with target
        // 1 it is the other way round.
        EXPECT_EQ(board->GetCurDrawTool(boardId), c.target == 0 ? c.code : boardBefore);
        EXPECT_EQ(paint->GetCurDrawTool(), c.target == 1 ? c.code : 6u);
        // The bar notes the choice even with no target shown: the first row gives 2 although
        // neither component was told.
        EXPECT_EQ(bar->currentTool(), c.code);
        for (const char* other : {"dragBtn", "penBtn", "highlighterBtn", "selectBtn", "eraserBtn"})
            EXPECT_EQ(Selected(other), std::string(other) == c.button) << other;
    }
}

TEST_F(MarkToolBarTest, ColourTableReadsBackFromBothComponents) {
    // The words hold red in the low byte: entry 1 is 0x0000FF, and the screenshot test finds its
    // cell drawn as 255, 0, 0.
    const uint32_t words[12] = {0x0000FF, 0xFF8000, 0x009900, 0xFF00FF, 0x0099CC, 0xFFDE00,
                                0x000001, 0x000066, 0x0066FF, 0x00FF54, 0xFFFFFF, 0x00FFF6};
    ColorChooseUI* colours = bar->getColorChooseUI();
    for (int target : {0, 1}) {
        bar->showWidget(KV_TOOL_TYPE(target));
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(testing::Message() << "target " << target << " colour " << n);
            // Both are set back before each click to a value outside the table, so neither a lost
            // call nor one sent to the wrong component can pass on an old colour.
            board->SetDrawColor(boardId, 0x123456);
            paint->SetDrawColor(0x123456);
            colours->colorButton(n)->click();
            // The buttons count from 1 and the table from 0, so button 5 must give words[4],
            // 0x0099CC.
            EXPECT_EQ(board->GetDrawColor(boardId), target == 0 ? words[n - 1] : 0x123456u);
            EXPECT_EQ(paint->GetDrawColor(), target == 1 ? words[n - 1] : 0x123456u);
            EXPECT_EQ(colours->chosenColor(), n);
            EXPECT_EQ(static_cast<KVPushButton*>(bar->button(QStringLiteral("colorBtn")))->getState(), n);
        }
    }
}

TEST_F(MarkToolBarTest, WidthAndStyleButtonsOnTheBoard) {
    bar->showWidget(KV_TOOL_WHITEBOARD);
    LineChooseUI* line = bar->getLineChooseUI();
    // Nothing chosen yet, yet width 1 and style 1 are marked.
    EXPECT_EQ(line->chosenWidth(), 0);
    EXPECT_EQ(line->chosenStyle(), 255);
    EXPECT_EQ(VisibleWidthMarkers(), 1);
    EXPECT_TRUE(line->widthMarker(1)->isVisibleTo(line));
    // The pen width reads back as twice the button's number: button 3 gives 6, button 6 gives 12.
    const struct {
        int width;
        uint32_t penWidth;
    } widths[] = {{3, 6}, {6, 12}, {1, 2}};
    for (const auto& w : widths) {
        line->widthButton(w.width)->click();
        EXPECT_EQ(board->GetLineWidth(boardId), w.penWidth) << w.width;
        EXPECT_EQ(line->chosenWidth(), w.width);
        EXPECT_EQ(VisibleWidthMarkers(), 1);
        EXPECT_TRUE(line->widthMarker(w.width)->isVisibleTo(line));
    }
    for (int n = 1; n <= 5; ++n) {
        line->styleButton(n)->click();
        // Styles are sent counting from 0, so button 3 sets style 2, while the marker keeps the
        // button's number.
        EXPECT_EQ(board->GetLineStyle(boardId), uint32_t(n - 1)) << n;
        EXPECT_EQ(line->chosenStyle(), n - 1);
        for (int m = 1; m <= 5; ++m)
            EXPECT_EQ(line->styleMarker(m)->isVisibleTo(line), m == n) << n << " " << m;
    }
    // The screen annotation kept its own values.
    EXPECT_EQ(paint->GetLineWidth(), 10u);
}

TEST_F(MarkToolBarTest, InitCarriesWhiteboardChoicesToTheScreenAnnotation) {
    bar->showWidget(KV_TOOL_WHITEBOARD);
    bar->getColorChooseUI()->colorButton(5)->click();
    bar->getLineChooseUI()->widthButton(3)->click();
    Click("highlighterBtn");
    bar->showWidget(KV_TOOL_SCREEN);
    // Changing the target sends nothing by itself, so the screen still has its starting colour.
    EXPECT_EQ(paint->GetDrawColor(), 0x123456u);
    // Sends the kept choices to the target now shown: colour 5 as 0x0099CC, width 3 read back as
    // 6, and the highlighter as tool 8.
    bar->init();
    EXPECT_EQ(paint->GetDrawColor(), 0x0099CCu);
    EXPECT_EQ(paint->GetLineWidth(), 6u);
    EXPECT_EQ(paint->GetCurDrawTool(), 8u);
    EXPECT_EQ(bar->getLineChooseUI()->markToolType(), KV_TOOL_SCREEN);
    EXPECT_EQ(bar->getColorChooseUI()->markToolType(), KV_TOOL_SCREEN);
}

TEST_F(MarkToolBarTest, FreshBarFirstInitAppliesThePenAndLeavesTheRest) {
    bar->showWidget(KV_TOOL_WHITEBOARD);
    // With nothing chosen, init sends the pen, tool 7, but no colour, width or style, which keep
    // the values from SetUp. The screen annotation is not the target and keeps tool 6.
    bar->init();
    EXPECT_EQ(board->GetCurDrawTool(boardId), 7u);
    EXPECT_EQ(board->GetDrawColor(boardId), 0x123456u);
    EXPECT_EQ(board->GetLineWidth(boardId), 10u);
    EXPECT_EQ(board->GetLineStyle(boardId), 3u);
    EXPECT_EQ(paint->GetCurDrawTool(), 6u);
}

TEST_F(MarkToolBarTest, ChoosersOpenCloseAndSitUnderTheBar) {
    // Away from the origin, so that a position leaving out the bar's own x or y would fail.
    bar->move(200, 100);
    bar->showWidget(KV_TOOL_WHITEBOARD);
    ColorChooseUI* colours = bar->getColorChooseUI();
    LineChooseUI* line = bar->getLineChooseUI();
    Click("colorBtn");
    ASSERT_TRUE(colours->isVisible());
    // The chooser's right edge meets the bar's, one pixel below it. With a bar 400 wide and 40
    // high at 200, 100, a chooser 120 wide would sit at 480, 141.
    EXPECT_EQ(colours->pos(),
              QPoint(bar->x() + bar->width() - colours->width(), bar->y() + bar->height() + 1));
    Click("colorBtn");
    EXPECT_FALSE(colours->isVisible());
    // Two clicks leave the line chooser open, whereas the second click on the colour button closed
    // its chooser.
    Click("lineBtn");
    Click("lineBtn");
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->pos(), QPoint(bar->x() + bar->width() - line->width(), bar->y() + bar->height() + 1));
    // Width and style can be picked one after the other, so a pick keeps this chooser open;
    // picking a colour below closes the other one.
    line->widthButton(2)->click();
    line->styleButton(2)->click();
    EXPECT_TRUE(line->isVisible());
    line->hide();
    Click("colorBtn");
    colours->colorButton(3)->click();
    EXPECT_FALSE(colours->isVisible());
    // Qt draws a button as hovered while this attribute is set, so it must be gone once the
    // chooser has closed.
    EXPECT_FALSE(bar->button(QStringLiteral("colorBtn"))->testAttribute(Qt::WA_UnderMouse));
    Click("lineBtn");
    // Hiding the bar has to take an open chooser with it.
    bar->hideWidget();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(line->isVisible());
}

TEST_F(MarkToolBarTest, MissingComponentDropsTheCallAndIsLoggedOnce) {
    WarningCount warnings;
    container.board = nullptr;
    // Showing the bar, the two clicks and init all find no board, yet just one warning is due.
    bar->showWidget(KV_TOOL_WHITEBOARD);
    Click("eraserBtn");
    bar->getColorChooseUI()->colorButton(1)->click();
    bar->init();
    EXPECT_EQ(warnings.value(), 1);
    // The dropped call does not undo the choice: the eraser, tool 2, stays the current tool.
    EXPECT_EQ(bar->currentTool(), 2u);
    // Back again, the calls go through; a later loss is told again.
    container.board = board;
    // A call that gets through also arms the warning again, so the next loss raises the count to
    // 2.
    Click("selectBtn");
    EXPECT_EQ(board->GetCurDrawTool(boardId), 1u);
    container.board = nullptr;
    Click("penBtn");
    EXPECT_EQ(warnings.value(), 2);
    // The screen annotation gets a warning of its own, and two clicks without it add one, which
    // makes 3.
    container.paint = nullptr;
    bar->showWidget(KV_TOOL_SCREEN);
    Click("penBtn");
    Click("penBtn");
    EXPECT_EQ(warnings.value(), 3);
}

TEST_F(MarkToolBarTest, TabWindowGetsEveryToolWhateverTheTarget) {
    RecordingTabForm form;
    // Handed over at every share, it still gets each tool once.
    bar->setWBForm(&form);
    bar->setWBForm(&form);
    // No target has been shown yet, and still the tab window gets tool 1.
    Click("selectBtn");
    bar->showWidget(KV_TOOL_SCREEN);
    Click("dragBtn");
    EXPECT_EQ(form.tools, (std::vector<unsigned int>{1, 19}));
    // init hands nothing to the tab window.
    bar->init();
    EXPECT_EQ(form.tools.size(), 2u);
    // Another tab window replaces the first.
    RecordingTabForm next;
    bar->setWBForm(&next);
    Click("penBtn");
    EXPECT_EQ(form.tools.size(), 2u);
    // The pen goes to the new window alone; the first one keeps its two entries.
    EXPECT_EQ(next.tools, std::vector<unsigned int>{7});
}

TEST_F(MarkToolBarTest, MeetingWindowPutsThePenBack) {
    // The bar from SetUp was made without a meeting window. It is dropped and made again once the
    // window exists, so that the window's signal can reach it.
    bar.reset();
    manager.createMeetingUi();
    ASSERT_NE(manager.meetingUi(), nullptr);
    bar.reset(static_cast<MarkToolBar*>(hooks->createMarkToolBar()));
    bar->showWidget(KV_TOOL_WHITEBOARD);
    Click("eraserBtn");
    // Raises the signal by name; invokeMethod returns false if the window has none of that name.
    ASSERT_TRUE(QMetaObject::invokeMethod(manager.meetingUi(), "sgl_resetMarkTool2Pencil"));
    EXPECT_EQ(board->GetCurDrawTool(boardId), 7u);
    EXPECT_TRUE(Selected("penBtn"));
    EXPECT_FALSE(Selected("eraserBtn"));
    // The bar goes before the window it listens to.
    bar.reset();
    manager.releaseMeetingUi();
}

TEST_F(MarkToolBarTest, LanguageChangeRenewsTheToolTips) {
    const struct {
        const char* button;
        const char* chinese;
        const char* english;
    } tips[] = {{"dragBtn", "拖动", "Move"},
                {"penBtn", "手写笔", "Pen"},
                {"highlighterBtn", "荧光笔", "Highlighter"},
                {"selectBtn", "选择", "Select"},
                {"eraserBtn", "橡皮擦", "Eraser"},
                {"lineBtn", "线条", "Line"},
                {"colorBtn", "颜色", "Colour"}};
    // With no translator installed the tips are the source texts.
    for (const auto& t : tips)
        EXPECT_EQ(bar->button(QLatin1String(t.button))->toolTip(), QString::fromUtf8(t.chinese));
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(KV_LANGUAGES_DIR "/korvani_en.qm")));
    QCoreApplication::installTranslator(&english);
    // The change reaches the widgets as a posted event.
    ASSERT_TRUE(kvtest::waitFor([&] {
        // Each round runs the event loop, without which the posted event would not arrive. The pen
        // button ends the wait, then the loop below checks the whole table.
        QCoreApplication::processEvents();
        return bar->button(QStringLiteral("penBtn"))->toolTip() == QLatin1String("Pen");
    }));
    for (const auto& t : tips)
        EXPECT_EQ(bar->button(QLatin1String(t.button))->toolTip(), QLatin1String(t.english));
    // The way back counts too: without the translator the tips must return to the source texts.
    QCoreApplication::removeTranslator(&english);
    ASSERT_TRUE(kvtest::waitFor([&] {
        QCoreApplication::processEvents();
        return bar->button(QStringLiteral("penBtn"))->toolTip() != QLatin1String("Pen");
    }));
    for (const auto& t : tips)
        EXPECT_EQ(bar->button(QLatin1String(t.button))->toolTip(), QString::fromUtf8(t.chinese));
}

// The bar with both choosers open under it, as one picture in build/screenshots/ui/panels/; the
// colour cells and the chosen colour on the bar's colour button come from the style sheets.
TEST_F(MarkToolBarTest, ScreenshotOfTheBarWithBothChoosers) {
    // The application's style sheet draws the windows, as in the program.
    const kvtest::ProgramStyle style;
    ASSERT_TRUE(style.loaded());
    bar->move(300, 100);
    bar->showWidget(KV_TOOL_WHITEBOARD);
    // Colour and width are picked before the choosers are opened, because picking a colour closes
    // its chooser.
    bar->getColorChooseUI()->colorButton(1)->click();
    bar->getLineChooseUI()->widthButton(3)->click();
    Click("lineBtn");
    Click("colorBtn");
    LineChooseUI* line = bar->getLineChooseUI();
    ColorChooseUI* colours = bar->getColorChooseUI();
    ASSERT_TRUE(line->isVisible());
    ASSERT_TRUE(colours->isVisible());
    // Grabbed once the choices are made, so the bar's picture already shows colour 1 on its
    // button.
    const QImage barShot = bar->grab().toImage();
    const QImage lineShot = line->grab().toImage();
    const QImage colourShot = colours->grab().toImage();
    // Both choosers hang from the bar's right edge; the line chooser is drawn beside the colour one.
    QImage shot(bar->width() + lineShot.width() + 10, bar->height() + 1 + lineShot.height(),
                QImage::Format_ARGB32);
    shot.fill(QColor(60, 60, 60));
    QPainter painter(&shot);
    // The bar is shifted right by the line chooser's width plus 10, which leaves room for that
    // chooser at the left edge. With a bar 400 wide and a line chooser 150 wide the picture is 560
    // wide and the bar starts at 160.
    painter.drawImage(lineShot.width() + 10, 0, barShot);
    painter.drawImage(0, bar->height() + 1, lineShot);
    painter.drawImage(shot.width() - colourShot.width(), bar->height() + 1, colourShot);
    painter.end();
    const QString dir = QString::fromStdString(kvtest::sourceDir()) + "/build/screenshots/ui/panels";
    // Saving does not create directories, so the path is made first.
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + "/marktoolbar-choosers.png"));
    for (QWidget* w : std::initializer_list<QWidget*>{bar.get(), line, colours})
        EXPECT_EQ(kvtest::screenshotFaults(w, "marktoolbar-choosers"), "");

    // The geometry is relative to the chooser, as are the pixels of its picture, so the centre can
    // be used without conversion.
    const QPoint red = colours->colorButton(1)->geometry().center();
    EXPECT_EQ(colourShot.pixelColor(red), QColor(255, 0, 0));
    const QPoint green = colours->colorButton(3)->geometry().center();
    EXPECT_EQ(colourShot.pixelColor(green), QColor(0, 153, 0));
    EXPECT_EQ(barShot.pixelColor(5, 5), QColor(0, 0, 0));
    // The colour button shows colour 1 in its middle.
    const QRect colourButton = bar->button(QStringLiteral("colorBtn"))->geometry().translated(0, 0);
    EXPECT_EQ(barShot.pixelColor(colourButton.center()), QColor(255, 0, 0));
}

// The panel hooks hand each panel with the faces of its own class, and start the whiteboard's
// drawing only in the view they made: the meeting window offers whatever view it holds.
class SurfaceRoom : public MeetingPanelRoom {
public:
    // Notes who asked for a whiteboard and makes none, so the test needs no server and sees just
    // the calls.
    IWMultiWhiteBoard* createWhiteBoard(QWidget* parent) override {
        parents.push_back(parent);
        return nullptr;
    }
    std::vector<QWidget*> parents;
};

TEST(PanelHooksMade, FacesFollowThePanelAndOnlyTheMadeViewGetsTheSurface) {
    SurfaceRoom room;
    PanelHooks hooks(room);
    // Which faces each panel must come with; the side and invite faces must be null for these
    // three.
    const struct {
        MeetingWindowHooks::Panel panel;
        bool joinRequests;
        bool presentRequests;
    } cases[] = {{MeetingWindowHooks::JoinRequest, true, false},
                 {MeetingWindowHooks::PresentRequest, false, true},
                 {MeetingWindowHooks::MultiWB, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.panel));
        const MadePanel made = hooks.createPanel(c.panel);
        // The caller owns the made widget. Taking it before the assertions frees it even when one
        // of them ends the test.
        std::unique_ptr<QWidget> owned(made.widget);
        ASSERT_NE(made.widget, nullptr);
        EXPECT_EQ(made.joinRequests != nullptr, c.joinRequests);
        EXPECT_EQ(made.presentRequests != nullptr, c.presentRequests);
        EXPECT_EQ(made.side, nullptr);
        EXPECT_EQ(made.invite, nullptr);
    }
    // The view made in the loop is already deleted, so this one is made anew and is the view that
    // the hooks must recognise.
    const MadePanel board = hooks.createPanel(MeetingWindowHooks::MultiWB);
    std::unique_ptr<QWidget> owned(board.widget);
    QWidget stranger;
    // Neither a foreign widget nor null may start the drawing, so the room has not been asked yet.
    hooks.initWhiteBoardView(&stranger);
    hooks.initWhiteBoardView(nullptr);
    EXPECT_TRUE(room.parents.empty());
    hooks.initWhiteBoardView(board.widget);
    // Asked exactly once, with the made view as parent.
    EXPECT_EQ(room.parents, std::vector<QWidget*>{board.widget});
}

}  // namespace

#include "MarkToolBarTest.moc"
