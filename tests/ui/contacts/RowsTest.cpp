// The contact rows: their order, the filter over them (under QAbstractItemModelTester) and
// how a row is painted, read back from a 335 x 80 grab.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QRegExp>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <cmath>
#include <functional>
#include <vector>

#include "app/shell/GuiCommon.h"
#include "ui/contacts/LinkmanItemDelegate.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanProxyModel.h"

// Lets GoogleTest print a QString, and the items of a QStringList, as readable text in failure
// messages. It is found through the argument's namespace, so it must stay in the global one, where
// QString lives, and outside the unnamed namespace below.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

Im::ImContactDetailMsg contact(qint64 id, const QString& name, int state, const QString& email = QString()) {
    Im::ImContactDetailMsg c;
    c.userId = id;
    c.remarkName = name;
    c.uState = state;
    c.email = email.isNull() ? QStringLiteral("c%1@example.org").arg(id) : email;
    c.fState = 1;
    return c;
}

// Returns a new item that the caller must hand on; the tests pass it straight to appendRow(), and
// the model then owns it.
LinkmanListItem* row(const Im::ImContactDetailMsg& c) {
    auto* item = new LinkmanListItem;
    item->init(c);
    return item;
}

// Reads the names in the model's own row order, so it serves the sorted source and the filtered
// proxy alike.
QStringList names(const QAbstractItemModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data(LinkmanListItem::RemarkNameRole).toString();
    return out;
}

TEST(LinkmanRows, InitWritesEveryRoleAndTheRecordReadsThemBackAtFullWidth) {
    Im::ImContactDetailMsg c;
    // The large values need more than 32 bits, so a role that goes through an int would show. Cut
    // to 32 bits, newMsgTime 0x100000001 would come back as 1 and isHide 0x200000000 as 0.
    c.userId = 0x123456789AB;
    c.email = "a@example.org";
    c.firstName = "Ann";
    c.lastName = "Lee";
    c.remarkName = "Annie";
    c.timestamp = 0x7FFFFFFFFFFF;
    c.fState = 3;
    c.uState = 2;
    c.lastMsg = "hi";
    c.newMsgCount = 5000000000;
    c.newMsgTime = 0x100000001;
    c.isHide = 0x200000000;
    QStandardItemModel model;
    model.appendRow(row(c));
    const QModelIndex i = model.index(0, 0);
    EXPECT_EQ(i.data(Qt::UserRole + 1).toInt(), 0);
    // The item has no display text; the name is reached through RemarkNameRole only.
    EXPECT_EQ(i.data(Qt::DisplayRole), QVariant());
    const Im::ImContactDetailMsg back = LinkmanListItem::record(i);
    EXPECT_EQ(back.userId, c.userId);
    EXPECT_EQ(back.email, c.email);
    EXPECT_EQ(back.firstName, c.firstName);
    EXPECT_EQ(back.lastName, c.lastName);
    EXPECT_EQ(back.remarkName, c.remarkName);
    EXPECT_EQ(back.timestamp, c.timestamp);
    EXPECT_EQ(back.fState, c.fState);
    EXPECT_EQ(back.uState, c.uState);
    EXPECT_EQ(back.lastMsg, c.lastMsg);
    EXPECT_EQ(back.newMsgCount, c.newMsgCount);
    EXPECT_EQ(back.newMsgTime, c.newMsgTime);
    EXPECT_EQ(back.isHide, c.isHide);
    // No row: the empty record, which opens the registered contacts' menu.
    EXPECT_EQ(LinkmanListItem::record(QModelIndex()).uState, 0);
}

