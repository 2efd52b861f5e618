// The video area's arrangements: for every arrangement, tile count and page, the grid cell and
// span of every tile, the data holder and the background labels; what is hidden; the page
// clamps; the paging buttons, their clicks and positions; the tiled rows; the local tile's
// place; and the background the area paints under its tiles.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <map>
#include <optional>
#include <sstream>

#include "VideoRig.h"

namespace {

using videorig::AreaRig;

// The four values in the order in which QGridLayout::getItemPosition returns them.
struct Cell {
    int row, column, rowSpan, columnSpan;
    bool operator==(const Cell& o) const {
        return row == o.row && column == o.column && rowSpan == o.rowSpan && columnSpan == o.columnSpan;
    }
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
    return out << "(" << c.row << "," << c.column << " span " << c.rowSpan << "x" << c.columnSpan << ")";
}

// A widget that is not in the grid has index -1 and gives an empty result. The tests rely on this
// to tell a tile left out of the arrangement from one in cell (0, 0).
std::optional<Cell> cellOf(QGridLayout* grid, QWidget* widget) {
    const int index = grid->indexOf(widget);
    if (index < 0) return std::nullopt;
    Cell c{};
    grid->getItemPosition(index, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

// What is on show: a tile by its list position, the data holder, or a background label.
constexpr int kHolder = -1;
constexpr int kLabel = -10;  // kLabel - i: label i
// One expected widget and its cell. The number is a position in the current tile list and not a
// user id, so the same slots can be used after tiles have left or changed places.
struct Slot {
    int what;
    Cell cell;
};
using Slots = std::vector<Slot>;

// The first list is taken by value and extended, so a row of a table can join large tile, holder
// and strip parts in one expression.
Slots operator+(Slots a, const Slots& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The large area is ten columns wide because a strip of five tiles, two columns each, runs under
// it. It takes rows 0 to 2, and the strip sits in row 4.
Slots large(int position) {
    return {{position, {0, 0, 3, 10}}};
}
Slots holder() {
    return {{kHolder, {0, 0, 3, 10}}};
}
// k strip tiles from list position `first`, the first at grid column `column`.
Slots strip(int first, int k, int column) {
    // The starting column that centres k tiles in ten columns is 5 - k: one tile starts at 4, two
    // at 3, three at 2 and a full strip of five at 0.
    Slots out;
    for (int j = 0; j < k; ++j) out.push_back({first + j, {4, column + 2 * j, 1, 2}});
    return out;
}
// Tiles of one tiled row from list position `first`.
Slots tiledRow(int row, int first, int k, int column) {
    // A tile is two columns wide, so a shorter row can be shifted by half a tile. With three tiles
    // in the full row, a row of two starts at column 1 and its second tile is at 3.
    Slots out;
    for (int j = 0; j < k; ++j) out.push_back({first + j, {row, column + 2 * j, 1, 2}});
    return out;
}
// Fills a single column from the top, one row for each entry. Tiles and labels can be mixed, as a
// label stands where a tile is lacking.
Slots column(std::initializer_list<int> whats) {
    Slots out;
    int row = 0;
    for (int what : whats) out.push_back({what, {row++, 0, 1, 1}});
    return out;
}

struct Buttons {
    bool pre, next, up, down;
    bool operator==(const Buttons& o) const {
        return pre == o.pre && next == o.next && up == o.up && down == o.down;
    }
};
std::ostream& operator<<(std::ostream& out, const Buttons& b) {
    return out << "pre " << b.pre << " next " << b.next << " up " << b.up << " down " << b.down;
}
constexpr Buttons kNone{false, false, false, false};
constexpr Buttons kNext{false, true, false, false};

// Keeps the helpers that bring an area to a known state and compare everything in it with a list
// of slots. Widgets missing from that list are checked too, so a leftover of an earlier
// arrangement fails the test.
class VideoLayout : public ::testing::Test, public AreaRig {
protected:
    // A new area in `mode` with n remote tiles, laid out once.
    void fresh(int mode, int n, int firstId = 100) {
        // A new area starts at page 1 with no tiles, so the clicks of a test count from there. The
        // arrangement is set before layoutChange, since setting it lays nothing out. With the
        // default first id, list position i holds user 100 + i.
        area = std::make_unique<CMultiVideoUI>();
        area->setContainer(&container);
        area->resize(800, 600);
        area->setCurLayoutMode(mode);
        addRemotes(uint32_t(firstId), n);
        area->layoutChange();
    }
    Buttons buttons() const {
        // isHidden tells whether a button was itself hidden. isVisible would be false for all four
        // as long as the area is not on the screen, which it is not in most of these tests.
        return {!area->preButton()->isHidden(), !area->nextButton()->isHidden(),
                !area->upButton()->isHidden(), !area->downButton()->isHidden()};
    }
    QWidget* widgetOf(int what) const {
        if (what == kHolder) return area->dataHolder();
        // For label 2 the number is -12, and -10 + 12 gives index 2 again. The holder's -1 is
        // above kLabel and is handled before it; other numbers index the tile list directly, so an
        // expected position must be below the tile count.
        if (what <= kLabel) return area->backgroundLabels()[kLabel - what];
        return area->videos()[what];
    }
    // Every slot's widget in its cell and shown; every other tile, the holder and every other
    // label out of the grid and hidden, with a tile's name label hidden too.
    void expectShown(const Slots& expected) {
        // Collects what could be in the grid, on show or not, so that the loop below can also find
        // what should have been taken out.
        std::vector<QWidget*> all;
        for (CVideoUI* tile : area->videos()) all.push_back(tile);
        all.push_back(area->dataHolder());
        for (QLabel* label : area->backgroundLabels()) all.push_back(label);
        for (QWidget* widget : all) {
            // Stays null when no expected slot names this widget, which then has to be out of the
            // grid and hidden.
            const Slot* slot = nullptr;
            for (const Slot& s : expected)
                if (widgetOf(s.what) == widget) slot = &s;
            const std::optional<Cell> cell = cellOf(area->gridLayout(), widget);
            // Null for the holder and the labels, which have no name label to check.
            auto* tile = qobject_cast<CVideoUI*>(widget);
            if (slot) {
                SCOPED_TRACE(testing::Message() << "slot " << slot->what);
                // Ends the helper when the widget has no cell, because the next line reads the
                // value.
                ASSERT_TRUE(cell.has_value());
                EXPECT_EQ(*cell, slot->cell);
                EXPECT_FALSE(widget->isHidden());
                if (tile) {
                    EXPECT_FALSE(tile->nameLabel()->isHidden());
                }
            } else {
                SCOPED_TRACE(widget->objectName().toStdString() +
                             (tile ? " of user " + std::to_string(tile->GetUserID()) : std::string()));
                EXPECT_FALSE(cell.has_value());
                EXPECT_TRUE(widget->isHidden());
                if (tile) {
                    EXPECT_TRUE(tile->nameLabel()->isHidden());
                }
            }
        }
    }
    // The cells of the tiles by user, to see that nothing was laid out again.
    std::map<uint32_t, std::optional<Cell>> grid() const {
        // Tiles outside the grid are kept as empty values, so a tile that appears or disappears
        // changes the map as well. The key is the user id, which is enough here because these
        // tests give a user one tile.
        std::map<uint32_t, std::optional<Cell>> out;
        for (CVideoUI* tile : area->videos()) out[tile->GetUserID()] = cellOf(area->gridLayout(), tile);
        return out;
    }
};

// Every row starts from a fresh area, clicks and then checks page, cells, buttons and order. Both
// kinds of click are made in all arrangements, which shows that the ones foreign to an arrangement
// leave it alone.
TEST_F(VideoLayout, ArrangementTable) {
    struct Case {
        int mode, n, nextClicks, downClicks, page;
        Slots shown;
        Buttons buttons;
    };
    const int N = CMultiVideoUI::Normal, D = CMultiVideoUI::NormalData, T = CMultiVideoUI::Tiled,
              V1 = CMultiVideoUI::Vertical1, V2 = CMultiVideoUI::Vertical2;
    // On page p the normal strip starts at list position p beside the large tile 0, and the strip
    // with data at p - 1. Nine normal tiles after two clicks are at page 3 with positions 3 to 7;
    // position 8 is left, so next stays on show. The vertical column of four starts at p - 1: six
    // tiles at page 2 show positions 1 to 4, with one tile left on either side.
    const Case cases[] = {
        {N, 0, 0, 0, 1, {}, kNone},
        {N, 1, 0, 0, 1, {{0, {0, 0, 1, 1}}}, kNone},
        {N, 2, 0, 0, 1, large(0) + strip(1, 1, 4), kNone},
        {N, 3, 0, 0, 1, large(0) + strip(1, 2, 3), kNone},
        {N, 6, 0, 0, 1, large(0) + strip(1, 5, 0), kNone},
        {N, 7, 0, 0, 1, large(0) + strip(1, 5, 0), kNext},
        {N, 7, 1, 0, 2, large(0) + strip(2, 5, 0), {true, false, false, false}},
        {N, 9, 2, 0, 3, large(0) + strip(3, 5, 0), {true, true, false, false}},
        {D, 0, 0, 0, 1, {}, kNone},
        {D, 1, 0, 0, 1, holder() + strip(0, 1, 4), kNone},
        {D, 3, 0, 0, 1, holder() + strip(0, 3, 2), kNone},
        {D, 5, 0, 0, 1, holder() + strip(0, 5, 0), kNone},
        {D, 6, 0, 0, 1, holder() + strip(0, 5, 0), kNext},
        {D, 6, 1, 0, 2, holder() + strip(1, 5, 0), {true, false, false, false}},
        {D, 8, 2, 0, 3, holder() + strip(2, 5, 0), {true, true, false, false}},
        {T, 0, 0, 0, 1, {}, kNone},
        {T, 5, 0, 0, 1, tiledRow(0, 0, 3, 0) + tiledRow(1, 3, 2, 1), kNone},
        {T, 10, 0, 0, 1, tiledRow(0, 0, 4, 0) + tiledRow(1, 4, 4, 0) + tiledRow(2, 8, 2, 2), kNone},
        {T, 10, 1, 1, 1, tiledRow(0, 0, 4, 0) + tiledRow(1, 4, 4, 0) + tiledRow(2, 8, 2, 2), kNone},
        {V1, 0, 0, 0, 1, {{kLabel, {0, 0, 1, 1}}}, kNone},
        {V1, 3, 0, 0, 1, {{0, {0, 0, 1, 1}}}, kNone},
        {V2, 0, 0, 0, 1, column({kLabel, kLabel - 1, kLabel - 2, kLabel - 3}), kNone},
        {V2, 2, 0, 0, 1, column({0, 1, kLabel - 2, kLabel - 3}), kNone},
        {V2, 4, 0, 1, 1, column({0, 1, 2, 3}), kNone},
        {V2, 6, 0, 0, 1, column({0, 1, 2, 3}), {false, false, false, true}},
        {V2, 6, 0, 1, 2, column({1, 2, 3, 4}), {false, false, true, true}},
        {V2, 6, 0, 2, 3, column({2, 3, 4, 5}), {false, false, true, false}},
        {V2, 6, 1, 0, 1, column({0, 1, 2, 3}), {false, false, false, true}},
        // Any other value: the normal arrangement without its buttons, and clicks do nothing.
        {0, 3, 0, 0, 1, large(0) + strip(1, 2, 3), kNone},
        {6, 3, 0, 0, 1, large(0) + strip(1, 2, 3), kNone},
        {0, 7, 1, 0, 1, large(0) + strip(1, 5, 0), kNone},
        {6, 8, 1, 0, 1, large(0) + strip(1, 5, 0), kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.n << " tiles, " << c.nextClicks
                                        << " next and " << c.downClicks << " down clicks");
        fresh(c.mode, c.n);
        for (int i = 0; i < c.nextClicks; ++i) area->onNextBtnClicked();
        for (int i = 0; i < c.downClicks; ++i) area->onDownBtnClicked();
        EXPECT_EQ(area->pageIndex(), c.page);
        expectShown(c.shown);
        EXPECT_EQ(buttons(), c.buttons);
        // Paging selects tiles by position and must not reorder the list. The ids expected are 100
        // upwards in the order of adding, also for the tiles not on show.
        EXPECT_EQ(order(), [&] {
            std::vector<uint32_t> ids;
            for (int i = 0; i < c.n; ++i) ids.push_back(100 + uint32_t(i));
            return ids;
        }()) << "remote tiles of equal rank keep the order they came in";
    }
}

// Goes forward first and then back, as the previous buttons have nothing to do on a new area.
TEST_F(VideoLayout, PreviousClicksStepBackToTheFirstPage) {
    struct Case {
        int mode, n, nextClicks, preClicks, page;
        Slots shown;
        Buttons buttons;
    };
    // Nine normal tiles reach page 4, their last, with three clicks; one back gives page 3. In the
    // last row the first click back leads from page 2 to 1 and the second finds the first page and
    // stays there.
    const Case cases[] = {
        {CMultiVideoUI::Normal, 9, 3, 1, 3, large(0) + strip(3, 5, 0), {true, true, false, false}},
        {CMultiVideoUI::Normal, 9, 3, 3, 1, large(0) + strip(1, 5, 0), kNext},
        {CMultiVideoUI::NormalData, 8, 3, 1, 3, holder() + strip(2, 5, 0), {true, true, false, false}},
        {CMultiVideoUI::NormalData, 8, 1, 2, 1, holder() + strip(0, 5, 0), kNext},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.n << " tiles");
        fresh(c.mode, c.n);
        for (int i = 0; i < c.nextClicks; ++i) area->onNextBtnClicked();
        for (int i = 0; i < c.preClicks; ++i) area->onPreBtnClicked();
        EXPECT_EQ(area->pageIndex(), c.page);
        expectShown(c.shown);
        EXPECT_EQ(buttons(), c.buttons);
    }
    // Seven tiles reach page 4 with three clicks, where position 6 ends the column. One step up
    // leaves a tile hidden on both sides, so both buttons are on show.
    fresh(CMultiVideoUI::Vertical2, 7);
    for (int i = 0; i < 3; ++i) area->onDownBtnClicked();
    area->onUpBtnClicked();
    EXPECT_EQ(area->pageIndex(), 3);
    expectShown(column({2, 3, 4, 5}));
    EXPECT_EQ(buttons(), Buttons({false, false, true, true}));
}

// Reads the rows back from the grid and writes their sizes as text, which is compared with the
// table. The cells are then checked for their columns.
TEST_F(VideoLayout, TiledRowsAreFilledInOrderAndThePartialRowIsCentred) {
    // The columns are the smallest number whose square holds all tiles: 9 tiles fit in 3 columns,
    // 10 need 4. Rows are filled from the top, so the remainder lands in the last one: 17 tiles in
    // 5 columns give 5+5+5+2.
    const std::map<int, std::string> rows = {
        {1, "1"},      {2, "2"},      {3, "2+1"},      {4, "2+2"},      {5, "3+2"},
        {6, "3+3"},    {7, "3+3+1"},  {8, "3+3+2"},    {9, "3+3+3"},    {10, "4+4+2"},
        {11, "4+4+3"}, {12, "4+4+4"}, {13, "4+4+4+1"}, {17, "5+5+5+2"},
    };
    for (const auto& [n, expected] : rows) {
        SCOPED_TRACE(testing::Message() << n << " tiles");
        fresh(CMultiVideoUI::Tiled, n);
        std::map<int, std::vector<Cell>> byRow;
        // Starts before row 0 and column 0, so the first tile passes the order check below like
        // the others.
        Cell last{-1, -1, 0, 0};
        for (CVideoUI* tile : area->videos()) {
            const std::optional<Cell> cell = cellOf(area->gridLayout(), tile);
            ASSERT_TRUE(cell.has_value());
            EXPECT_FALSE(tile->isHidden());
            EXPECT_EQ(cell->rowSpan, 1);
            EXPECT_EQ(cell->columnSpan, 2);
            EXPECT_TRUE(cell->row > last.row || (cell->row == last.row && cell->column > last.column))
                << "in list order, row by row";
            last = *cell;
            byRow[cell->row].push_back(*cell);
        }
        std::string shape;
        int columns = 0;
        for (const auto& [row, cells] : byRow) {
            shape += (shape.empty() ? "" : "+") + std::to_string(cells.size());
            // The widest row gives the column count, from which the shift of the shorter rows is
            // worked out.
            columns = std::max(columns, int(cells.size()));
        }
        EXPECT_EQ(shape, expected);
        for (const auto& [row, cells] : byRow) {
            const int rest = int(cells.size());
            for (int k = 0; k < rest; ++k)
                EXPECT_EQ(cells[size_t(k)].column, columns - rest + 2 * k) << "row " << row;
        }
        EXPECT_EQ(buttons(), kNone);
    }
}

TEST_F(VideoLayout, LocalTileTakesItsPlaceByArrangement) {
    struct Case {
        int mode, remotes;
        int localAt;
    };
    // The position is an index in the tile list. Alone, the local tile is at 0 and large; with
    // others it goes to 1, the first strip place. With data the holder has the large place, so the
    // strip starts at 0. In the vertical arrangements it comes last, as its stamp puts it behind
    // remote tiles that have none.
    const Case cases[] = {
        {CMultiVideoUI::Normal, 0, 0},    {CMultiVideoUI::Normal, 3, 1},
        {CMultiVideoUI::Normal, 7, 1},    {CMultiVideoUI::NormalData, 3, 0},
        {CMultiVideoUI::Tiled, 3, 0},     {CMultiVideoUI::Vertical1, 3, 3},
        {CMultiVideoUI::Vertical2, 3, 3}, {0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.remotes << " other tiles");
        fresh(c.mode, c.remotes);
        ASSERT_TRUE(area->AddVideo(1, 0));
        area->OnUserVideoState(1, 2, 0);  // the camera is on: the tile is marked local
        EXPECT_EQ(order()[size_t(c.localAt)], 1u);
    }
    // The large tile of the normal arrangement is never the local one, whatever its rank.
    fresh(CMultiVideoUI::Normal, 2);
    ASSERT_TRUE(area->AddVideo(1, 0));
    area->OnUserVideoState(1, 2, 0);
    // The presenter rank would sort the local tile to the front. It is moved to position 1 all the
    // same, and user 100 gets the large place.
    area->OnUserDataState(1, 2);
    EXPECT_EQ(area->FindVideo(1, 0)->getSortID(), CMultiVideoUI::kSortPresenter);
    EXPECT_EQ(order(), std::vector<uint32_t>({100, 1, 101}));
    expectShown(large(0) + strip(1, 2, 3));
}

// An arrangement has its own last page, and the page number is carried over when the arrangement
// or the tile count changes. The relayout has to bring it into range, or the strip would run past
// the end of the list.
TEST_F(VideoLayout, ArrangementsPullALatePageBack) {
    // From vertical 2 at page n - 3 to normal with data: page n - 4, five tiles on show.
    struct Switch {
        int n, downs, page;
        Slots shown;
    };
    // Six tiles are at page 3 in the vertical arrangement. With data that page would need
    // positions 2 to 6, one more than there are, so the page becomes 2 and shows 1 to 5.
    const Switch switches[] = {
        {5, 1, 1, holder() + strip(0, 5, 0)},
        {6, 2, 2, holder() + strip(1, 5, 0)},
        {8, 4, 4, holder() + strip(3, 5, 0)},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(testing::Message() << s.n << " tiles");
        fresh(CMultiVideoUI::Vertical2, s.n);
        for (int i = 0; i < s.downs; ++i) area->onDownBtnClicked();
        ASSERT_EQ(area->pageIndex(), s.n - 3);
        area->setCurLayoutMode(CMultiVideoUI::NormalData);
        area->layoutChange();
        EXPECT_EQ(area->pageIndex(), s.page);
        expectShown(s.shown);
    }

    // Tiles leaving vertical 2 at a late page: four tiles (or all) stay on show.
    fresh(CMultiVideoUI::Vertical2, 8);
    for (int i = 0; i < 4; ++i) area->onDownBtnClicked();
    ASSERT_EQ(area->pageIndex(), 5);
    struct Leave {
        int page;
        Slots shown;
    };
    // Eight tiles start at page 5, and the last page is the count less 3: seven tiles give 4, six
    // give 3, five give 2 and four give 1. With three tiles the page stays at 1 and the free row
    // gets its label.
    const Leave leaves[] = {
        {4, column({3, 4, 5, 6})}, {3, column({2, 3, 4, 5})},          {2, column({1, 2, 3, 4})},
        {1, column({0, 1, 2, 3})}, {1, column({0, 1, 2, kLabel - 3})},
    };
    // The tile at the front of the list leaves each time, so the positions of the others move down
    // by one while the slots keep naming positions.
    uint32_t leaving = 100;
    for (const Leave& l : leaves) {
        SCOPED_TRACE(testing::Message() << area->getVideoCount() - 1 << " tiles left");
        area->RemoveVideoAndRelayWindow(leaving++, 0);
        EXPECT_EQ(area->pageIndex(), l.page);
        expectShown(l.shown);
    }

    // The normal arrangement keeps a full strip when tiles leave at its last page.
    fresh(CMultiVideoUI::Normal, 9);
    // Three clicks reach page 4, the last for nine tiles, and the fourth does not pass it.
    for (int i = 0; i < 4; ++i) area->onNextBtnClicked();
    ASSERT_EQ(area->pageIndex(), 4);
    // Under the tiled arrangement the removal leaves page 4 as it is, although eight tiles end at
    // page 3. The return to normal then has to correct it.
    area->setCurLayoutMode(CMultiVideoUI::Tiled);
    area->RemoveVideoAndRelayWindow(100, 0);
    area->setCurLayoutMode(CMultiVideoUI::Normal);
    area->layoutChange();
    EXPECT_EQ(area->pageIndex(), 3);
    expectShown(large(0) + strip(3, 5, 0));
}

// An edge click sets the page without laying the tiles out again. The inconsistent page it
// corrects is reached through the tiled arrangement, which neither uses nor clamps the page.
TEST_F(VideoLayout, ClicksAtTheEdgesSetThePageWithoutRelayout) {
    // The clicks are held as member pointers so that one loop serves the next and the down button.
    // The forward clicks reach the last page; the edge click is the one under test.
    struct Case {
        int mode, n;
        void (CMultiVideoUI::*forward)();
        int forwardClicks, pageBefore;
        void (CMultiVideoUI::*edge)();
        int pageAfter;
        Slots shownAfterRelayout;
    };
    // Eight normal tiles end at page 3. With one removed the last page is 2, so the click on next
    // finds the page past the end and sets it to 2, one back instead of one forward.
    const Case cases[] = {
        {CMultiVideoUI::Normal, 8, &CMultiVideoUI::onNextBtnClicked, 2, 3, &CMultiVideoUI::onNextBtnClicked,
         2, large(0) + strip(2, 5, 0)},
        {CMultiVideoUI::NormalData, 7, &CMultiVideoUI::onNextBtnClicked, 2, 3,
         &CMultiVideoUI::onNextBtnClicked, 2, holder() + strip(1, 5, 0)},
        {CMultiVideoUI::Vertical2, 7, &CMultiVideoUI::onDownBtnClicked, 3, 4,
         &CMultiVideoUI::onDownBtnClicked, 3, column({2, 3, 4, 5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.n << " tiles");
        fresh(c.mode, c.n);
        for (int i = 0; i < c.forwardClicks; ++i) (area.get()->*c.forward)();
        ASSERT_EQ(area->pageIndex(), c.pageBefore);
        area->setCurLayoutMode(CMultiVideoUI::Tiled);
        // The last tile of the list goes, so the positions of the others do not change.
        area->RemoveVideoAndRelayWindow(100 + uint32_t(c.n - 1), 0);
        ASSERT_EQ(area->pageIndex(), c.pageBefore) << "kept by the tiled arrangement";
        const auto before = grid();
        // The arrangement is set back without a relayout, so the tiles are still in their tiled
        // cells when the click comes. The comparison of the grid relies on this.
        area->setCurLayoutMode(c.mode);
        (area.get()->*c.edge)();
        EXPECT_EQ(area->pageIndex(), c.pageAfter);
        EXPECT_EQ(grid(), before) << "no relayout";
        EXPECT_EQ(buttons(), kNone) << "as the tiled relayout left them";
        area->layoutChange();
        EXPECT_EQ(area->pageIndex(), c.pageAfter);
        expectShown(c.shownAfterRelayout);
    }

    // A click outside its arrangement or below its tile count does nothing.
    struct Idle {
        int mode, n;
        void (CMultiVideoUI::*click)();
    };
    // The counts of 6, 5 and 4 are what one page of these arrangements just holds, so there is
    // nothing to page to. The other rows have enough tiles but a button that belongs to another
    // arrangement, or none at all.
    const Idle idles[] = {
        {CMultiVideoUI::Tiled, 9, &CMultiVideoUI::onNextBtnClicked},
        {CMultiVideoUI::Normal, 6, &CMultiVideoUI::onNextBtnClicked},
        {CMultiVideoUI::NormalData, 5, &CMultiVideoUI::onNextBtnClicked},
        {CMultiVideoUI::Vertical2, 4, &CMultiVideoUI::onDownBtnClicked},
        {CMultiVideoUI::Normal, 9, &CMultiVideoUI::onDownBtnClicked},
        {CMultiVideoUI::Vertical2, 9, &CMultiVideoUI::onNextBtnClicked},
    };
    for (const Idle& c : idles) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.n << " tiles");
        fresh(c.mode, c.n);
        const auto before = grid();
        (area.get()->*c.click)();
        EXPECT_EQ(area->pageIndex(), 1);
        EXPECT_EQ(grid(), before);
    }
}

TEST_F(VideoLayout, ButtonsSitByTheStripAndTheColumnAboveTheTiles) {
    // Qt holds back the resize event of a hidden widget until it is shown, and childAt finds
    // visible children only, so this test needs the area on show.
    area->show();
    struct Case {
        int w, h;
        QPoint pre, next, up, down;
    };
    // Previous and next are centred on the bottom quarter: at height 500 it starts at 375 and is
    // 125 high, so 375 + 62 - 19 gives 418. Up and down touch the bottom edge and are centred at
    // one fifth and one half of the width: at 800 that is 160 - 19 = 141 and 400 - 19 = 381. The
    // row with 801 x 601 pins the rounding down.
    const Case cases[] = {
        {800, 600, {0, 506}, {782, 506}, {141, 582}, {381, 582}},
        {801, 601, {0, 506}, {783, 506}, {141, 583}, {381, 583}},
        {1000, 500, {0, 418}, {982, 418}, {181, 482}, {481, 482}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        area->resize(c.w, c.h);
        EXPECT_EQ(area->preButton()->geometry(), QRect(c.pre, QSize(18, 38)));
        EXPECT_EQ(area->nextButton()->geometry(), QRect(c.next, QSize(18, 38)));
        EXPECT_EQ(area->upButton()->geometry(), QRect(c.up, QSize(38, 18)));
        EXPECT_EQ(area->downButton()->geometry(), QRect(c.down, QSize(38, 18)));
    }
    area->resize(800, 600);
    area->setCurLayoutMode(CMultiVideoUI::Normal);
    addRemotes(10, 8);
    area->layoutChange();
    // Page 2 of eight tiles has tiles hidden on both sides, so both buttons are visible and
    // childAt can find them.
    area->onNextBtnClicked();
    // childAt returns the topmost child at a point. A tile lies under the button there, so a
    // button not raised above the tiles would give the tile instead.
    for (QPushButton* button : {area->preButton(), area->nextButton()})
        EXPECT_EQ(area->childAt(button->geometry().center()), button) << "above the strip tile under it";
    area->setCurLayoutMode(CMultiVideoUI::Vertical2);
    area->layoutChange();
    area->onDownBtnClicked();
    for (QPushButton* button : {area->upButton(), area->downButton()})
        EXPECT_EQ(area->childAt(button->geometry().center()), button) << "above the bottom cell";
}

// Compares pixels at the left edge of a rendered image, where the grid's margin leaves the area's
// own painting uncovered by tiles.
TEST_F(VideoLayout, BackgroundByArrangement) {
    const QRgb black = qRgb(0, 0, 0);
    const QRgb strip = qRgb(40, 44, 54);
    // The two markers have a zero alpha part, while qRgb sets it to 255, so neither can be equal
    // to a real colour of the table.
    constexpr QRgb kPicture = 1;  // the default picture
    constexpr QRgb kNothing = 2;  // the widget's own background: nothing painted
    struct Case {
        int mode, n, h;
        std::vector<std::pair<int, QRgb>> rows;  // at column 0, inside the grid's margin
    };
    // The strip colour starts at three times the rounded quarter of the height, 450 for 600. A
    // height of 601 has the same quarter of 150, so four of them end at row 599 and row 600 stays
    // unpainted. One normal tile has no strip under it and is black all the way down.
    const Case cases[] = {
        {CMultiVideoUI::Normal, 0, 600, {{0, kPicture}, {300, kPicture}, {599, kPicture}}},
        {CMultiVideoUI::Normal, 1, 600, {{0, black}, {450, black}, {599, black}}},
        {CMultiVideoUI::Normal, 3, 600, {{0, black}, {449, black}, {450, strip}, {599, strip}}},
        {CMultiVideoUI::Normal, 3, 601, {{449, black}, {450, strip}, {599, strip}, {600, kNothing}}},
        {CMultiVideoUI::NormalData, 0, 600, {{0, kPicture}, {599, kPicture}}},
        {CMultiVideoUI::NormalData, 1, 600, {{0, black}, {449, black}, {450, strip}, {599, strip}}},
        {CMultiVideoUI::Tiled, 0, 600, {{0, kPicture}, {599, kPicture}}},
        {CMultiVideoUI::Tiled, 2, 600, {{0, strip}, {599, strip}}},
        {CMultiVideoUI::Vertical1, 0, 600, {{0, strip}, {599, strip}}},
        {CMultiVideoUI::Vertical2, 2, 600, {{0, strip}, {599, strip}}},
        {0, 3, 600, {{0, kNothing}, {599, kNothing}}},
        {6, 0, 600, {{0, kNothing}, {599, kNothing}}},
    };
    const QImage picture(QStringLiteral(":/new/prefix1/image/skin/VideoDefault.png"));
    ASSERT_FALSE(picture.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.n << " tiles, height " << c.h);
        fresh(c.mode, c.n);
        area->resize(800, c.h);
        const QImage shot = area->grab().toImage();
        // The expected picture is stretched to the whole area without keeping its proportions and
        // brought to the format of the shot, so pixels at the same place can be compared.
        const QImage scaled = picture.scaled(800, c.h).convertToFormat(shot.format());
        const QRgb own = area->palette().color(QPalette::Window).rgb();
        for (const auto& [row, expected] : c.rows) {
            SCOPED_TRACE(testing::Message() << "row " << row);
            const QRgb got = shot.pixel(0, row);
            if (expected == kPicture) {
                // Scaling may differ slightly between the two ways of drawing, so a tolerance is
                // used. The picture rows have no tiles, which is why a pixel in the middle can be
                // checked too.
                EXPECT_TRUE(videorig::near(got, scaled.pixel(0, row), 8));
                EXPECT_TRUE(videorig::near(shot.pixel(400, row), scaled.pixel(400, row), 8));
            } else if (expected == kNothing) {
                // The colour is put together again from its three parts, so that the alpha of the
                // rendered image plays no role in the comparison.
                EXPECT_EQ(qRgb(qRed(got), qGreen(got), qBlue(got)), own);
            } else {
                EXPECT_EQ(qRgb(qRed(got), qGreen(got), qBlue(got)), expected);
            }
        }
    }
}

}  // namespace