TEST(LinkmanRows, LetterLedNamesComeFirstByInitialThenTheRestByCodeUnit) {
    // Initials compare as capitals, so "z" counts as 0x5A and comes before "[" (0x5B) and "`"
    // (0x60), while "~" (0x7E) is past the letters and goes with the rest. The rest compare as
    // text and not as numbers: "10" comes before "2".
    const struct {
        const char* what;
        QStringList appended;
        QStringList sorted;
    } cases[] = {
        {"the mixed set",
         {"apple", "Bob", "alice", "Alice", "9lives", "_x", ""},
         {"Alice", "alice", "apple", "Bob", "_x", "", "9lives"}},
        {"one initial, case decides inside it",
         {"zed", "Apple", "Zed", "apple"},
         {"Apple", "apple", "Zed", "zed"}},
        {"the six marks between Z and a count as letters", {"`q", "[a", "~t", "z"}, {"z", "[a", "`q", "~t"}},
        {"CJK and digits after the letters", {"张三", "10", "Bo", "2"}, {"Bo", "10", "2", "张三"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model;
        for (int i = 0; i < c.appended.size(); ++i) model.appendRow(row(contact(i + 1, c.appended[i], 1)));
        model.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(names(model), c.sorted);
    }
}

TEST(LinkmanRows, EqualNamesKeepTheOrderTheyWereAppendedIn) {
    QStandardItemModel model;
    // The three Sams are appended as 7, 3, 9, which is neither rising nor falling, so only a
    // stable sort leaves them that way. Amy is appended last and must move to the front, which
    // shows that sorting took place. The list needs this stability to show equal names in the
    // store's order.
    for (qint64 id : {7, 3, 9, 1}) model.appendRow(row(contact(id, id == 1 ? "Amy" : "Sam", 1)));
    model.sort(0);
    std::vector<qint64> ids;
    for (int r = 0; r < model.rowCount(); ++r)
        ids.push_back(model.index(r, 0).data(LinkmanListItem::UserIdRole).toLongLong());
    EXPECT_EQ(ids, (std::vector<qint64>{1, 7, 3, 9}));
}

TEST(LinkmanProxy, TheSwitchAloneDecidesAndRoleFiltersMatchTheWholeText) {
    QStandardItemModel model;
    LinkmanProxyModel proxy;
    // Checks the proxy's signals and indexes at every change and aborts the program on a
    // violation. It is attached before the source is set, so it watches the filling as well.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&model);
    std::vector<int> counts;
    QObject::connect(&proxy, &LinkmanProxyModel::countChanged, [&](int n) { counts.push_back(n); });
    model.appendRow(row(contact(1, "Joanna", -1)));
    model.appendRow(row(contact(2, "Ann", 0)));
    model.appendRow(row(contact(3, "Bob", 1)));
    model.appendRow(row(contact(4, "Zed", 2)));
    // The rows arrive one at a time; only the last count reported matters here.
    EXPECT_EQ(counts.back(), 4);

    // With the switch on, the state alone decides and the pattern is ignored: "nobody" still shows
    // Ann, Bob and Zed. With it off, the pattern must match the whole name, so "ann" takes "Ann"
    // but needs ".*" on both sides to take "Joanna".
    const struct {
        const char* what;
        bool registeredOnly;
        const char* pattern;  // on RemarkNameRole, case-insensitive
        QStringList shown;
    } cases[] = {
        {"exact pattern refuses a name that only contains it", false, "ann", {"Ann"}},
        {"surrounded by .* it accepts", false, ".*ann.*", {"Joanna", "Ann"}},
        {"switch on: -1 hidden though the pattern matches", true, ".*ann.*", {"Ann", "Bob", "Zed"}},
        {"switch on: 0, 1, 2 shown though the pattern refuses", true, "nobody", {"Ann", "Bob", "Zed"}},
        {"switch off, pattern refuses all", false, "nobody", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        proxy.setKorvaniState(c.registeredOnly);
        proxy.setFilterRole(LinkmanListItem::RemarkNameRole,
                            QRegExp(QString::fromLatin1(c.pattern), Qt::CaseInsensitive, QRegExp::RegExp));
        // Makes the proxy filter its rows again, so it comes after the switch and the role's
        // pattern have been set. The empty expression itself excludes nothing.
        proxy.setFilterRegExp(QString());
        EXPECT_EQ(names(proxy), c.shown);
        EXPECT_EQ(counts.back(), c.shown.size());
    }

    // Filters of several roles are all tested; the e-mail is a role of its own.
    proxy.setKorvaniState(false);
    // Replaces the "nobody" pattern left by the last case, which would otherwise still refuse
    // every row.
    proxy.setFilterRole(LinkmanListItem::RemarkNameRole, QRegExp(".*", Qt::CaseInsensitive));
    // Only contact 3, Bob, has an address starting with "c3@", made up by contact().
    proxy.setFilterRole(LinkmanListItem::EmailRole, QRegExp("c3@.*"));
    proxy.setFilterRegExp(QString());
    EXPECT_EQ(names(proxy), QStringList{"Bob"});

    // A reset of the source reports the new count, which no row insertion does.
    const size_t before = counts.size();
    // clear() resets the model instead of removing rows one by one. The number of reports is
    // compared first, because an old value in `counts` could not show that a new report came.
    model.clear();
    ASSERT_GT(counts.size(), before);
    EXPECT_EQ(counts.back(), 0);
}

// --- painting --------------------------------------------------------------------------------

QImage paintRow(const Im::ImContactDetailMsg& c) {
    QStandardItemModel model;
    model.appendRow(row(c));
    LinkmanItemDelegate delegate;
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 335, 80);
    EXPECT_EQ(delegate.sizeHint(option, model.index(0, 0)), QSize(335, 80));
    QImage image(335, 80, QImage::Format_ARGB32);
    // A new QImage has undefined contents; the white ground is what inked() measures against.
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    // Ends the painting before the image is handed to the caller, as the painter's own destructor
    // would run only after the return value is made.
    painter.end();
    return image;
}

// Pixels in `area` within `tolerance` of `colour` on every channel.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int n = 0;
    // bottom() and right() are the last row and column inside the rectangle, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance &&
                std::abs(p.green() - colour.green()) <= tolerance &&
                std::abs(p.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    return n;
}

// Pixels in `area` that are not white.
int inked(const QImage& image, const QRect& area) {
    // A pixel counts as ink once one of its channels is below 247, so the faintest edges of
    // smoothed text are left out.
    return area.width() * area.height() - pixelsNear(image, area, Qt::white, 8);
}

// Compares `picture` with the part of `image` whose top left corner is `at`. Only fully opaque
// pixels are compared, and those must match exactly.
bool sameAs(const QImage& image, const QPoint& at, const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor want = picture.pixelColor(x, y);
            if (want.alpha() < 255) continue;  // blended edges
            if (image.pixelColor(at.x() + x, at.y() + y).rgb() != want.rgb()) return false;
        }
    return true;
}

TEST(LinkmanDelegate, EachPresenceIsPaintedWithItsLineAndTheNameWhereItBelongs) {
    const QImage registered = QImage(":/im/image/skin/im/registed.png");
    // Stops here if the skin pictures are not built into the test program.
    ASSERT_FALSE(registered.isNull());
    const struct {
        int state;
        bool nameLow;        // the name at y 33 (no presence line) instead of 20
        const char* icon;    // presence icon at (76, 42), or null
        const char* colour;  // presence text colour in (100, 40, 200, 16), or null
        bool mark;           // the registered mark at (300, 30)
    } cases[] = {
        {-1, true, nullptr, nullptr, false},
        {0, false, ":/im/image/skin/im/offLine.png", "#b3b3b3", true},
        {1, false, ":/im/image/skin/im/onLine.png", "#00cc33", true},
        {2, false, ":/im/image/skin/im/inMeeting.png", "#ff0000", true},
        {3, false, nullptr, nullptr, true},
    };
    const QColor nameInk("#505050");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const QImage image = paintRow(contact(5, "Bob", c.state));
        // The name's ink lies in its own band, and none in the other one.
        const QRect high(76, 20, 200, 13);
        const QRect low(76, 36, 200, 13);
        // The low band overlaps the presence line, but that text isn't mistaken for the name: the
        // offline grey #b3b3b3 is 99 away from #505050 on each channel, well over the tolerance of
        // 40.
        EXPECT_GT(pixelsNear(image, c.nameLow ? low : high, nameInk, 40), 5);
        EXPECT_EQ(pixelsNear(image, c.nameLow ? high : low, nameInk, 40), 0);
        // The area has 420 pixels; more than 100 of them inked means that the mark is there.
        EXPECT_EQ(inked(image, QRect(300, 30, 21, 20)) > 100, c.mark);
        const QRect presenceText(100, 40, 200, 16);
        if (c.colour) {
            EXPECT_GT(pixelsNear(image, presenceText, QColor(c.colour), 30), 5);
            EXPECT_TRUE(sameAs(image, QPoint(76, 42), QImage(QString::fromLatin1(c.icon))));
        } else if (!c.nameLow) {
            // State 3 gets here: the row is treated as registered, with the name high and the mark
            // drawn, but the place for the icon and the presence text stays blank.
            EXPECT_EQ(inked(image, presenceText), 0);
            EXPECT_EQ(inked(image, QRect(76, 42, 16, 16)), 0);
        }
        // The separator along the top from x 5 to 340 (the row is 335 wide).
        EXPECT_EQ(image.pixelColor(5, 0), QColor("#ebebeb"));
        // Column 334 is the last of the row, so the line runs right to the edge.
        EXPECT_EQ(image.pixelColor(334, 0), QColor("#ebebeb"));
        EXPECT_EQ(image.pixelColor(4, 0), QColor(Qt::white));
    }
}

TEST(LinkmanDelegate, TheAvatarTakesTheNamesColourAndAnEmptyNameTheFirstOne) {
    const struct {
        const char* name;
        const char* colour;
    } cases[] = {
        {"", "#B66FC0"},
        {"Bob", nullptr},  // whatever the table gives the name
        {"张伟", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const QImage image = paintRow(contact(5, name, 1));
        // For a real name the expected colour comes from the same function that the application
        // uses, so this checks that the delegate asks for it and not which colour the name gets.
        // Only the empty name's colour is fixed here.
        const QColor want(c.colour ? QString::fromLatin1(c.colour) : GuiCommon::getHeaderIconColor1(name));
        // A point of the disc away from the initial.
        EXPECT_EQ(image.pixelColor(22, 43), want);
        // A second point, above the initial where the first is to its left, shows that the colour
        // fills the disc.
        EXPECT_EQ(image.pixelColor(40, 22), want);
        // The initial is white ink in the middle of the disc, except for an empty name.
        const int white = pixelsNear(image, QRect(30, 33, 20, 20), Qt::white, 20);
        EXPECT_EQ(white > 0, !name.isEmpty());
    }
}

TEST(LinkmanDelegate, ALongNameIsElidedWithinItsWidth) {
    // Sixty W's are far wider than the 200 pixels the name has.
    const QImage image = paintRow(contact(5, QString(60, QLatin1Char('W')), 1));
    EXPECT_GT(inked(image, QRect(76, 20, 200, 16)), 0);
    // Columns 277 to 298 lie between the end of the name's space (76 to 275) and the registered
    // mark at 300, so a name that ran on would leave its ink here.
    EXPECT_EQ(pixelsNear(image, QRect(277, 20, 22, 16), QColor("#505050"), 60), 0);
}

}  // namespace
